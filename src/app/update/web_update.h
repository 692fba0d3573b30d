#pragma once
// The web update engine: downloads the update control file, compares what it
// describes with what is installed, runs its actions, downloads the listed
// files into the private update folder, and writes and starts the updater.
//
// Downloads bypass every cache, move data in 4096-byte blocks and go through
// http, https or, for an FTP update, the FTP connection. What came over plain
// http or FTP is reported and downloaded but never installed or run: the
// checksums prove integrity, not the sender.
// Paths from the control file stay below the program, temporary, documents
// and local data folders. The files of an update are installed all or none:
// each is made whole and checked beside its place (length, checksum), and
// only when all are on the disk do they take their places; when one cannot,
// every file placed is put back.
#include "app/updater_core/file_placement.h"

#include <atomic>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace Vc { class TVcMemIniFile; }
class TFtpClient;
class THttpTransfer;

enum TWebUpdateType { FTPUpdate, HTTPUpdate };
enum TWebUpdateAuthentication { waAlways, waAuto, waNever };
enum TWebUpdateCertCheck { ccEnable, ccDisable };
enum TWebUpdateVersionCheck { vcUpdateOnly, vcAlways };
enum TLastURLReg { lurLOCALUSER, lurLOCALMACHINE };

struct TLastURLEntry
{
    bool Save = false;
    QString Key;
    QString Section;
    TLastURLReg RegRoot = lurLOCALUSER;
};

// The platform's special folders the control file may name; the Windows,
// system and program files folders have no counterpart here (empty).
enum TSpecialFolder { sfWindows, sfSystem, sfProgramFiles, sfDocuments, sfLocalAppData };
QString GetSpecialFolder(TSpecialFolder aFolderId);

class TFileDescription
{
public:
    QString URL;
    QString NewVersion;
    qint32 NewSize = 0;
    qint32 NewCheckSum = -1;
    QString NewCustomVer;
    QString NewDate;
    QString NewTime;
    QString LocalVersion; // the installed file to compare
    QString Description;
    QString TargetDir;    // with a trailing "/" (empty when none)
    bool Compressed = false;
    qint64 FileSize = 0;
    bool Mandatory = false;
    bool Preselect = true;
    bool Hidden = false;
    bool Selected = false;
};

class TFileList
{
public:
    int Count() const { return int(fItems.size()); }
    TFileDescription* Add();
    TFileDescription* Insert(int aIndex);
    TFileDescription* GetItem(int aIndex) const { return fItems.at(size_t(aIndex)).get(); }
    void SetItem(int aIndex, const TFileDescription& aValue) { *fItems.at(size_t(aIndex)) = aValue; }
    void Delete(int aIndex);
    void Clear();
    // Sum of all FileSize values; of those before ActiveItem.
    qint64 TotalSize() const;
    qint64 CompletedSize() const;

    int ActiveItem = 0;

private:
    std::vector<std::unique_ptr<TFileDescription>> fItems;
};

class TWebUpdate
{
public:
    using TFileProgressEvent = std::function<void(TWebUpdate* aSender, const QString& aFileName, qint64 aPos, qint64 aSize)>;
    using TProgressCancelEvent = std::function<void(TWebUpdate* aSender, bool& aCancel)>;

    TWebUpdate();
    virtual ~TWebUpdate();
    TWebUpdate(const TWebUpdate&) = delete;
    TWebUpdate& operator=(const TWebUpdate&) = delete;

    // Published properties.
    QString URL;
    TWebUpdateType UpdateType = HTTPUpdate;
    TWebUpdateAuthentication Authenticate = waNever;
    // Kept for the settings; certificates are always checked.
    TWebUpdateCertCheck CertCheck = ccEnable;
    QString UserID;
    QString Password;
    QString Host;
    int Port = 21;
    QString FTPDirectory;
    bool FTPPassive = false;
    bool HTTPKeepAliveAuthentication = false;
    bool ExistingConnection = false;
    int TimeOut = 0;
    int ReceiveTimeOut = 0;
    QString DateFormat = QStringLiteral("dd/mm/yyyy");
    QChar DateSeparator = QLatin1Char('/');
    QString TimeFormat = QStringLiteral("hh:nn");
    QChar TimeSeparator = QLatin1Char(':');
    QString Signature = QStringLiteral("WebUpdate");
    bool SignatureCheck = false;
    bool ExtractCAB = false;
    bool UseCRC32 = false;
    TWebUpdateVersionCheck VersionCheck = vcUpdateOnly;
    QString LanguageID;
    TLastURLEntry LastURLEntry;
    TFileProgressEvent OnFileProgress;
    TProgressCancelEvent OnProgressCancel;

