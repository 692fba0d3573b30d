#include "model/item.h"
#include "model/clipboard_repository.h"
#include "model/item_collection.h"
#include "model/model_services.h"
#include "model/reference_loader.h"
#include "model/resource_item.h"
#include "model/undo_recorder.h"
#include "platform/vesk_error.h"
#include <QBuffer>
#include <QFileDevice>
#include <QStringDecoder>
#include <QTime>
#include <cstring>

namespace
{
TResourceItem* gOpenProject = nullptr;
TBaseRepository* gGlobalRepository = nullptr;
} // namespace

TResourceItem* GetOpenProject() { return gOpenProject; }
void SetOpenProject(TResourceItem* aProject) { gOpenProject = aProject; }
TBaseRepository* GetGlobalRepositoryStore() { return gGlobalRepository; }
void SetGlobalRepositoryStore(TBaseRepository* aRepository) { gGlobalRepository = aRepository; }

TItem::TItem(TItem* aOwner) : fGUID(CreateGUID())
{
    SetOwner(aOwner);
}

TItem::~TItem() = default;

bool TItem::InheritsClassName(const char* aClassName) const
{
    for (const QMetaObject* m = GetMetaObject(); m; m = m->superClass())
        if (std::strcmp(m->className(), aClassName) == 0)
            return true;
    return false;
}

void TItem::Free(TItem* aItem)
{
    if (!aItem)
        return;
    if (dynamic_cast<TItemList*>(aItem->fOwner))
        throw EVeskError(QStringLiteral("%1:Destroy: Item has still an ItemList Owner!").arg(aItem->ClassName()));
    delete aItem;
}

int TItem::GetIndex() const
{
    if (auto* list = dynamic_cast<TItemList*>(fOwner))
        return list->IndexOf(this);
    return -1;
}

void TItem::Modified()
{
    if (GetOpenProject() && fOwner)
        fOwner->Modified();
}

void TItem::OwnerChanged() {}
bool TItem::IsSelectable(TUIControlFlags) const { return true; }

TItem* TItem::FindByParams(const TFindParams& aParams)
{
    switch (aParams.Mode) {
    case 0:
    case 1:
        return fGUID == aParams.GUID ? this : nullptr;
    case 2:
        return aParams.ItemClass && InheritsClass(aParams.ItemClass) ? this : nullptr;
    case fpmVisitAll:
        if (aParams.Visitor)
            (*aParams.Visitor)(this);
        return nullptr;
    default:
        return nullptr;
    }
}

void TItem::Notification(TNotificationCode aCode, TItem*, TItem*, TResourceItemCollection*)
{
    if (aCode == NotificationCode::NewGUIDs || (aCode == NotificationCode::NewGUIDsExceptGlobal && !BelongsToGlobalRepository()))
        fGUID = CreateGUID();
}

bool TItem::BelongsToGlobalRepository() const { return false; }

void TItem::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader*)
{
    ReadGUIDFromJSON(aJSON, "GUID", fGUID);
}

void TItem::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas) const
{
    aJSON.Key("Classname");
    aJSON.StringUtf8(GetMetaObject()->className());
    WriteGUIDToJSON(aJSON, "GUID", fGUID);
}

void TItem::CollectLibraryItems(const QStringList&, TResourceItemCollection*, int&) {}
bool TItem::IsLibraryItem() const { return false; }
bool TItem::CheckJSON(const TJSONValue&) { return true; }
void TItem::InitDefaults(TBaseRepository*) {}
TDocumentWindow* TItem::GetMDIForm(bool aShow) { return fOwner ? fOwner->GetMDIForm(aShow) : nullptr; }
TBaseRepository* TItem::GetRepository() const { return fOwner ? fOwner->GetRepository() : nullptr; }
bool TItem::IsReferenceActive(TResourceItem*) const { return true; }
bool TItem::CanExport() const { return true; }

void TItem::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList*)
{
    if (aSource && (aFlags & cfNoNewGUID))
        fGUID = aSource->fGUID;
}

void TItem::InitManual()
{
    if (TResourceItem* project = GetOpenProject())
        InitDefaults(project->GetRepository());
}

TItem* TItem::CreateLockedForManual(const std::function<TItem*()>& aCreate)
{
    TUndoLockGuard lock;
    TItem* item = aCreate();
    try {
        item->InitManual();
    } catch (...) {
        delete item;
        throw;
    }
    return item;
}

void TItem::SetOwner(TItem* aOwner)
{
    if (aOwner == fOwner)
        return;
    fOwner = aOwner;
    OwnerChanged();
}

bool TItem::IsOwnedBy(const TItem* aItem) const
{
    if (!aItem)
        return false;
    for (TItem* o = fOwner; o; o = o->fOwner)
        if (o == aItem)
            return true;
    return false;
}

TItem* TItem::Root()
{
    TItem* r = this;
    while (r->fOwner)
        r = r->fOwner;
    return r;
}

TItem* TItem::FindByGUID(const QUuid& aGUID)
{
    TFindParams p;
    p.Mode = 0;
    p.GUID = aGUID;
    return FindByParams(p);
}

