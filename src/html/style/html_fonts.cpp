/*
 * Turns font requests into measured fonts and keeps one copy of equal ones. FontLike looks in the
 * cache by name, pixel height, style and character set, measures a missing font through the
 * current provider, and returns a copy with the request's colours and letter spacing. ThtFontPool
 * lets equal fonts and link font sets share one object, trying a ring of recent ones before the
 * hash table. FirstInstalledFont picks a family from a list and remembers its answers until
 * SetFontMetricsProvider changes the generation.
 */
#include "html/style/html_fonts.h"

#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <QHashFunctions>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

// Points to pixels, negative because the provider takes that as the em height: 12 points at 96
// pixels per inch give -16.
int32_t PixelHeight(double Size, int32_t PixelsPerInch)
{
    return -static_cast<int32_t>(RoundHalfEven(Size * PixelsPerInch / 72.0));
}

std::shared_ptr<ThtFontMetricsProvider>& ProviderSlot()
{
    static std::shared_ptr<ThtFontMetricsProvider> gProvider;
    return gProvider;
}

// Counts the providers set: answers remembered from one are not another's.
std::atomic<uint32_t> gProviderGeneration{0};

} // namespace

ThtFontMetricsProvider& GetFontMetricsProvider()
{
    auto& P = ProviderSlot();
    // Also reached after SetFontMetricsProvider(nullptr). The generation needs no step here, since
    // emptying the slot already counted.
    if (!P)
        P = MakeQtFontMetricsProvider();
    return *P;
}

std::shared_ptr<ThtFontMetricsProvider> SetFontMetricsProvider(std::shared_ptr<ThtFontMetricsProvider> Provider)
{
    // Null when no provider was used or set yet; handing that back later restores the Qt one.
    auto Old = ProviderSlot();
    ProviderSlot() = std::move(Provider);
    ++gProviderGeneration;
    return Old;
}

// Copies the request only; the measured fields and CharExtra are left for FontLike to fill.
void ThtFont::Assign(const ThtFontInfo& Info, int32_t APixelsPerInch)
{
    Name = Info.iName;
    Height = PixelHeight(Info.iSize, APixelsPerInch);
    PixelsPerInch = APixelsPerInch;
    Style = Info.iStyle;
    bgColor = Info.ibgColor;
    Color = Info.iColor;
    CharSet = Info.iCharSet;
}

void ThtFontCache::Clear()
{
    // Pointers from FindFont end here; fonts returned by FontLike are copies and live on.
    FFontsByName.clear();
    ++FGeneration;
}

int ThtFontCache::Count() const
{
    int N = 0;
    for (const auto& [Name, List] : FFontsByName)
        N += int(List.size());
    return N;
}

ThtFont* ThtFontCache::FindFont(const ThtFontInfo& Font, int32_t PixelsPerInch) const
{
    // Every run of a page asks: an ASCII name (the usual) is lower-cased as
    // toLower would, without a string of its own.
    QVarLengthArray<char16_t, 64> Lower;
    for (const QChar Ch : Font.iName) {
        const char16_t C = Ch.unicode();
        // The emptied buffer no longer matches the name's length, which sends the lookup below to
        // toLower. Both ways must give the key AddFont stores.
        if (C >= 0x80) {
            Lower.clear();
            break;
        }
        Lower.push_back((C >= 'A' && C <= 'Z') ? char16_t(C + 32) : C);
    }
    auto It = Lower.size() == Font.iName.size() ? FFontsByName.find(QStringView(Lower.data(), Lower.size()))
                                                 : FFontsByName.find(Font.iName.toLower());
    if (It == FFontsByName.end())
        return nullptr;
    // Size and resolution count only through the pixel height: 12 points at 96 and 9 points at 128
    // both give -16. Colours and spacing are not compared, as FontLike sets them on its copy.
    const int32_t Height = PixelHeight(Font.iSize, PixelsPerInch);
    for (const auto& F : It->second)
        if (F->Height == Height && F->Style == Font.iStyle && F->CharSet == Font.iCharSet)
            return F.get();
    return nullptr;
}

void ThtFontCache::AddFont(std::unique_ptr<ThtFont> AFont)
{
    FFontsByName[AFont->Name.toLower()].push_back(std::move(AFont));
}

std::unique_ptr<ThtFont> ThtFontCache::GetFontLike(ThtFontInfo& Font, int32_t PixelsPerInch)
{
    return std::make_unique<ThtFont>(FontLike(Font, PixelsPerInch));
}