    // Read-only state.
    quint32 LastError() const { return fLastError; }
    QString LastErrorText() const { return fLastErrorText; }
    QString ControlFileName() const { return fControlFileName; }
    QDateTime NewVersionDate() const { return fNewVersionDate; }
    QDateTime CurVersionDate() const { return fCurVersionDate; }
    QString NewVersionInfo() const { return fNewVersionInfo; }
    QString CurVersionInfo() const { return fCurVersionInfo; }
    QString UpdateDescription() const { return fUpdateDescription; }
    TFileList& FileList() { return fFileList; }
    bool Cancelled() const { return fCancelled; }
    // Restart asked for, not cancelled, an application component downloaded,
    // and everything came over https.
    bool AppNeedsRestart() const;
    // True when the control file and every downloaded file came over https.
    bool InstallAllowed() const { return fSecureSource && fSecureFiles; }
    // Why the files of the update could not be installed, in the user's
    // language; empty when the run did not fail there (a download failure is
    // told by LastError and LastErrorText alone).
    QString InstallErrorText() const { return fInstallErrorText; }
    // How many files of the last run stand in their places: all once it
    // installed, none after a failure unless one could not be put back.
    int PlacedFiles() const { return fPlacedFiles; }
    // The files the last run could not put back after a failure.
    const std::vector<TNotPutBack>& NotPutBack() const { return fNotPutBack; }

    // StartConnection's failure while an updater installs from the update
    // folder (the system's "in use by another process"): nothing is removed.
    static constexpr quint32 kUpdaterAtWork = 32;

    // The background check; 0 or a step's failure code.
    int NewVersionAvailable(bool& aNewVersionIsAvailable);

    // Steps (the wizard calls them in this order).
    virtual int StartConnection();
    virtual int StopConnection();
    virtual int FTPConnect();
    virtual int GetControlFile();
    // Reads a control file's bytes (marks skipped, UTF-8); 0, or 4 for a wrong signature.
    int LoadControlBytes(QByteArray aBytes);
    virtual int DoVersionCheck();
    virtual int HandleActions();
    virtual int BuildFileList();
    virtual int ProcessFileList();
    virtual int GetFileUpdates();
    int UpdateActions();
    bool DoRestart(bool aTerminateApplication);
    void Cancel() { fCancelled = true; }
    // From another thread: ends the running request at once and cancels the
    // rest of the run. Cleared by ClearAbort before the next run starts.
    void Abort()
    {
        fAbortRequested = true;
        fCancelled = true;
    }
    void ClearAbort() { fAbortRequested = false; }
    bool AbortRequested() const { return fAbortRequested; }

    virtual bool WriteUpdater(const QString& aFileName);
    // The updater the program carries, written to aFileName (only the
    // program's own, read back), executable for the user alone.
    static bool WriteCarriedUpdater(const QString& aFileName);
    virtual bool FileNeedsUpdate(QString& aNewVersion, QString& aLocalFile, qint32 aNewSize, qint32 aNewCheckSum);
    virtual void DoFileProgress(const QString& aFileName, qint64 aPos, qint64 aSize);
    virtual void DoProgressCancel(bool& aCancel);
    virtual QString GetOSVersion();
    virtual QString GetIDEVersion();

    // One download into aTargetFolder under URLtoFile(aURL); no partial file
    // stays behind on failure. Over the FTP connection when one is open (the
    // URL is then the file's path on the server, or an ftp URL), else over
    // http(s).
    bool URLGetFile(const QString& aURL, const QString& aTargetFolder, bool aUncompress);
    static QString URLtoFile(const QString& aURL);
    static QString URLToDomain(const QString& aURL);
    bool Connected() const;
    int ConnectionType() const;

    QDateTime UpdateDateGet();
    void UpdateDatePut(const QDateTime& aDateTime);

