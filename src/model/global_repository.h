#pragma once
// The shared library: one store read from a ".vesklib" file at start-up and
// kept for the whole run, next to whichever project is open. Read-only unless
// started with "-GlobalRepositoryEditable"; then it can be saved back.
#include "model/left_out_items.h"
#include "model/repository.h"
#include "platform/locked_file.h"
#include <exception>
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
    // Why the library file could not be read because of aError, for the user.
    static QString LoadFailureText(const std::exception& aError);

    QFile* FileStream() const { return fFileStream.get(); }
    const QString& FileName() const { return fFileName; }
    bool Compressed() const { return fCompressed; }
    bool VeskNetworkCopy() const { return fVeskNetworkCopy; }
    bool GetModified() const;
    void ResetModified();
    // What the load left out of the file; told once the start-up has ended.
    const TLeftOutItems& LeftOutItems() const { return fLeftOut; }
    void ReportLeftOutItems();

    // True on success; callers call it while Modified. A library without a
    // file of its own asks where it goes.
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
    // Where a library without a file of its own goes, asked in a save
    // dialog; empty when the user cancels.
    QString AskFileName() const;
    bool NetworkCopy();

    std::unique_ptr<QFile> fFileStream; // Owned; locked while open.
    vesk::platform::TFileStamp fFileStamp; // fFileStream as loaded or last saved
    QString fFileName;
    bool fEditable = false;
    bool fCompressed = true;
    bool fVeskNetworkCopy = false;
    bool fModified = false;
    TLeftOutItems fLeftOut;
};

// The loaded shared library; nil before start-up stage 4 and after it is freed.
TGlobalRepository* GetGlobalRepository();
// Start-up and program end place and clear it.
void SetGlobalRepository(TGlobalRepository* aRepository);
