#pragma once
// The project document: the one current project, the file it was read from
// and is written to (".veskiot" plain or ".veskiotc" compressed), its store,
// its modified state shown in the status bar, live test mode, the library
// view style, the folders of two import dialogs and the search over the tree.
#include "model/resource_item.h"
#include <QList>
#include <QUuid>
#include <memory>

class QFile;
class TBaseNode;
class TRepository;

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
    // failure (EAbort for a refused version or a file in use), leaving no
    // current project.
    static TVeskIoTProject* LoadFromFile(const QString& aFileName);
    // Whether a project file exists and can be opened now.
    static bool CanLoad(const QString& aFileName, bool aShowErrors);
    static bool IsCompressedFileName(const QString& aFileName);

    QFile* FileStream() const { return fFileStream.get(); }
    const QString& FileName() const { return fFileName; }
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

    std::unique_ptr<QFile> fFileStream; // Owned; locked exclusively while open.
    bool fLoaded = false;
    bool fModified = false;
    bool fLiveTest = false;
    bool fVersionRefused = false;
    QString fFileName;
    TRepository* fRepository = nullptr; // Owned.
    TLibraryViewStyle fLibraryViewStyle = lvsLargeIcons;
};

// The current project; nil before the first and after the last one.
TVeskIoTProject* GetProject();

void RegisterProjectClasses();
