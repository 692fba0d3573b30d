#include "model/document_reader.h"
#include "model/byte_buffer.h"
#include "model/class_registry.h"
#include "model/clipboard_repository.h"
#include "model/item.h"
#include "model/resource_item.h"
#include "model/window_services.h"
#include "platform/vesk_error.h"
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/stat.h>

// Children built beside the load ---------------------------------------------------

// The elements of one array, built by threads beside the load in the array's
// order, each as LoadClass would, into a reference loader of its own; the
// load takes each in its turn, waiting for it when it comes first, and builds
// itself only what no thread took (no thread could be had, or the element is
// one that LoadClass leaves out).
class TChildrenBuiltBeside
{
public:
    TChildrenBuiltBeside(const TJSONValue& aArray, const QMetaObject* aClass, int aThreads)
        : fClass(aClass)
    {
        aArray.ForEachElement([this](const TJSONValue& aElement) {
            fEntries.push_back(std::make_unique<TEntry>());
            fEntries.back()->Element = aElement;
        });
        for (int i = 0; i < aThreads; ++i) {
            try {
                fWorkers.emplace_back([this] { Run(); });
            } catch (...) {
                break; // fewer threads build them all the same; none: the load does
            }
        }
    }
    ~TChildrenBuiltBeside()
    {
        fStop = true;
        for (std::thread& worker : fWorkers)
            worker.join();
        // What the load never reached goes (a load that failed half-way).
        for (auto& entry : fEntries)
            delete entry->Item;
    }

    // The child built beside for aElement, with what its build registered
    // and met taken over by aLoader; False when the load builds it itself.
    bool Take(const TJSONValue& aElement, TReferenceLoader& aLoader, TItem*& aItem, bool& aFailed, QString& aFailure)
    {
        // The load meets the elements in their order, among its other children.
        TEntry* entry = nullptr;
        for (size_t i = fNext; i < fEntries.size() && !entry; ++i) {
            if (fEntries[i]->Element.IsSame(aElement)) {
                entry = fEntries[i].get();
                fNext = i + 1;
            }
        }
        if (!entry || fWorkers.empty())
            return false;
        {
            std::unique_lock<std::mutex> lock(fLock);
            fDone.wait(lock, [entry] { return entry->State.load() >= kReady; });
        }
        if (entry->State.load() != kReady)
            return false;
        aLoader.Append(*entry->Loader);
        aItem = std::exchange(entry->Item, nullptr);
        aFailed = entry->Failed;
        aFailure = entry->Failure;
        return true;
    }

private:
    enum
    {
        kFree,
        kBuilding,
        kReady, // built beside (or failed there)
        kLeft   // to the load
    };
    struct TEntry
    {
        TJSONValue Element;
        std::atomic<int> State{kFree};
        // Written by the builder before State turns kReady under the lock.
        TItem* Item = nullptr;
        std::unique_ptr<TReferenceLoader> Loader;
        bool Failed = false;
        QString Failure;
    };

    void Run()
    {
        for (auto& entry : fEntries) {
            if (fStop)
                return;
            int state = kFree;
            if (!entry->State.compare_exchange_strong(state, kBuilding))
                continue;
            const bool built = Build(*entry);
            {
                std::lock_guard<std::mutex> lock(fLock);
                entry->State = built ? kReady : kLeft;
            }
            fDone.notify_all();
        }
    }

    // As LoadClass: only an object of a known class of fClass is built here;
    // anything else is left to the load, which reports it.
    bool Build(TEntry& aEntry)
    {
        const TJSONValue& obj = aEntry.Element;
        std::string_view className;
        const QMetaObject* itemClass = nullptr;
        TItemFactory factory = nullptr;
        if (!obj.IsObject() || !obj.Get("Classname").GetString(className) || !FindItemClass(className, itemClass, factory) ||
            (fClass && !itemClass->inherits(fClass)))
            return false;
        try {
            aEntry.Loader = std::make_unique<TReferenceLoader>();
            aEntry.Item = factory();
        } catch (...) {
            return false;
        }
        try {
            aEntry.Item->LoadFromJSON(obj, aEntry.Loader.get());
        } catch (const EVeskError& e) {
            aEntry.Failed = true;
            aEntry.Failure = e.Message();
        } catch (const std::exception& e) {
            aEntry.Failed = true;
            aEntry.Failure = QString::fromUtf8(e.what());
        } catch (...) {
            aEntry.Failed = true;
            aEntry.Failure = QStringLiteral("unknown exception");
        }
        return true;
    }

