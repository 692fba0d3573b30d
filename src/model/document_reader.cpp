#include "model/document_reader.h"
#include "model/byte_buffer.h"
#include "model/class_registry.h"
#include "model/clipboard_repository.h"
#include "model/item.h"
#include "model/resource_item.h"
#include "model/resource_item_collection.h"
#include "model/window_services.h"
#include "platform/vesk_error.h"
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <exception>

// Documents -------------------------------------------------------------------

void TDocumentReader::LoadDocument(TItem& aItem, const TJSONValue& aRoot)
{
    const TJSONValue object = aRoot.IsObject() ? aRoot.Get("Object") : TJSONValue();
    if (!object.IsObject())
        throw EDocumentError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(aItem.ClassName()),
                             TDocumentFault::dfDamaged);
    TReferenceLoader loader;
    loader.SetDocumentRoot(&aItem);
    struct TKeepProblems
    {
        TReferenceLoader& fLoader;
        QList<TLoadProblem>& fProblems;
        // Also when the load raises: what was left out until then stays readable.
        ~TKeepProblems() { fProblems = fLoader.LoadProblems(); }
    } keep{loader, fLoadProblems};
    if (!aItem.CheckJSON(object))
        return;
    aItem.LoadFromJSON(object, &loader);
    TBaseRepository* repository = aItem.GetRepository();
    if (!repository)
        repository = dynamic_cast<TBaseRepository*>(&aItem);
    loader.Process(repository);
}

