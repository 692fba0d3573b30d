#include "app/updater_core/cabinet.h"
#include "app/updater_core/update_files.h"
#include "platform/program_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mspack.h>

#include <memory>
#include <vector>

namespace {

// libmspack is opened with the first cabinet or compressed file, not linked:
// the program starts without it.
struct TMspackCalls
{
    // The library's own file system (exported, not declared in its header).
    mspack_system* DefaultSystem = nullptr;
    decltype(&mspack_create_cab_decompressor) CreateCab = nullptr;
    decltype(&mspack_destroy_cab_decompressor) DestroyCab = nullptr;
    decltype(&mspack_create_szdd_decompressor) CreateSzdd = nullptr;
    decltype(&mspack_destroy_szdd_decompressor) DestroySzdd = nullptr;
};

void QuietMessage(mspack_file*, const char*, ...) {}

// Null when the library or one of its exports is missing.
const TMspackCalls* MspackCalls()
{
    static const TMspackCalls calls = [] {
        auto resolve = [](const char* aSymbol) { return ResolveSystemLibraryExport("mspack", 0, aSymbol); };
        TMspackCalls c;
        if (auto* system = reinterpret_cast<mspack_system**>(resolve("mspack_default_system")))
            c.DefaultSystem = *system;
        c.CreateCab = reinterpret_cast<decltype(&mspack_create_cab_decompressor)>(resolve("mspack_create_cab_decompressor"));
        c.DestroyCab = reinterpret_cast<decltype(&mspack_destroy_cab_decompressor)>(resolve("mspack_destroy_cab_decompressor"));
        c.CreateSzdd = reinterpret_cast<decltype(&mspack_create_szdd_decompressor)>(resolve("mspack_create_szdd_decompressor"));
        c.DestroySzdd = reinterpret_cast<decltype(&mspack_destroy_szdd_decompressor)>(resolve("mspack_destroy_szdd_decompressor"));
        return c;
    }();
    return calls.DefaultSystem && calls.CreateCab && calls.DestroyCab && calls.CreateSzdd && calls.DestroySzdd ? &calls
                                                                                                               : nullptr;
}

// The library's file system without its warnings on standard error: the
// reasons of a failure reach the caller as texts.
mspack_system* QuietSystem(const TMspackCalls& aCalls)
{
    static mspack_system system = [&aCalls] {
        mspack_system copy = *aCalls.DefaultSystem;
        copy.message = &QuietMessage;
        return copy;
    }();
    return &system;
}

// Null, as when the library is out of memory, without the library.
mscab_decompressor* CreateCabDecompressor()
{
    const TMspackCalls* calls = MspackCalls();
    return calls ? calls->CreateCab(QuietSystem(*calls)) : nullptr;
}

msszdd_decompressor* CreateSzddDecompressor()
{
    const TMspackCalls* calls = MspackCalls();
    return calls ? calls->CreateSzdd(QuietSystem(*calls)) : nullptr;
}

// Only decompressors the library made reach these.
struct TCabDecompressorDeleter
{
    void operator()(mscab_decompressor* a) const { MspackCalls()->DestroyCab(a); }
};
struct TSzddDecompressorDeleter
{
    void operator()(msszdd_decompressor* a) const { MspackCalls()->DestroySzdd(a); }
};
using TCabDecompressor = std::unique_ptr<mscab_decompressor, TCabDecompressorDeleter>;
using TSzddDecompressor = std::unique_ptr<msszdd_decompressor, TSzddDecompressorDeleter>;

void SetError(QString* aError, const QString& aText)
{
    if (aError)
        *aError = aText;
}

QString EntryName(const mscabd_file* aFile)
{
    if (aFile->attribs & MSCAB_ATTRIB_UTF_NAME)
        return QString::fromUtf8(aFile->filename);
    return QString::fromLatin1(aFile->filename);
}

// An open cabinet, closed with its decompressor.
class TOpenCabinet
{
public:
    explicit TOpenCabinet(const QString& aFileName)
        : fDecompressor(CreateCabDecompressor()), fName(QFile::encodeName(aFileName))
    {
        if (fDecompressor)
            fCabinet = fDecompressor->open(fDecompressor.get(), fName.constData());
    }
    ~TOpenCabinet()
    {
        if (fCabinet)
            fDecompressor->close(fDecompressor.get(), fCabinet);
    }
    TOpenCabinet(const TOpenCabinet&) = delete;
    TOpenCabinet& operator=(const TOpenCabinet&) = delete;

    mscab_decompressor* Decompressor() const { return fDecompressor.get(); }
    mscabd_cabinet* Cabinet() const { return fCabinet; }

private:
    TCabDecompressor fDecompressor;
    QByteArray fName;
    mscabd_cabinet* fCabinet = nullptr;
};

} // namespace

bool IsCabinetFile(const QString& aFileName)
{
    TOpenCabinet cab(aFileName);
    return cab.Cabinet() != nullptr;
}

