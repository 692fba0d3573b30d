/*
 * Unpacks Microsoft cabinets and single SZDD-compressed files through libmspack and hands the
 * results to a placement set, which puts them in their final place. The library does its file
 * access through callbacks that remember the error number of a refused write, so a failure can be
 * blamed either on the target disk or on the source file. For both formats a prepare step fills a
 * set given by the caller, and a wrapper creates its own set, prepares and commits it. Cabinet
 * entry names are checked together before extraction starts, and extracted sizes are compared with
 * the recorded ones.
 */
#include "app/updater_core/cabinet.h"
#include "app/updater_core/file_placement.h"
#include "app/updater_core/update_files.h"
#include "platform/program_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mspack.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// libmspack is opened with the first cabinet or compressed file, not linked:
// the program starts without it.
struct TMspackCalls
{
    decltype(&mspack_create_cab_decompressor) CreateCab = nullptr;
    decltype(&mspack_destroy_cab_decompressor) DestroyCab = nullptr;
    decltype(&mspack_create_szdd_decompressor) CreateSzdd = nullptr;
    decltype(&mspack_destroy_szdd_decompressor) DestroySzdd = nullptr;
};

// Null when the library or one of its exports is missing.
const TMspackCalls* MspackCalls()
{
    // Resolved once, at the first call, and kept for the life of the process. A failed lookup is
    // kept too, so a library that appears later is not picked up.
    static const TMspackCalls calls = [] {
        auto resolve = [](const char* aSymbol) { return ResolveSystemLibraryExport("mspack", 0, aSymbol); };
        TMspackCalls c;
        c.CreateCab = reinterpret_cast<decltype(&mspack_create_cab_decompressor)>(resolve("mspack_create_cab_decompressor"));
        c.DestroyCab = reinterpret_cast<decltype(&mspack_destroy_cab_decompressor)>(resolve("mspack_destroy_cab_decompressor"));
        c.CreateSzdd = reinterpret_cast<decltype(&mspack_create_szdd_decompressor)>(resolve("mspack_create_szdd_decompressor"));
        c.DestroySzdd = reinterpret_cast<decltype(&mspack_destroy_szdd_decompressor)>(resolve("mspack_destroy_szdd_decompressor"));
        return c;
    }();
    // All four or nothing: a decompressor that could be created but not destroyed must not come
    // into being.
    return calls.CreateCab && calls.DestroyCab && calls.CreateSzdd && calls.DestroySzdd ? &calls : nullptr;
}

// The library's file access on plain file handles: every write is checked
// at once and its error kept (the library's own buffered files would report
// a full disk only when closed, and it ignores that), and it writes nothing
// on standard error.
class TMspackSystem
{
public:
    TMspackSystem()
    {
        fCalls.base.open = &Open;
        fCalls.base.close = &Close;
        fCalls.base.read = &Read;
        fCalls.base.write = &Write;
        fCalls.base.seek = &Seek;
        fCalls.base.tell = &Tell;
        fCalls.base.message = &Message;
        fCalls.base.alloc = &Alloc;
        fCalls.base.free = &Free;
        fCalls.base.copy = &Copy;
        fCalls.base.null_ptr = nullptr;
    }
    // The library and every open file hold pointers into fCalls. A copy would have an error number
    // of its own that those files never set.
    TMspackSystem(const TMspackSystem&) = delete;
    TMspackSystem& operator=(const TMspackSystem&) = delete;

    mspack_system* Calls() { return &fCalls.base; }
    // The system's error number of the last refused write or creation, 0 when none.
    int WriteError() const { return fCalls.writeError; }
    // Call this before each operation whose failure is to be judged by WriteError(), or an older
    // error would be taken for the new one.
    void ClearWriteError() { fCalls.writeError = 0; }

private:
    struct TCalls
    {
        mspack_system base; // first: the library knows only this part
        int writeError = 0;
    };
    struct TFile
    {
        int fd;
        // The library passes Write only the file, not the system, so the file itself must lead
        // back to the place where the error is kept.
        TCalls* owner;
    };

