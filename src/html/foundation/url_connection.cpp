/*
 * Looks documents up as files in a resource folder, hands them over as streams and saves loaded
 * ones to disk. CreateUrlDoc fills in a request, LoadDoc notes the document as current and calls
 * Get, and the resource connection's Get derives a type from the extension, which selects the
 * subfolder to search. The document owns the stream it is given. A resource that is not found
 * yields a null stream, while a null document or a failed save throws EVeskError.
 */
#include "html/foundation/url_connection.h"

#include "platform/vesk_error.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <atomic>

namespace {

// Atomic, so connections made on different threads still get different session numbers, from 0 up.
std::atomic<int32_t> gConnectionCounter{0};

QString& ProgramModuleFolder()
{
    static QString Folder = QStringLiteral(":/html");
    return Folder;
}

// The text after the last "." of a name, unless a drive or folder
// separator follows it.
QString FileExtension(const QString& Name)
{
    // "x.tar.gz" gives "gz" and "a.b\c" gives nothing. A "/" is not looked for: "a.b/c" gives
    // "b/c", which FindResource turns down as a type.
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    if (Dot < 0 || Name.indexOf(QLatin1Char('\\'), Dot) >= 0 || Name.indexOf(QLatin1Char(':'), Dot) >= 0)
        return QString();
    return Name.mid(Dot + 1);
}

QString ResourceTypeName(const QString& ResourceName, ThtDocType DocType)
{
    switch (DocType) {
    case ThtDocType::TextType:
        return QStringLiteral("TEXT");
    case ThtDocType::ImgType:
        // Images lie in a folder named after their extension: "logo.png" is sought under "PNG".
        return FileExtension(ResourceName).toUpper();
    case ThtDocType::HTMLType:
    case ThtDocType::XHtmlType:
        return QStringLiteral("HTML");
    default:
        return QString();
    }
}

// The file of resource Name in the type folder; a name is compared with the
// entries' names (relative to the type folder), so "..", "/" or a leading
// ":" in it can never reach outside that folder.
QString FindResource(const QString& Instance, const QString& Name, const QString& Type)
{
    // Type becomes part of the folder path, so it must be a single plain folder name; Name is only
    // compared.
    if (Name.isEmpty() || Type.isEmpty() || Type.contains(QLatin1Char('/')) || Type.contains(QLatin1Char('\\'))
        || Type == QLatin1String(".") || Type == QLatin1String("..") || Name.contains(QChar(0))
        || Type.contains(QChar(0)))
        return QString();
    const QDir TypeDir(Instance + QLatin1Char('/') + Type);
    if (!TypeDir.exists())
        return QString();
    QDirIterator It(TypeDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Path = It.next();
        // The relative path includes subfolders, so "sub/a.htm" matches a file one level down. Of
        // names differing only in case, the first one the iterator meets wins.
        if (TypeDir.relativeFilePath(Path).compare(Name, Qt::CaseInsensitive) == 0)
            return Path;
    }
    return QString();
}

} // namespace

QString ProgramResourceModule()
{
    return ProgramModuleFolder();
}

// Takes effect with the next resource Get, which asks for the folder each time; streams already
// open keep their file.
void SetProgramResourceModule(const QString& Folder)
{
    ProgramModuleFolder() = Folder;
}

// ---- ThtUrlDoc ----

ThtUrlDoc::ThtUrlDoc() = default;
ThtUrlDoc::~ThtUrlDoc() = default;

void ThtUrlDoc::Clear()
{
    FStream.reset();
}

QIODevice* ThtUrlDoc::Stream()
{
    // A document without a stream gets an empty buffer to write into, so after this call
    // SaveToFile no longer returns early for want of a stream.
    if (!FStream) {
        auto Buffer = std::make_unique<QBuffer>();
        Buffer->open(QIODevice::ReadWrite);
        FStream = std::move(Buffer);
    }
    return FStream.get();
}

void ThtUrlDoc::SetStream(std::unique_ptr<QIODevice> AStream)
{
    // Two owners of one object would end in a dangling pointer: the assignment below would delete
    // the stream it had just taken.
    if (AStream.get() == FStream.get()) {
        (void)AStream.release(); // already ours
        return;
    }
    FStream = std::move(AStream);
}

qint64 ThtUrlDoc::StreamSize() const
{
    return FStream ? FStream->size() : 0;
}

void ThtUrlDoc::SaveToFile(const QString& FileName)
{
    // Returns silently, and no file is created.
    if (FStatus != ThtUrlDocStatus::ucsLoaded || !FStream)
        return;
    // Written beside and renamed when complete: a failed save leaves an
    // earlier file of that name as it was.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EVeskError(QStringLiteral("ThtUrlDoc.SaveToFile: cannot create file '%1': %2")
                             .arg(FileName, File.errorString()));
    if (!FStream->isOpen())
        FStream->open(QIODevice::ReadOnly);
    // Earlier reads may have moved the position. A stream that could not be opened or cannot seek
    // also ends here, and the unfinished file is discarded with File.
    if (!FStream->seek(0))
        throw EVeskError(QStringLiteral("ThtUrlDoc.SaveToFile: the document cannot be read from its start"));
    // Limits the memory a save takes: a file of 2621440 bytes goes over as two full blocks and one
    // of 524288.
    constexpr qint64 cBlockSize = 1048576;
    QByteArray Block;
    for (;;) {
        Block = FStream->read(cBlockSize);
        if (Block.isEmpty())
            break;
        if (File.write(Block) != Block.size())
            throw EVeskError(QStringLiteral("ThtUrlDoc.SaveToFile: cannot write file '%1': %2")
                                 .arg(FileName, File.errorString()));
    }
    if (!File.commit())
        throw EVeskError(QStringLiteral("ThtUrlDoc.SaveToFile: cannot write file '%1': %2")
                             .arg(FileName, File.errorString()));
}

