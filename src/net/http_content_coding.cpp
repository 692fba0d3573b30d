/*
 * Keeps a registry of coding classes and lets a handler announce and undo them for one transfer. A
 * handler copies the registry into its own items when constructed, and HeaderText builds the
 * header value from those. Prepare instead searches the live registry and links coding objects
 * into a chain; WriteBuffer feeds the chain's entry and PassThrough receives what comes out.
 * Prepare must come before the body data and Complete after it, since a coding may hold back its
 * output until then.
 */
#include "net/http_content_coding.h"

#include "net/http_ccod_zlib.h"

#include <QIODevice>
#include <QStringList>

namespace {

const QString kCodingPrefix = QStringLiteral("THttpContentCoding");

template <class T>
std::unique_ptr<THttpContentCoding> CreateCoding(const TWriteBufferProcedure& aWriteBufferProc)
{
    return std::make_unique<T>(aWriteBufferProc);
}

// Items of a coding list: commas and blanks separate, quotes go.
QStringList CodingItems(const QString& aText)
{
    // "gzip, deflate" becomes "gzip  deflate" with two blanks, and skipping empty parts leaves the
    // two names.
    QString text = aText;
    text.remove(u'"');
    text.replace(u',', u' ');
    return text.split(u' ', Qt::SkipEmptyParts);
}

// Up to three decimals, no trailing zeros, always a "." whatever the locale.
QString QualityText(float aQuality)
{
    QString s = QString::number(double(aQuality), 'f', 3);
    // 0.5 goes from "0.500" to "0.5", and 1 from "1.000" over "1." to "1". The point stops the
    // loop, so zeros before it survive.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    // A tiny negative value such as -0.0001 rounds to "-0.000" and arrives here as "-0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

} // namespace

// ---- class references

bool THttpContentCodingClassInfo::InheritsFrom(const THttpContentCodingClassInfo* aClass) const
{
    // A class counts as its own descendant. Classes are compared by address, so each one needs a
    // single info object, which the static locals in the StaticClass functions provide.
    for (const THttpContentCodingClassInfo* c = this; c; c = c->Parent)
        if (c == aClass)
            return true;
    return false;
}

QString THttpContentCodingClassInfo::GetCoding() const
{
    if (Coding)
        return Coding();
    const QString name = QString::fromLatin1(ClassName);
    if (name.startsWith(kCodingPrefix))
        return name.mid(kCodingPrefix.size());
    throw EHttpContentCodingException(QStringLiteral("GetCoding must be overridden in %1").arg(name));
}

// ---- codings

THttpContentCoding::THttpContentCoding(const TWriteBufferProcedure& aWriteBufferProc)
    : FOutputWriteBuffer(aWriteBufferProc)
{
}

THttpContentCoding::~THttpContentCoding() = default;

THttpContentCodingClass THttpContentCoding::StaticClass()
{
    // With no Create function this class cannot be instantiated, and Prepare turns it down.
    static const THttpContentCodingClassInfo info{"THttpContentCoding", nullptr, nullptr, nullptr, nullptr};
    return &info;
}

void THttpContentCoding::Complete() {}

THttpContentCodingClass THttpCCodIdentity::StaticClass()
{
    static const THttpContentCodingClassInfo info{
        "THttpCCodIdentity", THttpContentCoding::StaticClass(), nullptr,
        [] { return QStringLiteral("identity"); }, &CreateCoding<THttpCCodIdentity>};
    return &info;
}

void THttpCCodIdentity::WriteBuffer(const void* aBuffer, int aCount)
{
    if (FOutputWriteBuffer)
        FOutputWriteBuffer(aBuffer, aCount);
}

THttpContentCodingClass THttpCCodStar::StaticClass()
{
    static const THttpContentCodingClassInfo info{
        "THttpCCodStar", THttpContentCoding::StaticClass(), nullptr, [] { return QStringLiteral("*"); },
        &CreateCoding<THttpCCodStar>};
    return &info;
}

void THttpCCodStar::WriteBuffer(const void* aBuffer, int aCount)
{
    if (FOutputWriteBuffer)
        FOutputWriteBuffer(aBuffer, aCount);
}

// ---- registry

TContCodingsList::TContCodingsList()
{
    // Quality 0 keeps both out of the header as long as HeaderText writes no qualities.
    FEntries.push_back({THttpCCodIdentity::StaticClass(), 0});
    FEntries.push_back({THttpCCodStar::StaticClass(), 0});
}

void TContCodingsList::Add(float aQuality, THttpContentCodingClass aClass)
{
    FEntries.push_back({aClass, aQuality});
}

void TContCodingsList::Remove(THttpContentCodingClass aClass)
{
    std::erase_if(FEntries, [aClass](const TEntry& e) { return e.CodingClass->InheritsFrom(aClass); });
}

THttpContentCodingClass TContCodingsList::FindCoding(const QString& aCoding) const
{
    // Going backwards lets a later registration override an earlier one for the same name. Each
    // item is compared alone, so "deflate" finds the class whose coding is "gzip, deflate".
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        for (const QString& item : CodingItems(it->CodingClass->GetCoding()))
            if (item.compare(aCoding, Qt::CaseInsensitive) == 0)
                return it->CodingClass;
    return nullptr;
}

TContCodingsList& ContCodingsList()
{
    static TContCodingsList list = [] {
        TContCodingsList l;
        l.Add(1, THttpCCodzlib::StaticClass());
        return l;
    }();
    return list;
}

// ---- per-handler settings

THttpContCodItem::THttpContCodItem(THttpContentCodingClass aClass, float aQuality)
    : FCodingClass(aClass), FQuality(aQuality)
{
}

QString THttpContCodItem::Coding() const { return FCodingClass->GetCoding(); }

// The setting alone is not enough: a class whose library is too old stays disabled.
bool THttpContCodItem::Enabled() const { return FEnabled && FCodingClass->GetActive(); }

// ---- handler

THttpContCodHandler::THttpContCodHandler(PStream aOutStream, const TWriteBufferProcedure& aWriteBufferProc)
    : FOutputStream(aOutStream), FOutputWriteBuffer(aWriteBufferProc)
{
    if (!FOutputStream)
        throw EHttpContentCodingException(QStringLiteral("THttpContCodHandler.Create: OutStream is nil"));
    FInputWriteBuffer = [this](const void* b, int n) { PassThrough(b, n); };
    const TContCodingsList& list = ContCodingsList();
    // A copy of the defaults: later registry changes do not reach the items of this handler.
    for (int i = 0; i < list.Count(); ++i)
        FCodingParams.push_back(std::make_unique<THttpContCodItem>(list.Entry(i).CodingClass, list.Entry(i).Quality));
}

THttpContCodHandler::~THttpContCodHandler() { ClearCodings(); }

void THttpContCodHandler::RegisterContentCoding(float aDefaultQuality, THttpContentCodingClass aClass)
{
    ContCodingsList().Add(aDefaultQuality, aClass);
}

void THttpContCodHandler::UnregisterAuthenticateClass(THttpContentCodingClass aClass)
{
    ContCodingsList().Remove(aClass);
}

THttpContCodItem* THttpContCodHandler::FindItem(const QString& aCoding) const
{
    // Compares the whole coding text, unlike FindCoding: the zlib item answers to "gzip, deflate",
    // not to "gzip" alone.
    for (auto it = FCodingParams.rbegin(); it != FCodingParams.rend(); ++it)
        if ((*it)->Coding().compare(aCoding, Qt::CaseInsensitive) == 0)
            return it->get();
    return nullptr;
}

bool THttpContCodHandler::GetCodingEnabled(const QString& aCoding) const
{
    const THttpContCodItem* item = FindItem(aCoding);
    return item && item->Enabled();
}

void THttpContCodHandler::SetCodingEnabled(const QString& aCoding, bool aValue)
{
    THttpContCodItem* item = FindItem(aCoding);
    if (item && item->Enabled() != aValue) {
        item->SetEnabled(aValue);
        // HeaderText returns its cached text until this flag is set.
        FRecalcHeader = true;
    }
}

float THttpContCodHandler::GetCodingQuality(const QString& aCoding) const
{
    const THttpContCodItem* item = FindItem(aCoding);
    return item ? item->Quality() : -1;
}

void THttpContCodHandler::SetCodingQuality(const QString& aCoding, float aValue)
{
    THttpContCodItem* item = FindItem(aCoding);
    if (item && item->Quality() != aValue) {
        item->SetQuality(aValue);
        FRecalcHeader = true;
    }
}

void THttpContCodHandler::SetUseQuality(bool aValue)
{
    if (aValue != FUseQuality) {
        FUseQuality = aValue;
        FRecalcHeader = true;
    }
}

THttpContCodItem* THttpContCodHandler::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    return FCodingParams[size_t(aIndex)].get();
}