    // The cast is valid only while base is the first member of TCalls, because then both have the
    // same address.
    static TCalls* Owner(mspack_system* aSelf) { return reinterpret_cast<TCalls*>(aSelf); }
    static TFile* File(mspack_file* aFile) { return reinterpret_cast<TFile*>(aFile); }

    // Returns null on failure, as the library expects. In the modes that write, O_NOFOLLOW makes
    // the open fail when the last part of the name is a symbolic link, so nothing is written
    // through a link to some other file.
    static mspack_file* Open(mspack_system* aSelf, const char* aName, int aMode)
    {
        int flags = 0;
        switch (aMode) {
        case MSPACK_SYS_OPEN_READ:
            flags = O_RDONLY;
            break;
        case MSPACK_SYS_OPEN_WRITE:
            flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
            break;
        case MSPACK_SYS_OPEN_UPDATE:
            flags = O_RDWR | O_NOFOLLOW;
            break;
        case MSPACK_SYS_OPEN_APPEND:
            flags = O_WRONLY | O_APPEND | O_NOFOLLOW;
            break;
        default:
            return nullptr;
        }
        int fd;
        do
            fd = ::open(aName, flags | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // Only a refused target counts as a write error. A source that cannot be opened leaves
            // the number at 0, and the callers then report the input file instead.
            if (aMode != MSPACK_SYS_OPEN_READ)
                Owner(aSelf)->writeError = errno;
            return nullptr;
        }
        // An exception must not travel through the library's C code, so lack of memory becomes a
        // null result, and the descriptor is closed because no TFile owns it.
        auto* file = new (std::nothrow) TFile{fd, Owner(aSelf)};
        if (!file)
            ::close(fd);
        return reinterpret_cast<mspack_file*>(file);
    }
    static void Close(mspack_file* aFile)
    {
        if (!aFile)
            return;
        ::close(File(aFile)->fd);
        delete File(aFile);
    }
    // Returns the number of bytes read, which may be fewer than asked for, 0 at the end of the
    // file and -1 on an error.
    static int Read(mspack_file* aFile, void* aBuffer, int aBytes)
    {
        if (!aFile || aBytes < 0)
            return -1;
        ssize_t n;
        do
            n = ::read(File(aFile)->fd, aBuffer, size_t(aBytes));
        while (n < 0 && errno == EINTR);
        return n < 0 ? -1 : int(n);
    }
    static int Write(mspack_file* aFile, void* aBuffer, int aBytes)
    {
        if (!aFile || aBytes < 0)
            return -1;
        const char* data = static_cast<const char*>(aBuffer);
        int done = 0;
        // The system may take only part of a block. If 1000 of 4096 bytes are written, the next
        // turn starts at data + 1000 and asks for the remaining 3096.
        while (done < aBytes) {
            const ssize_t n = ::write(File(aFile)->fd, data + done, size_t(aBytes - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno, so it is recorded as a full disk. Without
                // a number other than 0 the callers would not see a write error at all.
                File(aFile)->owner->writeError = n < 0 ? errno : ENOSPC;
                return -1;
            }
            done += int(n);
        }
        return done;
    }
    static int Seek(mspack_file* aFile, off_t aOffset, int aMode)
    {
        const int whence = aMode == MSPACK_SYS_SEEK_START ? SEEK_SET : aMode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
        // lseek returns the new position, while the library wants 0 for success, so every position
        // from 0 up is mapped to 0.
        return aFile && ::lseek(File(aFile)->fd, aOffset, whence) >= 0 ? 0 : -1;
    }
    static off_t Tell(mspack_file* aFile) { return aFile ? ::lseek(File(aFile)->fd, 0, SEEK_CUR) : -1; }
    static void Message(mspack_file*, const char*, ...) {}
    static void* Alloc(mspack_system*, size_t aBytes) { return std::malloc(aBytes); }
    static void Free(void* aPointer) { std::free(aPointer); }
    // The library gives the source first and memmove wants the target first, hence the swapped
    // arguments.
    static void Copy(void* aSource, void* aTarget, size_t aBytes) { std::memmove(aTarget, aSource, aBytes); }

    TCalls fCalls;
};

// Only decompressors the library made reach these.
struct TCabDecompressorDeleter
{
    // MspackCalls() needs no null test here: unique_ptr skips the deleter for a null pointer, and
    // a pointer that is not null came from CreateCab in the same table.
    void operator()(mscab_decompressor* a) const { MspackCalls()->DestroyCab(a); }
};
struct TSzddDecompressorDeleter
{
    void operator()(msszdd_decompressor* a) const { MspackCalls()->DestroySzdd(a); }
};
using TCabDecompressor = std::unique_ptr<mscab_decompressor, TCabDecompressorDeleter>;
using TSzddDecompressor = std::unique_ptr<msszdd_decompressor, TSzddDecompressorDeleter>;

// Null, as when the library is out of memory, without the library.
TCabDecompressor CreateCabDecompressor(TMspackSystem& aSystem)
{
    const TMspackCalls* calls = MspackCalls();
    return TCabDecompressor(calls ? calls->CreateCab(aSystem.Calls()) : nullptr);
}

TSzddDecompressor CreateSzddDecompressor(TMspackSystem& aSystem)
{
    const TMspackCalls* calls = MspackCalls();
    return TSzddDecompressor(calls ? calls->CreateSzdd(aSystem.Calls()) : nullptr);
}

void SetError(QString* aError, const QString& aText)
{
    if (aError)
        *aError = aText;
}

// The entry's flag decides the encoding. Without it each byte is read as one Latin-1 character, so
// 0xE9 becomes "é" and no byte is rejected.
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
    // Cabinet() stays null both when there is no decompressor and when the library rejects the
    // file. Callers that must tell these apart test Decompressor() first.
    explicit TOpenCabinet(const QString& aFileName)
        : fDecompressor(CreateCabDecompressor(fSystem)), fName(QFile::encodeName(aFileName))
    {
        if (fDecompressor)
            fCabinet = fDecompressor->open(fDecompressor.get(), fName.constData());
    }
    ~TOpenCabinet()
    {
        // This runs before the members are destroyed, so the decompressor that must free the
        // cabinet still exists.
        if (fCabinet)
            fDecompressor->close(fDecompressor.get(), fCabinet);
    }
    TOpenCabinet(const TOpenCabinet&) = delete;
    TOpenCabinet& operator=(const TOpenCabinet&) = delete;