// ---- ThtConnection ----

ThtConnection::ThtConnection() : FSessionId(gConnectionCounter.fetch_add(1)) {}

ThtConnection::~ThtConnection() = default;

// Only fills in the request; nothing is loaded until LoadDoc. The caller owns the result.
std::unique_ptr<ThtUrlDoc> ThtConnection::CreateUrlDoc(bool PostIt, const QString& URL, const QString& Query,
                                                       const QString& QueryEncType, const QString& Referer)
{
    auto Doc = std::make_unique<ThtUrlDoc>();
    Doc->SetPostIt(PostIt);
    Doc->SetUrl(URL);
    Doc->SetQuery(Query);
    Doc->SetQueryEncType(QueryEncType);
    Doc->SetReferer(Referer);
    return Doc;
}

void ThtConnection::LoadDoc(ThtUrlDoc* Doc)
{
    // Resets FDoc even when Get throws, so Processing cannot look at a document its owner has
    // since freed.
    struct TForget
    {
        ThtUrlDoc*& Slot;
        ~TForget() { Slot = nullptr; }
    } Forget{FDoc};
    FDoc = Doc;
    Get(Doc);
}

bool ThtConnection::Processing() const
{
    return FDoc && FDoc->Status() == ThtUrlDocStatus::ucsInProgress;
}

void ThtConnection::Abort()
{
    // Only raises the flag; nothing is interrupted at this point.
    FAborted = true;
}

QString ThtConnection::ReasonPhrase() const
{
    return FReasonPhrase;
}

// ---- ThtResourceConnection ----

void ThtResourceConnection::Get(ThtUrlDoc* Doc)
{
    if (!Doc)
        throw EVeskError(QStringLiteral("ThtResourceConnection.Get: Doc is nil!"));
    QString Url = Doc->Url();
    (void)ExtractUrlQuery(Url);
    const qsizetype Res = Url.toLower().indexOf(QLatin1String("res://"));
    if (Res >= 0) {
        Url.remove(Res, 6);
        if (Url.startsWith(QLatin1Char('/')))
            Url.remove(0, 1);
    }
    const ThtDocType DocType = DocTypeFromExt(GetUrlExtension(Url).toLower());
    Doc->SetDocType(DocType);
    // A miss sets a null stream, which also drops the one from an earlier load.
    Doc->SetStream(CreateResourceStream(ProgramResourceModule(), Url, DocType));
}

std::unique_ptr<QIODevice> ThtResourceConnection::CreateResourceStream(const QString& Instance,
                                                                       const QString& ResourceName,
                                                                       ThtDocType DocType)
{
    const QString Type = ResourceTypeName(ResourceName, DocType);
    QString Path = FindResource(Instance, ResourceName, Type);
    // Resources may be stored without their extension: if "page.htm" is not in the HTML folder,
    // "page" is tried there.
    if (Path.isEmpty()) {
        const QString Dot = QLatin1Char('.') + FileExtension(ResourceName).toLower();
        const qsizetype At = ResourceName.toLower().indexOf(Dot);
        if (At >= 0)
            Path = FindResource(Instance, ResourceName.left(At), Type);
    }
    if (Path.isEmpty())
        return nullptr;
    auto File = std::make_unique<QFile>(Path);
    // A file that cannot be opened is reported like a missing one, by null.
    if (!File->open(QIODevice::ReadOnly))
        return nullptr;
    return File;
}

ThtDocType DocTypeFromExt(const QString& Ext)
{
    if (Ext.isEmpty())
        return ThtDocType::OtherType;
    // The commas make only whole extensions match: ",htm," is in the list, ",ht," is not.
    const QString T = QLatin1Char(',') + Ext.toLower() + QLatin1Char(',');
    if (QStringLiteral(",htm,html,css,php,asp,shtml,").contains(T))
        return ThtDocType::HTMLType;
    if (QStringLiteral(",xht,xhtml,").contains(T))
        return ThtDocType::XHtmlType;
    if (QStringLiteral(",gif,tiff,tif,jpg,jpeg,png,bmp,rle,dib,jpe,jfif,emf,wmf,").contains(T))
        return ThtDocType::ImgType;
    if (QStringLiteral(",txt,ini,sql,").contains(T))
        return ThtDocType::TextType;
    // This type has no resource folder, so a resource with such an extension gets no stream.
    return ThtDocType::OtherType;
}