TItem* TItem::FindEquivalent(TItem* aItem)
{
    if (!aItem)
        return nullptr;
    TFindParams p;
    p.Mode = 1;
    p.GUID = aItem->fGUID;
    p.Item = aItem;
    return FindByParams(p);
}

TItem* TItem::FindSystemVariableNode(int aNodeType)
{
    TFindParams p;
    p.Mode = 3;
    p.NodeType = aNodeType;
    return FindByParams(p);
}

QString TItem::GetCrossLinkName() const
{
    QStringList parts;
    for (const TItem* i = this; i; i = i->fOwner) {
        if (i->InheritsClassName("TReferenceNode") || i->InheritsClassName("TResourceDataset") || i->InheritsClassName("TNodeList"))
            continue;
        if (auto* r = dynamic_cast<const TResourceItem*>(i)) {
            QString text = r->GetHint();
            if (text.isEmpty())
                text = r->GetCaption(ctCaption);
            if (!text.isEmpty())
                parts.prepend(text);
        }
    }
    return parts.join(QLatin1Char('\\'));
}

void TItem::Log(const QString& aFunction, const QString& aEvent, const QString& aState)
{
    if (ModelServices().LogRow)
        ModelServices().LogRow(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), aFunction, aEvent, aState);
}

void TItem::SetLogHandler(std::function<void(const QString&, const QString&, const QString&)> aHandler)
{
    if (!aHandler) {
        ModelServices().LogRow = nullptr;
        return;
    }
    ModelServices().LogRow = [aHandler](const QString&, const QString& f, const QString& e, const QString& s) { aHandler(f, e, s); };
}

// Enumerations --------------------------------------------------------------

bool TItem::ReadEnumValue(const TJSONValue& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int& aValue)
{
    aValue = aEnum.isValid() && aEnum.keyCount() > 0 ? aEnum.value(0) : 0;
    std::string_view text;
    if (!aJSON.Get(aKey).GetString(text) || text.size() >= 256 || !aEnum.isValid())
        return false;
    for (int i = 0; i < aEnum.keyCount(); ++i) {
        const char* key = aEnum.key(i);
        const size_t len = std::strlen(key);
        if (len == text.size() && qstrnicmp(key, text.data(), qsizetype(len)) == 0) {
            aValue = aEnum.value(i);
            return true;
        }
    }
    return false;
}

void TItem::WriteEnumValue(TJSONWriter& aJSON, std::string_view aKey, const QMetaEnum& aEnum, int aValue)
{
    const char* key = aEnum.valueToKey(aValue);
    aJSON.Key(aKey);
    aJSON.StringUtf8(key ? key : "");
}

// Documents -----------------------------------------------------------------

void TItem::LoadDocument(const TJSONValue& aRoot)
{
    const TJSONValue object = aRoot.IsObject() ? aRoot.Get("Object") : TJSONValue();
    if (!object.IsObject())
        throw EVeskError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(ClassName()));
    TReferenceLoader loader;
    loader.SetDocumentRoot(this);
    if (!CheckJSON(object))
        return;
    LoadFromJSON(object, &loader);
    TBaseRepository* repository = GetRepository();
    if (!repository)
        repository = dynamic_cast<TBaseRepository*>(this);
    loader.Process(repository);
}

namespace
{
// Parses UTF-8; text that is not valid UTF-8 is decoded with replacement
// characters first, as a text reader would.
bool ParseUtf8(TJSONDocument& aDoc, const char* aText, size_t aLength, bool aPadded, std::string& aFallback)
{
    if (aPadded ? aDoc.ParsePadded(aText, aLength) : aDoc.Parse(std::string_view(aText, aLength)))
        return true;
    const QString decoded = QString::fromUtf8(aText, qsizetype(aLength));
    const QByteArray clean = decoded.toUtf8();
    if (size_t(clean.size()) == aLength && std::memcmp(clean.constData(), aText, aLength) == 0)
        return false;
    aFallback.assign(clean.constData(), size_t(clean.size()));
    return aDoc.Parse(aFallback);
}
} // namespace

void TItem::LoadFromJSONString(const QString& aText)
{
    const QByteArray utf8 = aText.toUtf8();
    LoadFromJSONUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TItem::LoadFromJSONUtf8(std::string_view aText)
{
    TJSONDocument doc;
    std::string fallback;
    if (!ParseUtf8(doc, aText.data(), aText.size(), false, fallback))
        throw EVeskError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(ClassName()));
    LoadDocument(doc.Root());
}

namespace
{
bool ContainsQuotedName(const QString& aPrefix, const QString& aName)
{
    return aPrefix.contains(QLatin1Char('"') + aName + QLatin1Char('"'), Qt::CaseInsensitive);
}
} // namespace