QString THttpContCodHandler::HeaderText()
{
    if (!FEnabled)
        return QString();
    if (!FRecalcHeader)
        return FHeaderText;
    int enabled = 0;
    for (const auto& item : FCodingParams)
        if (item->Enabled())
            ++enabled;
    // Qualities rank codings against each other, so a single enabled one gets none.
    const bool withQuality = FUseQuality && enabled >= 2;
    QStringList parts;
    for (const auto& item : FCodingParams) {
        if (!item->Enabled())
            continue;
        // With the default items and zlib active this gives "identity;q=0, *;q=0, gzip,
        // deflate;q=1". Without qualities it gives "gzip, deflate": a bare name would read as
        // acceptable, so items at 0 are left out.
        if (withQuality)
            parts << QStringLiteral("%1;q=%2").arg(item->Coding(), QualityText(item->Quality()));
        else if (item->Quality() > 0)
            parts << item->Coding();
    }
    FHeaderText = parts.join(QStringLiteral(", "));
    FRecalcHeader = false;
    return FHeaderText;
}

void THttpContCodHandler::PassThrough(const void* aBuffer, int aCount)
{
    // The variable is read anew for each piece, so the owner may change or clear the stream
    // between writes.
    if (QIODevice* stream = *FOutputStream)
        stream->write(static_cast<const char*>(aBuffer), aCount);
    if (FOutputWriteBuffer)
        FOutputWriteBuffer(aBuffer, aCount);
}