ThtFont ThtFontCache::FontLike(ThtFontInfo& Font, int32_t PixelsPerInch)
{
    ThtFont* C = FindFont(Font, PixelsPerInch);
    if (!C) {
        auto N = std::make_unique<ThtFont>();
        N->Assign(Font, PixelsPerInch);
        // Taken before the move: ownership passes to the cache but the font stays at its address,
        // so C remains valid.
        C = N.get();
        AddFont(std::move(N));
        if (C->Height != 0) {
            ThtTextMetrics Tm;
            if (GetFontMetricsProvider().GetTextMetrics(C->Name, C->Height, C->Style, C->CharSet, Tm)) {
                if (Tm.tmCharSet == cSymbolCharSet)
                    C->CharSet = cSymbolCharSet;
                // Cell height less the leading inside it: 19 with 3 of leading gives an em of 16
                // and an ExSize of 8.
                C->EmSize = Tm.tmHeight - Tm.tmInternalLeading;
                C->ExSize = C->EmSize / 2;
                C->tmHeight = Tm.tmHeight;
                C->tmDescent = Tm.tmDescent;
                C->tmExternalLeading = Tm.tmExternalLeading;
                C->tmAveCharWidth = Tm.tmAveCharWidth;
                C->tmMaxCharWidth = Tm.tmMaxCharWidth;
                C->tmCharset = Tm.tmCharSet;
            }
        }
    }
    ThtFont R = *C;
    R.bgColor = Font.ibgColor;
    R.Color = Font.iColor;
    R.CharExtra = 0;
    const QVariant& X = Font.iCharExtra;
    switch (X.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::SChar: case QMetaType::Long: case QMetaType::ULong:
        R.CharExtra = X.toInt();
        break;
    case QMetaType::QString: {
        const QString T = X.toString();
        if (!T.isEmpty() && T != QLatin1String("normal")) {
            // The em size is passed as a base for the length, so measuring has to come first.
            const double V = ConvertLength(T, false, R.EmSize, R.EmSize, 0, PixelsPerInch);
            R.CharExtra = static_cast<int32_t>(RoundHalfEven(V));
            // Writes the pixels back into the request, so its next call takes the integer case
            // without parsing.
            Font.iCharExtra = R.CharExtra;
        }
        break;
    }
    default:
        break;
    }
    return R;
}

bool SameFont(const ThtFont& A, const ThtFont& B)
{
    // The numbers first: fonts that differ mostly differ there, and the
    // names of alike fonts mostly share their text.
    return A.Height == B.Height && A.Style == B.Style && A.Color == B.Color && A.CharSet == B.CharSet
           && A.PixelsPerInch == B.PixelsPerInch && A.bgColor == B.bgColor && A.tmHeight == B.tmHeight
           && A.tmDescent == B.tmDescent && A.tmExternalLeading == B.tmExternalLeading
           && A.tmAveCharWidth == B.tmAveCharWidth && A.tmMaxCharWidth == B.tmMaxCharWidth
           && A.tmCharset == B.tmCharset && A.CharExtra == B.CharExtra && A.EmSize == B.EmSize
           && A.ExSize == B.ExSize && A.Name.size() == B.Name.size()
           && (A.Name.constData() == B.Name.constData() || A.Name == B.Name);
}

// The type test matters for iCharExtra: QVariant holds int 2 and double 2.0 equal, yet FontLike
// spaces by 2 for one and 0 for the other.
bool SameFontInfo(const ThtFontInfo& A, const ThtFontInfo& B)
{
    // Values of different types that compare equal are still read differently.
    return A.iSize == B.iSize && A.iStyle == B.iStyle && A.iColor == B.iColor && A.ibgColor == B.ibgColor
           && A.iCharSet == B.iCharSet && A.iWeight == B.iWeight && A.iName.size() == B.iName.size()
           && (A.iName.constData() == B.iName.constData() || A.iName == B.iName)
           && A.iCharExtra.typeId() == B.iCharExtra.typeId() && A.iCharExtra == B.iCharExtra;
}

// Holders of equal sets get the same object, so a change through one would show in the others.
// This form of std::equal needs both arrays to be of one length.
std::shared_ptr<TFontInfoArray> ThtFontPool::Share(const TFontInfoArray& A)
{
    // The links of a page mostly have one set of state fonts.
    for (const auto& R : FRecentLinkFonts)
        if (R && std::equal(A.Ar.begin(), A.Ar.end(), R->Ar.begin(), SameFontInfo))
            return R;
    // Reusing a slot drops just the ring's reference; FLinkFonts still holds the set.
    std::shared_ptr<TFontInfoArray>& Slot = FRecentLinkFonts[FNextLinkFonts];
    FNextLinkFonts = (FNextLinkFonts + 1) % FRecentLinkFonts.size();
    return Slot = ShareByHash(A);
}

std::shared_ptr<TFontInfoArray> ThtFontPool::ShareByHash(const TFontInfoArray& A)
{
    // The key covers four fields; sets that differ elsewhere, say in weight, share a key and are
    // told apart by SameFontInfo.
    size_t Key = 0;
    for (const ThtFontInfo& I : A.Ar)
        Key = qHashMulti(Key, I.iName, I.iSize, I.iStyle, I.iColor);
    const auto [First, End] = FLinkFonts.equal_range(Key);
    for (auto It = First; It != End; ++It)
        if (std::equal(A.Ar.begin(), A.Ar.end(), It->second->Ar.begin(), SameFontInfo))
            return It->second;
    return FLinkFonts.emplace(Key, std::make_shared<TFontInfoArray>(A))->second;
}