    static QString GetTempUpdateFolder(bool aIncludeTrailingBackslash);
    static QString GetTempUpdateDownloadFolder(bool aIncludeTrailingBackslash);
    static QString GetUpdaterINIFilename();
    static QString UpdaterFileName(); // "TessaroUpdater" in the update folder
    // Where the program and the updater record a placement while its files
    // take their places: beside the update folder.
    static QString PlacementRecordFileName();
    // Where the files recorded there may lie: the program folder, the
    // user's own folders and the folders of the placeholders.
    static QStringList PlacementRoots();
    // Settles what a crash left of a placement (the program's, the
    // updater's, the updater's with administrator rights): the new files of
    // a preparation removed, every file put back, or the placement finished
    // when all stood new. What the updater with administrator rights left in
    // a program folder the user may not change is settled with those rights,
    // asked for through pkexec. Files that cannot be put back, and what stays
    // where the rights are not granted, are named to the user, with what to do.
    static void SettleEarlierPlacements();
    // Removes the update folder an updater that ended early (or a download
    // that was not installed) left, unless an updater holds it.
    static void RemoveLeftUpdateFolder();

    // Folder placeholders {APP} {TMP} {DOC} {LAD}; any other gives an empty text.
    static QString ExpandPlaceholders(const QString& aText);
    // The folders that paths from the control file must stay in.
    static QStringList AllowedRoots();
    // A date and time text of the control file (1980-01-01 when unparsable).
    QDateTime ParseDateTime(const QString& aDate, const QString& aTime) const;

    // Outside effects tests replace: opening a URL, starting a program (no shell).
    static void SetOpenUrlHook(std::function<bool(const QUrl&)> aHook);
    static void SetStartProgramHook(std::function<bool(const QString&, const QStringList&)> aHook);

protected:
    QString ReadControlText(const QString& aSection, const QString& aKey, const QString& aDefault = {}) const;
    qint32 ReadControlInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const;
    // Runs "runbefore"/"runafter" under the rules above; False when refused or failed.
    bool RunAction(const QString& aKey, const QString& aParamKey);
    bool ShowURL(const QString& aURL);
    QString CheckedPath(const QString& aText) const;

private:
    void SetLastError(quint32 aCode, const QString& aText);
    using TBlockSink = std::function<bool(const QByteArray& aBlock, qint64 aLength)>;
    bool HttpGet(const QString& aURL, const TBlockSink& aSink);
    bool FtpGet(const QString& aURL, const TBlockSink& aSink);
    qint32 LocalChecksum(const QString& aFileName) const;
    // Whether the downloaded file has the entry's "filesize" and, when asked
    // and given, its checksum; the error is set when not.
    bool DownloadMatches(const TFileDescription& aEntry, const QString& aFile, bool aCompareChecksum);
    // Makes the files one downloaded entry installs beside their places in
    // aSet (a copy, an expanded LZ file or a cabinet's files), each checked;
    // aDone receives the downloads that are used up once the set is placed.
    bool PrepareEntry(const TFileDescription& aEntry, TPlacementSet& aSet, QStringList& aDone);
    // Unpacks a download into aFolder as URLGetFile does, whole or not at all.
    bool Unpack(const QString& aFile, const QString& aFolder);
    // Takes a failure of aSet as the run's: LastError, LastErrorText and
    // InstallErrorText.
    void SetPlacementError(const TPlacementError& aError);

    quint32 fLastError = 0;
    QString fLastErrorText;
    QString fControlFileName;
    QDateTime fNewVersionDate;
    QDateTime fCurVersionDate;
    QString fNewVersionInfo;
    QString fCurVersionInfo;
    QString fUpdateDescription;
    TFileList fFileList;
    std::atomic<bool> fCancelled { false };
    std::atomic<bool> fAbortRequested { false };
    bool fAppUpdate = false;
    QString fAppName;
    QString fAppComps;
    bool fAppComponentDownloaded = false;
    QString fDateCheckFile;
    bool fLastDateFromRegistry = false;
    bool fSecureSource = false;
    bool fSecureFiles = true;
    std::unique_ptr<THttpTransfer> fTransfer; // the open connection
    std::unique_ptr<TFtpClient> fFtp;         // the FTP connection, when one is open
    bool fFTPDirectorySet = false;
    std::unique_ptr<Vc::TVcMemIniFile> fControl; // the control file read
    // What makes the file list unfit to install (a missing [fileN] section,
    // a refused path): the run fails with it before anything is downloaded.
    quint32 fListDefectCode = 0;
    QString fListDefect;
    QString fInstallErrorText;
    int fPlacedFiles = 0;
    std::vector<TNotPutBack> fNotPutBack;
};
