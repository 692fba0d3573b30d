#pragma once
// The project document: the one current project, the file it was read from
// and is written to (".veskiot" plain or ".veskiotc" compressed), its store,
// its modified state shown in the status bar, live test mode, the library
// view style, the folders of two import dialogs and the search over the tree.
#include "model/left_out_items.h"
#include "model/resource_item.h"
#include "platform/locked_file.h"
#include "platform/vesk_error.h"
#include <QList>
#include <QUuid>
#include <exception>
#include <memory>

class QFile;
class TBaseNode;
class TRepository;

// A project file that is not opened, and why, in words for the user: one
// that is in use or was written by a newer program (whose questions are
// left out while the splash shows). Derives from EAbort, which callers that
// told the user already take as a silent end.
class EProjectRefused : public EAbort
{
public:
    explicit EProjectRefused(const QString& aUserText) : fUserText(aUserText) {}
    const QString& UserText() const { return fUserText; }

private:
    QString fUserText;
};

class TVeskIoTProject : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(bool LiveTest READ LiveTest WRITE SetLiveTest)
    Q_PROPERTY(VeskTypes::TLibraryViewStyle LibraryViewStyle READ LibraryViewStyle WRITE SetLibraryViewStyle)

public:
    // The project's parts only: neither current nor attached (loading uses it).
    explicit TVeskIoTProject(TItem* aOwner = nullptr);
    static const TPropertyTable<TVeskIoTProject>& Properties();
    ~TVeskIoTProject() override;

    // A new empty project: the current one is freed first; the new one becomes
    // current and is attached to the user interface at once.
    static TVeskIoTProject* New();
    // Reads a project file; the current project is freed first. Raises on
    // failure (EProjectRefused for a refused version or a file in use),
    // leaving no current project.
    static TVeskIoTProject* LoadFromFile(const QString& aFileName);
    // Whether a project file exists and can be opened now (for reading only
    // when the system lets us only read it). The open project's own file is
    // not opened again; with aShowErrors the user is told so.
    static bool CanLoad(const QString& aFileName, bool aShowErrors);
    // Whether aFileName names the file this project is kept in (by the file's
    // identity, not by its name).
    bool IsOwnFile(const QString& aFileName) const;
    // Why a project file cannot be opened now (missing, in use, no right to
    // read it), as CanLoad tells it; empty when it can.
    static QString LoadRefusalText(const QString& aFileName);
    static bool IsCompressedFileName(const QString& aFileName);
    // What the user is told when aFileName cannot be opened as a project
    // because of aError (which the caller logs).
    static QString LoadFailureText(const QString& aFileName, const std::exception& aError);

    QFile* FileStream() const { return fFileStream.get(); }
    const QString& FileName() const { return fFileName; }
    // The file is open for reading only, as the system allows no more: a
    // plain save goes to "save as" like one without a file.
    bool ReadOnly() const { return fReadOnly; }
    // Whether a plain save has a file to write into.
    bool HasWritableFile() const { return !fFileName.isEmpty() && fFileStream && !fReadOnly; }
    // What the load left out of the file.
    const TLeftOutItems& LeftOutItems() const { return fLeftOut; }
    // The links the load could not resolve, kept as the file wrote them.
    const TUnresolvedLinks& UnresolvedLinks() const { return fUnresolved; }
    // Tells the user, once each, what the load left out, which links it could
    // not resolve and that the file is only read. LoadFromFile does it,
    // unless the splash is active: then the start-up does it once the splash
    // has gone.
    void ShowOpenNotes();
    bool IsModified() const { return fModified; }
    bool Loaded() const { return fLoaded; }
    bool LiveTest() const { return fLiveTest; }
    void SetLiveTest(bool aValue);
    TLibraryViewStyle LibraryViewStyle() const { return fLibraryViewStyle; }
    void SetLibraryViewStyle(TLibraryViewStyle aValue);
    TRepository* Repository() const { return fRepository; }

    qint32 fAnimationFilterIndex = 0;
    QString fAnimationInitialDir;
    qint32 fSoundFilterIndex = 0;
    QString fSoundInitialDir;

    // Persistence.
    bool SaveToFile();
    bool SaveAsToFile(const QString& aFileName);
    bool CloseQuery();
    void InitUserInterface();

    void ResetModified();
    void UpdateStatusBar();
    void EnsureSystemVariables();
    void CollectAnalyticInformation();
    // The next tree node after aStart, over the project and the shared library, whose text contains aText.
    TBaseNode* IncrementalSearch(const QString& aText, TBaseNode* aStart);

    void Modified() override;
    QString GetDefaultName() const override;
    TBaseRepository* GetRepository() const override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    bool CheckJSON(const TJSONValue& aJSON) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    void BecomeCurrentAndAttach();
    void ReportSaveToAnalytics();
    // Writes the project as the whole new content of aFileName and keeps that
    // file; aNewFile: a file other than the project's own (save as).
    bool WriteFile(const QString& aFileName, bool aNewFile);

    std::unique_ptr<QFile> fFileStream; // Owned; locked exclusively while open.
    vesk::platform::TFileStamp fFileStamp; // fFileStream as loaded or last saved
    bool fLoaded = false;
    bool fModified = false;
    bool fLiveTest = false;
    bool fVersionRefused = false;
    bool fReadOnly = false;
    bool fReadOnlyNoted = false;
    TLeftOutItems fLeftOut;
    TUnresolvedLinks fUnresolved;
    QString fFileName;
    TRepository* fRepository = nullptr; // Owned.
    TLibraryViewStyle fLibraryViewStyle = lvsLargeIcons;
};

// The current project; nil before the first and after the last one.
TVeskIoTProject* GetProject();

void RegisterProjectClasses();