    TMspackSystem& System() { return fSystem; }
    mscab_decompressor* Decompressor() const { return fDecompressor.get(); }
    mscabd_cabinet* Cabinet() const { return fCabinet; }

private:
    TMspackSystem fSystem; // outlives the decompressor
    TCabDecompressor fDecompressor;
    // Kept as a member because the library stores the pointer to the name, not a copy, and opens
    // the cabinet by it again when extracting.
    QByteArray fName;
    mscabd_cabinet* fCabinet = nullptr;
};

} // namespace

// Also false when the file cannot be read or the library is not available, not only for a file of
// another kind.
bool IsCabinetFile(const QString& aFileName)
{
    TOpenCabinet cab(aFileName);
    return cab.Cabinet() != nullptr;
}

// Extracts every entry into aSet but commits nothing: after true the caller still has to call
// CommitAll(). On false the set may already hold entries from earlier turns of the loop.
bool PrepareCabinet(const QString& aCabinetFile, const QString& aTargetFolder, TPlacementSet& aSet)
{
    using K = TPlacementError;
    // The library's open gives null for an unreadable file as well as for a wrong format. This
    // trial open lets the two get different messages.
    QFile probe(aCabinetFile);
    if (!probe.open(QIODevice::ReadOnly))
        return aSet.Fail(K::pkDamaged, 0, aCabinetFile, QStringLiteral("The cabinet \"%1\" cannot be opened.").arg(aCabinetFile));
    probe.close();
    TOpenCabinet cab(aCabinetFile);
    if (!cab.Decompressor())
        return aSet.Fail(K::pkDamaged, 0, aCabinetFile, QStringLiteral("The cabinet reader is not available."));
    if (!cab.Cabinet())
        return aSet.Fail(K::pkDamaged, 0, aCabinetFile, QStringLiteral("\"%1\" is no cabinet.").arg(aCabinetFile));
    const QString target = aTargetFolder.isEmpty() ? QDir::currentPath() : aTargetFolder;

    // Every name is checked before the first file is written.
    struct TPlanned
    {
        mscabd_file* file;
        QString path;
    };
    // The file pointers belong to the open cabinet, so the list is usable only while cab lives.
    std::vector<TPlanned> planned;
    for (mscabd_file* f = cab.Cabinet()->files; f; f = f->next) {
        const QString name = EntryName(f);
        const QString path = SafeJoin(target, name);
        if (path.isEmpty())
            return aSet.Fail(K::pkRefused, 0, aCabinetFile,
                             QStringLiteral("The cabinet entry \"%1\" names a place outside the target folder.").arg(name));
        planned.push_back({f, path});
    }
    for (const TPlanned& p : planned) {
        vesk::platform::TFileReplacement* file = aSet.Begin(p.path);
        if (!file)
            return false;
        // The library writes the new file by its name; the set checks what
        // arrived there against the entry's length.
        const QByteArray name = QFile::encodeName(file->NewPath());
        cab.System().ClearWriteError();
        const int err = cab.Decompressor()->extract(cab.Decompressor(), p.file, name.constData());
        // The write error is tested first because a full disk also makes extract fail. In the
        // other order the cabinet would be reported as damaged.
        if (err != MSPACK_ERR_OK && cab.System().WriteError())
            return aSet.Fail(K::pkWrite, cab.System().WriteError(), file->Target(),
                             QStringLiteral("\"%1\" cannot be written.").arg(file->Target()));
        if (err != MSPACK_ERR_OK)
            return aSet.Fail(K::pkDamaged, 0, aCabinetFile,
                             QStringLiteral("The cabinet entry \"%1\" cannot be extracted (error %2).")
                                 .arg(EntryName(p.file))
                                 .arg(err));
        if (!aSet.Finish({qint64(p.file->length)}, aCabinetFile))
            return false;
    }
    return true;
}