    const QMetaObject* fClass;
    std::vector<std::unique_ptr<TEntry>> fEntries; // fixed once the threads run
    size_t fNext = 0;                              // the load's thread only
    std::atomic<bool> fStop{false};
    std::mutex fLock;
    std::condition_variable fDone;
    std::vector<std::thread> fWorkers;
};

// Documents -------------------------------------------------------------------

void TDocumentReader::BuildBeside(std::vector<std::string_view> aPath, const QMetaObject* aClass, int aThreads)
{
    fBesidePath = std::move(aPath);
    fBesideClass = aClass;
    fBesideThreads = aThreads;
}

void TDocumentReader::LoadDocument(TItem& aItem, const TJSONValue& aRoot)
{
    const TJSONValue object = aRoot.IsObject() ? aRoot.Get("Object") : TJSONValue();
    if (!object.IsObject())
        throw EDocumentError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(aItem.ClassName()),
                             TDocumentFault::dfDamaged);
    std::optional<TChildrenBuiltBeside> beside;
    if (fBesideThreads > 0 && !fBesidePath.empty()) {
        TJSONValue array = object;
        for (std::string_view key : fBesidePath)
            array = array.IsObject() ? array.Get(key) : TJSONValue();
        if (array.IsArray() && array.ElementCount() > 1)
            beside.emplace(array, fBesideClass, fBesideThreads);
    }
    // Declared after: the threads end before the loader goes.
    TReferenceLoader loader;
    loader.SetDocumentRoot(&aItem);
    if (beside)
        loader.SetChildrenBuiltBeside(&*beside);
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

// The text of a document as read from a stream: UTF-8 (after a byte order
// mark at aStart) with padding room for the parser, or UTF-16 decoded.
struct TDocumentText
{
    TByteBuffer Text;
    size_t Start = 0;
    QString Utf16;
    bool UseUtf16 = false;
    // What the user is told when the text is no document.
    TDocumentFault Fault = TDocumentFault::dfForeign;
};

// A zlib stream's two-byte header: deflate, and a check that is a multiple of 31.
bool HasZlibHeader(const QByteArray& aBytes)
{
    return aBytes.size() >= 2 && (uchar(aBytes[0]) & 0x0F) == 8 && (uchar(aBytes[0]) * 256 + uchar(aBytes[1])) % 31 == 0;
}

