#pragma once
// The shared library: one store read from a ".vesklib" file at start-up and
// kept for the whole run, next to whichever project is open. Read-only unless
// started with "-GlobalRepositoryEditable"; then it can be saved back.
#include "model/repository.h"
#include <memory>

class QFile;

class TGlobalRepository : public TRepository
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TGlobalRepository(TItem* aOwner = nullptr);
    ~TGlobalRepository() override;

    // Reads the library from a file and keeps the file open (raises on failure).
    static TGlobalRepository* LoadFromFile(const QString& aFileName);
    // An empty library without a file, named after the program.
    static TGlobalRepository* CreateManual();

    QFile* FileStream() const { return fFileStream.get(); }
    const QString& FileName() const { return fFileName; }
    bool Compressed() const { return fCompressed; }
    bool VeskNetworkCopy() const { return fVeskNetworkCopy; }
    bool GetModified() const;
    void ResetModified();

    // True on success; callers call it while Modified.
    bool SaveToFile();
    bool CloseQuery();
    void InitUserInterface();
    void DoneUserInterface();

    bool GetEditable() const override;
    void Modified() override;

    // The folder the network copy goes to, a setting; off while empty.
    static QString NetworkCopyFolder();
    static void SetNetworkCopyFolder(const QString& aFolder);

private:
    void ReadCommandLineSwitches();
    bool NetworkCopy();

    std::unique_ptr<QFile> fFileStream; // Owned; locked while open.
    QString fFileName;
    bool fEditable = false;
    bool fCompressed = true;
    bool fVeskNetworkCopy = false;
    bool fModified = false;
};

// The loaded shared library; nil before start-up stage 4 and after it is freed.
TGlobalRepository* GetGlobalRepository();
// Start-up and program end place and clear it.
void SetGlobalRepository(TGlobalRepository* aRepository);