// Returns 0 on success and -1 on failure. aWritten is filled only on success and aError only on
// failure; either may be null.
int ExtractCabinet(const QString& aCabinetFile, const QString& aTargetFolder, QString* aError, QStringList* aWritten)
{
    TPlacementSet set;
    if (!PrepareCabinet(aCabinetFile, aTargetFolder, set) || !set.CommitAll()) {
        SetError(aError, set.Error().detail);
        return -1;
    }
    if (aWritten)
        *aWritten = set.Targets();
    return 0;
}

namespace {

// The character and the expanded length an SZDD header records.
bool ReadSzddHeader(const QString& aFileName, char& aMissing, qint64& aLength)
{
    TMspackSystem system;
    TSzddDecompressor szdd = CreateSzddDecompressor(system);
    if (!szdd)
        return false;
    const QByteArray name = QFile::encodeName(aFileName);
    msszddd_header* header = szdd->open(szdd.get(), name.constData());
    if (!header)
        return false;
    // Both values are copied out before close, which frees the header.
    aMissing = header->missing_char;
    aLength = qint64(header->length);
    szdd->close(szdd.get(), header);
    return true;
}

} // namespace

// Compares only the eight signature bytes and needs no library, so true does not promise that the
// file can be expanded. A shorter file yields fewer bytes and compares unequal.
bool IsLZFile(const QString& aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("SZDD\x88\xF0\x27\x33", 8);
}