int ExtractCabinet(const QString& aCabinetFile, const QString& aTargetFolder, QString* aError, QStringList* aWritten)
{
    QFile probe(aCabinetFile);
    if (!probe.open(QIODevice::ReadOnly)) {
        SetError(aError, QStringLiteral("The cabinet \"%1\" cannot be opened.").arg(aCabinetFile));
        return -1;
    }
    probe.close();
    TOpenCabinet cab(aCabinetFile);
    if (!cab.Decompressor()) {
        SetError(aError, QStringLiteral("The cabinet reader is not available."));
        return -1;
    }
    if (!cab.Cabinet()) {
        SetError(aError, QStringLiteral("\"%1\" is no cabinet.").arg(aCabinetFile));
        return -1;
    }
    const QString target = aTargetFolder.isEmpty() ? QDir::currentPath() : aTargetFolder;

    // Every name is checked before the first file is written.
    struct TPlanned
    {
        mscabd_file* file;
        QString path;
    };
    std::vector<TPlanned> planned;
    for (mscabd_file* f = cab.Cabinet()->files; f; f = f->next) {
        const QString name = EntryName(f);
        const QString path = SafeJoin(target, name);
        if (path.isEmpty()) {
            SetError(aError, QStringLiteral("The cabinet entry \"%1\" names a place outside the target folder.").arg(name));
            return -1;
        }
        planned.push_back({f, path});
    }
    for (const TPlanned& p : planned) {
        const QString folder = QFileInfo(p.path).absolutePath();
        if (!ForceFolder(folder) || !QFileInfo(folder).isDir()) {
            SetError(aError, QStringLiteral("The folder \"%1\" cannot be created.").arg(folder));
            return -1;
        }
        // Written beside the target and moved over it: a link at the target is
        // replaced, never followed, and a failed entry leaves the old file.
        const QString part = p.path + QStringLiteral(".part");
        QFile::remove(part);
        const QByteArray partName = QFile::encodeName(part);
        const int err = cab.Decompressor()->extract(cab.Decompressor(), p.file, partName.constData());
        if (err != MSPACK_ERR_OK) {
            QFile::remove(part);
            SetError(aError, QStringLiteral("The cabinet entry \"%1\" cannot be extracted (error %2).")
                                 .arg(EntryName(p.file))
                                 .arg(err));
            return -1;
        }
        // A replaced file keeps its permissions (a program stays executable).
        if (QFileInfo(p.path).isFile() && !QFileInfo(p.path).isSymLink())
            QFile::setPermissions(part, QFile::permissions(p.path));
        if (QFileInfo(p.path).isDir() || (QFileInfo::exists(p.path) && !QFile::remove(p.path))
            || !QFile::rename(part, p.path)) {
            QFile::remove(part);
            SetError(aError, QStringLiteral("The file \"%1\" cannot be replaced.").arg(p.path));
            return -1;
        }
        if (aWritten)
            aWritten->append(p.path);
    }
    return 0;
}

namespace {

// The character and the expanded length an SZDD header records.
bool ReadSzddHeader(const QString& aFileName, char& aMissing, qint64& aLength)
{
    TSzddDecompressor szdd(CreateSzddDecompressor());
    if (!szdd)
        return false;
    const QByteArray name = QFile::encodeName(aFileName);
    msszddd_header* header = szdd->open(szdd.get(), name.constData());
    if (!header)
        return false;
    aMissing = header->missing_char;
    aLength = qint64(header->length);
    szdd->close(szdd.get(), header);
    return true;
}

} // namespace

bool IsLZFile(const QString& aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("SZDD\x88\xF0\x27\x33", 8);
}

QString ExpandedLZName(const QString& aFileName)
{
    char missing = 0;
    qint64 length = 0;
    if (!ReadSzddHeader(aFileName, missing, length))
        return {};
    const QFileInfo info(aFileName);
    QString base = info.fileName();
    if (!base.endsWith(QLatin1Char('_')) || base.size() < 2)
        return {};
    base.chop(1);
    if (missing != 0) {
        const QChar c = QChar::fromLatin1(missing);
        // The recorded character must not turn the name into a path.
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return {};
        base.append(c);
    }
    if (!IsPlainFileName(base))
        return {};
    return info.path() + QLatin1Char('/') + base;
}

QString ExpandLZFile(const QString& aFileName, QString* aError)
{
    const QString expanded = ExpandedLZName(aFileName);
    if (expanded.isEmpty() || expanded == aFileName) {
        SetError(aError, QStringLiteral("\"%1\" records no expanded name.").arg(aFileName));
        return aFileName;
    }
    char missing = 0;
    qint64 length = -1;
    ReadSzddHeader(aFileName, missing, length);
    TSzddDecompressor szdd(CreateSzddDecompressor());
    const QString part = expanded + QStringLiteral(".part");
    QFile::remove(part);
    const QByteArray in = QFile::encodeName(aFileName), out = QFile::encodeName(part);
    const int err = szdd ? szdd->decompress(szdd.get(), in.constData(), out.constData()) : MSPACK_ERR_NOMEMORY;
    if (err != MSPACK_ERR_OK || (QFileInfo(expanded).exists() && !QFileInfo(expanded).isFile())) {
        QFile::remove(part);
        SetError(aError, QStringLiteral("\"%1\" cannot be expanded (error %2).").arg(aFileName).arg(err));
        return aFileName;
    }
    // The reader takes the end of a cut-off file for the end of the data:
    // only the length the header records tells that something is missing.
    const qint64 written = QFileInfo(part).size();
    if (written != length) {
        QFile::remove(part);
        SetError(aError, QStringLiteral("\"%1\" is damaged: %2 of %3 bytes expanded.").arg(aFileName).arg(written).arg(length));
        return aFileName;
    }
    QFile::remove(expanded);
    if (!QFile::rename(part, expanded)) {
        QFile::remove(part);
        SetError(aError, QStringLiteral("\"%1\" cannot be written.").arg(expanded));
        return aFileName;
    }
    QFile::remove(aFileName);
    return expanded;
}