// Reads a plain or compressed document from position 0 of the stream; a read
// ahead sums a compressed text's checksum beside its inflate.
void ReadDocumentText(QIODevice* aStream, const QString& aClassName, TDocumentText& aText, bool aAhead = false)
{
    const QString objectKey = QStringLiteral("Object");
    const size_t padding = TJSONDocument::PaddingBytes();
    TByteBuffer& text = aText.Text;
    try {
        aStream->seek(0);
        const qint64 size = aStream->size();
        if (size == 0)
            aText.Fault = TDocumentFault::dfEmpty;
        if (size >= 130) {
            // Plain when the first 128 bytes (up to a zero byte) name both the
            // key and the class; anything else is taken as compressed.
            char head[129];
            const qint64 got = aStream->read(head, 129);
            bool plain = false;
            if (got == 129) {
                size_t len = 0;
                while (len < 128 && head[len] != 0)
                    ++len;
                const QString prefix = QString::fromLatin1(head, qsizetype(len));
                plain = ContainsQuotedName(prefix, objectKey) && ContainsQuotedName(prefix, aClassName);
            }
            aStream->seek(0);
            if (plain) {
                text.Reserve(size_t(size) + padding);
                const qint64 n = aStream->read(text.Data(), size);
                text.Commit(n > 0 ? size_t(n) : 0);
                const uchar* b = reinterpret_cast<const uchar*>(text.Data());
                if (text.Size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
                    auto decoder = QStringDecoder(b[0] == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
                    aText.Utf16 = decoder(QByteArrayView(text.Data() + 2, qsizetype(text.Size() - 2)));
                    aText.UseUtf16 = true;
                    text.Release();
                } else if (text.Size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
                    aText.Start = 3;
                }
            } else {
                const QByteArray compressed = aStream->readAll();
                if (!InflateZlib(compressed.constData(), size_t(compressed.size()), text, padding, aAhead)) {
                    text.Clear();
                    // A packed file that breaks off is damaged; without the header it is no packed file at all.
                    if (HasZlibHeader(compressed))
                        aText.Fault = TDocumentFault::dfDamaged;
                }
            }
            aStream->seek(0);
        }
    } catch (const std::exception& e) {
        // Out of memory for the text: it stays empty, and the format check below refuses it.
        TItem::Log(QStringLiteral("LoadFromStream"), QStringLiteral("%1: %2").arg(aClassName, QString::fromUtf8(e.what())), QString());
        text.Clear();
        aText.Start = 0;
        aText.UseUtf16 = false;
    }
}

// The decoded text must name the key and the class within its first 128
// characters; raises EVeskError otherwise.
void CheckDocumentText(const TDocumentText& aText, const QString& aClassName)
{
    const TByteBuffer& text = aText.Text;
    const QString objectKey = QStringLiteral("Object");
    QString prefix;
    if (aText.UseUtf16)
        prefix = aText.Utf16.left(128);
    else
        prefix = QString::fromUtf8(text.Data() + aText.Start, qsizetype(std::min<size_t>(text.Size() - aText.Start, 512))).left(128);
    if (!ContainsQuotedName(prefix, objectKey) || !ContainsQuotedName(prefix, aClassName))
        throw EDocumentError(QStringLiteral("%1.LoadFromStream: The file has an invalid JSON Format!").arg(aClassName), aText.Fault);
}

// Parses the UTF-8 text; the text's buffer goes once parsed.
bool ParseDocumentText(TDocumentText& aText, TJSONDocument& aDocument)
{
    aText.Text.Reserve(aText.Text.Size() + TJSONDocument::PaddingBytes());
    const bool parsed = aText.Text.Size() >= aText.Start &&
                        aDocument.ParseText(aText.Text.Data() + aText.Start, aText.Text.Size() - aText.Start, true);
    // The parsed document holds its own copy of every string: the text can go
    // before the items are built, which keeps the peak lower.
    aText.Text.Release();
    return parsed;
}

// What identifies a file's content without reading it.
struct TFileStamp
{
    bool Valid = false;
    quint64 Device = 0, Inode = 0;
    qint64 Size = -1, ModifiedSec = 0, ModifiedNsec = 0;
    bool operator==(const TFileStamp& aOther) const
    {
        return Valid && aOther.Valid && Device == aOther.Device && Inode == aOther.Inode && Size == aOther.Size &&
               ModifiedSec == aOther.ModifiedSec && ModifiedNsec == aOther.ModifiedNsec;
    }
};

TFileStamp StampOf(QIODevice* aStream)
{
    TFileStamp stamp;
    auto* file = qobject_cast<QFileDevice*>(aStream);
    struct stat info;
    if (!file || file->handle() < 0 || fstat(file->handle(), &info) != 0)
        return stamp;
    stamp.Valid = true;
    stamp.Device = quint64(info.st_dev);
    stamp.Inode = quint64(info.st_ino);
    stamp.Size = qint64(info.st_size);
    stamp.ModifiedSec = qint64(info.st_mtim.tv_sec);
    stamp.ModifiedNsec = qint64(info.st_mtim.tv_nsec);
    return stamp;
}

// A document read ahead on a thread of its own.
struct TReadAhead
{
    QString ClassName;
    std::thread Worker;
    // Written by the worker before it ends; read after the join.
    TFileStamp Stamp;
    std::unique_ptr<TJSONDocument> Document;
    ~TReadAhead()
    {
        if (Worker.joinable())
            Worker.join();
    }
};

std::mutex gReadAheadLock;
std::vector<std::unique_ptr<TReadAhead>> gReadAheads;

void ReadAhead(TReadAhead* aEntry, const std::function<QString()>& aFileName)
{
    try {
        const QString fileName = aFileName();
        // Only a plain file: opening a pipe or a device could wait for ever,
        // and the start waits for this thread. The load refuses those itself.
        if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
            return;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const TFileStamp before = StampOf(&file);
        TDocumentText text;
        ReadDocumentText(&file, aEntry->ClassName, text, true);
        CheckDocumentText(text, aEntry->ClassName);
        if (text.UseUtf16)
            return; // rare enough to be read by the load itself
        auto document = std::make_unique<TJSONDocument>();
        if (!ParseDocumentText(text, *document) || !(StampOf(&file) == before))
            return;
        aEntry->Stamp = before;
        aEntry->Document = std::move(document);
    } catch (...) {
        // The load reads the file itself and reports what is wrong with it.
    }
}

// The read-ahead document of the stream's file when that file is unchanged.
std::unique_ptr<TJSONDocument> TakeReadAhead(QIODevice* aStream, const QString& aClassName)
{
    std::unique_ptr<TReadAhead> entry;
    {
        std::lock_guard<std::mutex> lock(gReadAheadLock);
        if (gReadAheads.empty())
            return nullptr;
        const TFileStamp stamp = StampOf(aStream);
        if (!stamp.Valid)
            return nullptr;
        for (auto it = gReadAheads.begin(); it != gReadAheads.end(); ++it) {
            if ((*it)->ClassName != aClassName)
                continue;
            if ((*it)->Worker.joinable())
                (*it)->Worker.join();
            if ((*it)->Document && (*it)->Stamp == stamp) {
                entry = std::move(*it);
                gReadAheads.erase(it);
                break;
            }
        }
    }
    return entry ? std::move(entry->Document) : nullptr;
}
} // namespace