void TDocumentReader::LoadFromJSONString(TItem& aItem, const QString& aText)
{
    const QByteArray utf8 = aText.toUtf8();
    LoadFromJSONUtf8(aItem, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TDocumentReader::LoadFromJSONUtf8(TItem& aItem, std::string_view aText)
{
    fLoadProblems.clear();
    TJSONDocument doc;
    if (!doc.ParseText(aText.data(), aText.size()))
        throw EDocumentError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(aItem.ClassName()),
                             TDocumentFault::dfDamaged);
    LoadDocument(aItem, doc.Root());
}

namespace
{
bool ContainsQuotedName(const QString& aPrefix, const QString& aName)
{
    return aPrefix.contains(QLatin1Char('"') + aName + QLatin1Char('"'), Qt::CaseInsensitive);
}

// A zlib stream's two-byte header: deflate, and a check that is a multiple of 31.
bool HasZlibHeader(const QByteArray& aBytes)
{
    return aBytes.size() >= 2 && (uchar(aBytes[0]) & 0x0F) == 8 && (uchar(aBytes[0]) * 256 + uchar(aBytes[1])) % 31 == 0;
}

// Whether the first 128 bytes (up to a zero byte) name the key and the class.
bool NamesKeyAndClass(const QByteArray& aHead, const QString& aKey, const QString& aClassName)
{
    qsizetype len = 0;
    while (len < 128 && len < aHead.size() && aHead[len] != 0)
        ++len;
    const QString prefix = QString::fromLatin1(aHead.constData(), len);
    return ContainsQuotedName(prefix, aKey) && ContainsQuotedName(prefix, aClassName);
}

// A file too short for a document that is the beginning of one: plain text
// naming the key and the class, or a packed stream that breaks off or
// unpacks to such a text.
bool LooksCutOff(const QByteArray& aHead, const QString& aKey, const QString& aClassName)
{
    if (NamesKeyAndClass(aHead, aKey, aClassName))
        return true;
    if (!HasZlibHeader(aHead))
        return false;
    TByteBuffer text;
    if (!InflateZlib(aHead.constData(), size_t(aHead.size()), text))
        return true;
    return NamesKeyAndClass(QByteArray(text.Data(), qsizetype(std::min<size_t>(text.Size(), 512))), aKey, aClassName);
}
} // namespace

void TDocumentReader::LoadFromStream(TItem& aItem, QIODevice* aStream, TWaitForm* aWaitForm)
{
    fLoadProblems.clear();
    const QString className = aItem.ClassName();
    if (!aStream)
        throw EVeskError(QStringLiteral("%1.LoadFromStream: The stream is not valid!!").arg(className));
    const QString objectKey = QStringLiteral("Object");
    const size_t padding = TJSONDocument::PaddingBytes();
    TByteBuffer text;   // UTF-8, with padding room for the parser
    size_t start = 0;   // after a UTF-8 byte order mark
    QString utf16Text;  // only for a stream with a UTF-16 byte order mark
    bool useUtf16 = false;
    // What the user is told when the text is no document.
    TDocumentFault fault = TDocumentFault::dfForeign;
    try {
        aStream->seek(0);
        const qint64 size = aStream->size();
        if (size == 0)
            fault = TDocumentFault::dfEmpty;
        if (size > 0 && size < 130) {
            // Too short for a document; but one that begins like a document of
            // the class, or a packed file, is one cut off.
            const QByteArray head = aStream->read(size);
            fault = LooksCutOff(head, objectKey, className) ? TDocumentFault::dfDamaged : TDocumentFault::dfForeign;
        }
        if (size >= 130) {
            // Plain when the first 128 bytes (up to a zero byte) name both the
            // key and the class; anything else is taken as compressed.
            char head[129];
            const qint64 got = aStream->read(head, 129);
            bool plain = false;
            if (got == 129)
                plain = NamesKeyAndClass(QByteArray(head, 129), objectKey, className);
            aStream->seek(0);
            if (plain) {
                text.Reserve(size_t(size) + padding);
                const qint64 n = aStream->read(text.Data(), size);
                text.Commit(n > 0 ? size_t(n) : 0);
                const uchar* b = reinterpret_cast<const uchar*>(text.Data());
                if (text.Size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
                    auto decoder = QStringDecoder(b[0] == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
                    utf16Text = decoder(QByteArrayView(text.Data() + 2, qsizetype(text.Size() - 2)));
                    useUtf16 = true;
                    text.Release();
                } else if (text.Size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
                    start = 3;
                }
            } else {
                const QByteArray compressed = aStream->readAll();
                bool tooLong = false;
                if (!InflateZlib(compressed.constData(), size_t(compressed.size()), text, padding, cMaxUnpackedText, &tooLong)) {
                    text.Release();
                    if (tooLong)
                        TItem::Log(QStringLiteral("LoadFromStream"),
                                   QStringLiteral("%1: the packed text is longer than %2 bytes").arg(className).arg(cMaxUnpackedText),
                                   QString());
                    // A packed file that breaks off is damaged; without the header it is no packed file at all.
                    if (tooLong || HasZlibHeader(compressed))
                        fault = TDocumentFault::dfDamaged;
                }
            }
            aStream->seek(0);
        }
    } catch (const std::exception& e) {
        // Out of memory for the text: it stays empty, and the format check below refuses it.
        TItem::Log(QStringLiteral("LoadFromStream"), QStringLiteral("%1: %2").arg(className, QString::fromUtf8(e.what())), QString());
        text.Release();
        start = 0;
        useUtf16 = false;
    }
    UpdateWaitForm(aWaitForm, 2, 0);
    const char* utf8 = text.Data() + start;
    const size_t length = text.Size() - start;
    // The decoded text must name the key and the class within its first 128 characters.
    QString prefix;
    if (useUtf16)
        prefix = utf16Text.left(128);
    else
        prefix = QString::fromUtf8(utf8, qsizetype(std::min<size_t>(length, 512))).left(128);
    if (!ContainsQuotedName(prefix, objectKey) || !ContainsQuotedName(prefix, className))
        throw EDocumentError(QStringLiteral("%1.LoadFromStream: The file has an invalid JSON Format!").arg(className), fault);
    if (useUtf16) {
        LoadFromJSONString(aItem, utf16Text);
        UpdateWaitForm(aWaitForm, 3, 0);
        return;
    }
    TJSONDocument doc;
    text.Reserve(text.Size() + padding);
    utf8 = text.Data() + start;
    if (!doc.ParseText(utf8, length, true))
        throw EDocumentError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(className), TDocumentFault::dfDamaged);
    // The parsed document holds its own copy of every string: the text can go
    // before the items are built, which keeps the peak lower.
    text.Release();
    LoadDocument(aItem, doc.Root());
    UpdateWaitForm(aWaitForm, 3, 0);
}

// Children by class name ---------------------------------------------------------

namespace
{
// Where a child left out lay: the document and the items being built around
// it, outermost first, each as the user sees it (a layout by its name, a page
// by its number).
QString LoadPath(const TReferenceLoader* aLoader)
{
    QStringList names;
    if (!aLoader)
        return QString();
    if (auto* root = dynamic_cast<const TResourceItem*>(aLoader->DocumentRoot()))
        names << root->GetCaption(ctCaption);
    const QList<TItem*>& building = aLoader->Building();
    for (qsizetype i = 0; i < building.size(); ++i) {
        auto* resource = dynamic_cast<const TResourceItem*>(building[i]);
        if (!resource)
            continue;
        // A list's item gets its place when the list takes it, after it is
        // built: until then it stands after the items the list holds.
        int index = resource->GetIndex();
        if (index < 0 && !resource->Owner() && i > 0)
            if (auto* list = dynamic_cast<const TResourceItemCollection*>(building[i - 1]))
                index = list->Count();
        names << resource->GetPlaceCaption(index);
    }
    names.removeAll(QString());
    return names.join(QLatin1Char('\\'));
}
} // namespace

void ReportLeftOutChild(const TItem* aOwner, TReferenceLoader* aLoader, const TJSONValue& aObject, std::string_view aClassName,
                   const QString& aReason)
{
    TLoadProblem problem;
    problem.ClassName = QString::fromUtf8(aClassName.data(), qsizetype(aClassName.size()));
    std::string_view guid;
    QUuid g;
    if (aObject.Get("GUID").GetString(guid) && StringToGUID(guid, g))
        problem.GUID = g;
    problem.Reason = aReason;
    aObject.Get("EditName").GetString(problem.Name);
    problem.Where = LoadPath(aLoader);
    problem.ItemLeftOut = true;
    TItem::Log(QStringLiteral("LoadClass"),
               QStringLiteral("%1 %2 in %3 left out: %4")
                   .arg(problem.ClassName.isEmpty() ? QStringLiteral("(no class)") : problem.ClassName,
                        problem.GUID.isNull() ? QStringLiteral("(no GUID)") : GUIDToString(problem.GUID),
                        aOwner ? aOwner->ClassName() : QStringLiteral("(none)"), aReason),
               QString());
    if (aLoader)
        aLoader->AddLoadProblem(problem);
}

bool LoadClass(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, TItem*& aChild,
               const QMetaObject* aClass)
{
    aChild = nullptr;
    const TJSONValue obj = aKey.empty() ? aJSON : aJSON.Get(aKey);
    if (!obj.IsValid())
        return false; // no such key: no child, nothing wrong
    if (!obj.IsObject()) {
        ReportLeftOutChild(aOwner, aLoader, TJSONValue(), {}, QStringLiteral("not an object"));
        return false;
    }
    std::string_view className;
    if (!obj.Get("Classname").GetString(className)) {
        ReportLeftOutChild(aOwner, aLoader, obj, {}, QStringLiteral("no class name"));
        return false;
    }
    const QMetaObject* itemClass = nullptr;
    TItemFactory factory = nullptr;
    if (!FindItemClass(className, itemClass, factory)) {
        ReportLeftOutChild(aOwner, aLoader, obj, className, QStringLiteral("unknown class"));
        return false;
    }
    // Checked before the child exists: a child of the wrong class must not
    // register anything with the loader, nor be cast by its new owner.
    if (aClass && !itemClass->inherits(aClass)) {
        ReportLeftOutChild(aOwner, aLoader, obj, className, QStringLiteral("not a %1").arg(QString::fromLatin1(aClass->className())));
        return false;
    }
    TItem* item = factory();
    const quint64 sequence = aLoader ? aLoader->Sequence() : 0;
    bool failed = true;
    QString failure;
    bool reported = false;
    if (aLoader)
        aLoader->EnterChild(item);
    try {
        item->LoadFromJSON(obj, aLoader);
        failed = false;
    } catch (const ELeftOutWithContent&) {
        reported = true;
    } catch (const EVeskError& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    if (aLoader)
        aLoader->LeaveChild();
    if (failed) {
        // A damaged child drops only itself, with everything it registered.
        if (aLoader)
            aLoader->DiscardSince(sequence);
        TItem::Free(item);
        if (!reported)
            ReportLeftOutChild(aOwner, aLoader, obj, className, failure);
        return false;
    }
    if (!aKey.empty())
        item->SetOwner(aOwner);
    aChild = item;
    return true;
}