void THttpContCodHandler::ClearCodings()
{
    // The old function may hold a raw pointer to a coding, so it is replaced before the codings
    // are destroyed.
    FInputWriteBuffer = [this](const void* b, int n) { PassThrough(b, n); };
    FCodingList.clear();
}

// Content-Encoding names codings in the order they were applied, so the last one must be undone
// first. The chain is built from its output end: for "deflate, gzip" the deflate object writes to
// PassThrough, the gzip object writes to the deflate object, and the body enters at gzip.
bool THttpContCodHandler::Prepare(const QString& aEncodings)
{
    ClearCodings();
    if (!FEnabled || aEncodings.isEmpty())
        return true;
    for (const QString& raw : aEncodings.split(u',')) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        const THttpContentCodingClass cls = ContCodingsList().FindCoding(name);
        if (!cls || !cls->Create) {
            // Drops the links already built, so the body is not decoded halfway.
            ClearCodings();
            return false;
        }
        std::unique_ptr<THttpContentCoding> coding = cls->Create(FInputWriteBuffer);
        // The limit is taken over here; changing it later affects the next Prepare, not this
        // chain.
        coding->SetMaxDecodedSize(FMaxDecodedSize);
        // The object stays at this address when its owning pointer moves into the list.
        THttpContentCoding* next = coding.get();
        FInputWriteBuffer = [next](const void* b, int n) { next->WriteBuffer(b, n); };
        FCodingList.push_back(std::move(coding));
    }
    return true;
}

void THttpContCodHandler::Complete()
{
    // Starts where the body enters. Flushing one coding writes into the one created before it,
    // which must have all its input before its own Complete runs.
    for (auto it = FCodingList.rbegin(); it != FCodingList.rend(); ++it)
        (*it)->Complete();
}