void ReadDocumentAhead(const QString& aFileName, const QString& aClassName)
{
    if (!aFileName.isEmpty())
        ReadDocumentAhead([aFileName] { return aFileName; }, aClassName);
}

void ReadDocumentAhead(std::function<QString()> aFileName, const QString& aClassName)
{
    auto entry = std::make_unique<TReadAhead>();
    entry->ClassName = aClassName;
    TReadAhead* raw = entry.get();
    std::lock_guard<std::mutex> lock(gReadAheadLock);
    try {
        raw->Worker = std::thread(ReadAhead, raw, std::move(aFileName));
    } catch (const std::system_error&) {
        return; // no thread: the load reads the file itself
    }
    gReadAheads.push_back(std::move(entry));
}

void DiscardDocumentsReadAhead()
{
    std::vector<std::unique_ptr<TReadAhead>> entries;
    {
        std::lock_guard<std::mutex> lock(gReadAheadLock);
        entries.swap(gReadAheads);
    }
    for (auto& entry : entries)
        if (entry->Worker.joinable())
            entry->Worker.join();
}

void TDocumentReader::LoadFromStream(TItem& aItem, QIODevice* aStream, TWaitForm* aWaitForm)
{
    fLoadProblems.clear();
    const QString className = aItem.ClassName();
    if (!aStream)
        throw EVeskError(QStringLiteral("%1.LoadFromStream: The stream is not valid!!").arg(className));
    if (std::unique_ptr<TJSONDocument> document = TakeReadAhead(aStream, className)) {
        UpdateWaitForm(aWaitForm, 2, 0);
        LoadDocument(aItem, document->Root());
        UpdateWaitForm(aWaitForm, 3, 0);
        return;
    }
    TDocumentText text;
    ReadDocumentText(aStream, className, text);
    UpdateWaitForm(aWaitForm, 2, 0);
    CheckDocumentText(text, className);
    if (text.UseUtf16) {
        LoadFromJSONString(aItem, text.Utf16);
        UpdateWaitForm(aWaitForm, 3, 0);
        return;
    }
    TJSONDocument doc;
    if (!ParseDocumentText(text, doc))
        throw EDocumentError(QStringLiteral("%1.LoadFromJSONString: Get JSON object failed!").arg(className), TDocumentFault::dfDamaged);
    LoadDocument(aItem, doc.Root());
    UpdateWaitForm(aWaitForm, 3, 0);
}

// Children by class name ---------------------------------------------------------

namespace
{
// Where a child left out lay: the names of the document and of the named
// items being built around it, outermost first.
QString LoadPath(const TReferenceLoader* aLoader)
{
    QStringList names;
    if (!aLoader)
        return QString();
    if (auto* root = dynamic_cast<const TResourceItem*>(aLoader->DocumentRoot()))
        names << root->GetCaption(ctCaption);
    for (const TItem* item : aLoader->Building())
        if (auto* resource = dynamic_cast<const TResourceItem*>(item))
            names << resource->EditName();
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
    const quint64 sequence = aLoader ? aLoader->Sequence() : 0;
    TItem* item = nullptr;
    bool failed = true;
    QString failure;
    TChildrenBuiltBeside* beside = aLoader ? aLoader->ChildrenBuiltBeside() : nullptr;
    bool reported = false;
    if (!beside || !beside->Take(obj, *aLoader, item, failed, failure)) {
        item = factory();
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
    } else if (failed && failure == ELeftOutWithContent().Message()) {
        reported = true; // built beside: only its text came across
    }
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