std::shared_ptr<ThtFont> ThtFontPool::Share(const ThtFont& F)
{
    // A text's runs cycle through a few fonts (a code block's highlighting):
    // those are found without hashing the name.
    // Starting at the last one found; most differ in height or colour.
    for (size_t K = 0, I = FLastFound; K < FRecent.size(); ++K, I = (I + 1) % FRecent.size()) {
        const std::shared_ptr<ThtFont>& R = FRecent[I];
        if (R && R->Height == F.Height && R->Color == F.Color && SameFont(*R, F)) {
            FLastFound = I;
            return R;
        }
    }
    // Set before FNextRecent moves on, so the next search starts at the font stored now.
    FLastFound = FNextRecent;
    std::shared_ptr<ThtFont>& Slot = FRecent[FNextRecent];
    FNextRecent = (FNextRecent + 1) % FRecent.size();
    return Slot = ShareByHash(F);
}

std::shared_ptr<ThtFont> ThtFontPool::ShareByHash(const ThtFont& F)
{
    // Equal fonts must give equal keys, so hash only fields SameFont compares.
    const size_t Key = qHashMulti(0, F.Name, F.Height, F.Style, F.Color, F.bgColor, F.tmHeight, F.CharExtra);
    const auto [First, End] = FFonts.equal_range(Key);
    for (auto It = First; It != End; ++It)
        if (SameFont(*It->second, F))
            return It->second;
    return FFonts.emplace(Key, std::make_shared<ThtFont>(F))->second;
}

ThtFontCache& GetFontCache()
{
    static ThtFontCache gCache;
    return gCache;
}

namespace {

// Family equals the lower-case generic name, case ignored.
bool IsGenericName(QStringView Family, QLatin1StringView Lower)
{
    // Equal lengths keep the loop within both texts. Only Family is folded, so Lower must be lower
    // case.
    if (Family.size() != Lower.size())
        return false;
    for (qsizetype I = 0; I < Family.size(); ++I)
        if (Family[I].toLower() != QLatin1Char(Lower[I]))
            return false;
    return true;
}

} // namespace

namespace {

QString FindFirstInstalledFont(const QString& S)
{
    QStringView Rest(S);
    for (;;) {
        QStringView Family;
        const qsizetype Comma = Rest.indexOf(u',');
        if (Comma >= 0) {
            Family = Rest.left(Comma).trimmed();
            Rest = Rest.mid(Comma + 1);
        } else {
            Family = Rest.trimmed();
            Rest = QStringView();
        }
        QString Name;
        if (IsGenericName(Family, QLatin1StringView("serif")))
            Name = QStringLiteral("Times New Roman");
        else if (IsGenericName(Family, QLatin1StringView("monospace")))
            Name = QStringLiteral("Courier New");
        else if (IsGenericName(Family, QLatin1StringView("sans-serif"))
                 || IsGenericName(Family, QLatin1StringView("helvetica")))
            Name = QStringLiteral("Arial");
        else if (IsGenericName(Family, QLatin1StringView("cursive")))
            Name = QStringLiteral("Lucida Handwriting");
        else {
            // Comes after the generic tests, so a quoted "serif" means a family of that name. The
            // length test keeps a lone quote from counting as both ends.
            if (Family.size() >= 2 && (Family[0] == u'"' || Family[0] == u'\'') && Family.back() == Family[0])
                Family = Family.mid(1, Family.size() - 2);
            Name = Family.toString();
        }
        // An empty entry ends the search, even with names after it; a list with a trailing comma
        // ends here too.
        if (Name.isEmpty())
            return QString();
        if (GetFontMetricsProvider().IsFontInstalled(Name))
            return Name;
        if (Comma < 0 && Rest.isEmpty())
            return QString();
    }
}

} // namespace

QString FirstInstalledFont(const QString& S)
{
    // Every run's font asks with the same few lists (the text's, the code's,
    // a heading's), in turns: the last answers are kept for the provider
    // that gave them.
    struct TKnown
    {
        QString List, Name;
    };
    struct TLast
    {
        uint32_t Generation = 0;
        std::array<TKnown, 8> Known;
        size_t Count = 0, Next = 0;
    };
    // One per thread, so the entries need no lock.
    thread_local TLast Last;
    const uint32_t Generation = gProviderGeneration.load(std::memory_order_relaxed);
    // Old entries stay in the array but lie beyond Count, so they are not read.
    if (Last.Generation != Generation) {
        Last.Generation = Generation;
        Last.Count = Last.Next = 0;
    }
    // The text must match exactly: the same families spaced differently are another entry. Empty
    // answers are remembered too.
    for (size_t I = 0; I < Last.Count; ++I)
        if (Last.Known[I].List == S)
            return Last.Known[I].Name;
    QString Name = FindFirstInstalledFont(S);
    Last.Known[Last.Next] = {S, Name};
    Last.Next = (Last.Next + 1) % Last.Known.size();
    // Three answers give Next and Count 3. The eighth wraps Next to 0 and sets Count to 8, where
    // max then keeps it.
    Last.Count = std::max(Last.Count, Last.Next == 0 ? Last.Known.size() : Last.Next);
    return Name;
}