// Replaces the trailing underscore with the character from the header: "SETUP.EX_" with a recorded
// "E" gives "SETUP.EXE", and with a recorded 0 gives "SETUP.EX". The result keeps the folder of
// the source; it is empty when the header cannot be read or the name does not fit.
QString ExpandedLZName(const QString& aFileName)
{
    char missing = 0;
    qint64 length = 0;
    if (!ReadSzddHeader(aFileName, missing, length))
        return {};
    const QFileInfo info(aFileName);
    QString base = info.fileName();
    // A name that is only "_" is refused, since nothing would be left after the underscore is cut
    // off.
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
    // Checked after the character is added, so the test covers the complete name that will be
    // used.
    if (!IsPlainFileName(base))
        return {};
    return info.path() + QLatin1Char('/') + base;
}

// Leaves the commit to the caller, like PrepareCabinet. aCheck is a copy: its size is replaced by
// the length from the header, and whatever else the caller set in it goes to Finish unchanged.
bool PrepareLZFile(const QString& aFileName, const QString& aTargetFolder, TPlacementSet& aSet, TContentCheck aCheck,
                   QString* aExpanded)
{
    using K = TPlacementError;
    const QString expanded = ExpandedLZName(aFileName);
    char missing = 0;
    qint64 length = -1;
    if (expanded.isEmpty() || !ReadSzddHeader(aFileName, missing, length))
        return aSet.Fail(K::pkDamaged, 0, aFileName, QStringLiteral("\"%1\" records no expanded name.").arg(aFileName));
    // Only the file name is taken from the expanded path; the folder comes from aTargetFolder.
    const QString target = SafeJoin(aTargetFolder, QFileInfo(expanded).fileName());
    vesk::platform::TFileReplacement* file = aSet.Begin(target);
    if (!file)
        return false;
    TMspackSystem system;
    TSzddDecompressor szdd = CreateSzddDecompressor(system);
    const QByteArray in = QFile::encodeName(aFileName), out = QFile::encodeName(file->NewPath());
    // Without a decompressor the out-of-memory code stands in, so this case takes the ordinary
    // error path below.
    const int err = szdd ? szdd->decompress(szdd.get(), in.constData(), out.constData()) : MSPACK_ERR_NOMEMORY;
    if (err != MSPACK_ERR_OK && system.WriteError())
        return aSet.Fail(K::pkWrite, system.WriteError(), file->Target(),
                         QStringLiteral("\"%1\" cannot be written.").arg(file->Target()));
    if (err != MSPACK_ERR_OK)
        return aSet.Fail(K::pkDamaged, 0, aFileName, QStringLiteral("\"%1\" cannot be expanded (error %2).").arg(aFileName).arg(err));
    // The reader takes the end of a cut-off file for the end of the data:
    // only the length the header records tells that something is missing.
    aCheck.size = length;
    if (!aSet.Finish(aCheck, aFileName))
        return false;
    // Set before the commit, so the name is the final target even though the caller has yet to
    // commit the set.
    if (aExpanded)
        *aExpanded = file->Target();
    return true;
}

// Expands next to the source and returns the new path. On failure it returns aFileName unchanged,
// so the caller still has a name to work with and finds the reason in aError.
QString ExpandLZFile(const QString& aFileName, QString* aError)
{
    if (ExpandedLZName(aFileName).isEmpty()) {
        SetError(aError, QStringLiteral("\"%1\" records no expanded name.").arg(aFileName));
        return aFileName;
    }
    TPlacementSet set;
    QString expanded;
    if (!PrepareLZFile(aFileName, QFileInfo(aFileName).path(), set, {}, &expanded) || !set.CommitAll()) {
        SetError(aError, set.Error().detail);
        return aFileName;
    }
    // Reached only after a successful commit, so the compressed file is still there when expanding
    // fails.
    set.RemoveSource(aFileName);
    return expanded;
}