void TItem::LoadFromStream(QIODevice* aStream)
{
    if (!aStream)
        throw EVeskError(QStringLiteral("%1.LoadFromStream: The stream is not valid!!").arg(ClassName()));
    const QString className = ClassName();
    const QString objectKey = QStringLiteral("Object");
    const size_t padding = TJSONDocument::PaddingBytes();
    TByteBuffer text;   // UTF-8, with padding room for the parser
    size_t start = 0;   // after a UTF-8 byte order mark
    QString utf16Text;  // only for a stream with a UTF-16 byte order mark
    bool useUtf16 = false;
    try {
        aStream->seek(0);
        const qint64 size = aStream->size();
        if (size >= 130) {
            char head[129];
            const qint64 got = aStream->read(head, 129);
            bool plain = false;
            if (got == 129) {
                size_t len = 0;
                while (len < 128 && head[len] != 0)
                    ++len;
                const QString prefix = QString::fromLatin1(head, qsizetype(len));
                plain = ContainsQuotedName(prefix, objectKey) && ContainsQuotedName(prefix, className);
            }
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
                if (!InflateZlib(compressed.constData(), size_t(compressed.size()), text, padding))
                    text.Clear();
            }
            aStream->seek(0);
        }
    } catch (...) {
        text.Clear();
        start = 0;
        useUtf16 = false;
    }
    const char* utf8 = text.Data() + start;
    const size_t length = text.Size() - start;
    // The decoded text must name the key and the class within its first 128 characters.
    QString prefix;
    if (useUtf16)
        prefix = utf16Text.left(128);
    else
        prefix = QString::fromUtf8(utf8, qsizetype(std::min<size_t>(length, 512))).left(128);
    if (!ContainsQuotedName(prefix, objectKey) || !ContainsQuotedName(prefix, className))
        throw EVeskError(QStringLiteral("%1.LoadFromStream: The file has an invalid JSON Format!").arg(className));
    if (useUtf16) {
        LoadFromJSONString(utf16Text);
        return;
    }
    TJSONDocument doc;
    std::string fallback;
    text.Reserve(text.Size() + padding);
    utf8 = text.Data() + start;
    if (!ParseUtf8(doc, utf8, length, true, fallback))
        throw EVeskError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(className));
    // The parsed document holds its own copy of every string: the text can go
    // before the items are built, which keeps the peak lower.
    text.Release();
    std::string().swap(fallback);
    LoadDocument(doc.Root());
}

namespace
{
void WriteDocument(const TItem& aItem, TJSONWriter& aWriter, TJSONSaveParmas aParams)
{
    aWriter.BeginObject();
    aWriter.Key("Object");
    aWriter.BeginObject();
    aItem.SaveToJSON(aWriter, aParams);
    aWriter.EndObject();
    aWriter.EndObject();
}
} // namespace

std::string TItem::SaveToJSONUtf8(TJSONSaveParmas aParams) const
{
    TJSONWriter writer((aParams & jspFormatted) != 0);
    WriteDocument(*this, writer, aParams);
    return writer.TakeText();
}

bool TItem::SaveToJSONString(QString& aText, TJSONSaveParmas aParams) const
{
    TJSONWriter writer((aParams & jspFormatted) != 0);
    WriteDocument(*this, writer, aParams);
    const std::string_view utf8 = writer.Text();
    aText = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return true;
}

bool TItem::SaveToStream(QIODevice* aStream, const QString&, bool aCompressed, QString& aErrorMessage) const
{
    aErrorMessage.clear();
    if (!aStream) {
        aErrorMessage = QStringLiteral("Die Datei kann nicht gespeichert werden da der Stream ungültig ist!");
        return false;
    }
    // The complete bytes are built first, so a failure leaves the stream untouched.
    TJSONWriter writer(true);
    QByteArray packed;
    const char* bytes = nullptr;
    qint64 length = 0;
    try {
        WriteDocument(*this, writer, jspFormatted);
        TByteBuffer& text = writer.Buffer();
        if (aCompressed) {
            packed = CompressZlib(text.Data(), text.Size());
            text.Release();
            bytes = packed.constData();
            length = packed.size();
        } else {
            text.Append("\r\n");
            bytes = text.Data();
            length = qint64(text.Size());
        }
    } catch (const std::exception& e) {
        aErrorMessage = QStringLiteral("Beim Speichern der Datei ist eine Exception (%1) aufgetreten!").arg(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        aErrorMessage = QStringLiteral("Beim Speichern der Datei ist eine Exception (%1) aufgetreten!").arg(QStringLiteral("Unknown"));
        return false;
    }
    QString failure;
    if (!aStream->seek(0))
        failure = aStream->errorString();
    else if (aStream->write(bytes, length) != length)
        failure = aStream->errorString();
    // Cut what an older, longer content left behind.
    if (auto* file = qobject_cast<QFileDevice*>(aStream)) {
        if (!file->resize(aStream->pos()) && failure.isEmpty())
            failure = file->errorString();
        if (!file->flush() && failure.isEmpty())
            failure = file->errorString();
    } else if (auto* buffer = qobject_cast<QBuffer*>(aStream)) {
        buffer->buffer().truncate(buffer->pos());
    }
    if (!failure.isEmpty()) {
        aErrorMessage = QStringLiteral("Beim Speichern der Datei ist eine Exception (%1) aufgetreten!").arg(failure);
        return false;
    }
    return true;
}
