#pragma once
// The files of an update made beside their places first and put in place
// together: an update installs whole files or leaves every installed file as
// it was, also when the disk fills or an archive turns out damaged half-way.
#include "platform/file_replacement.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

struct TPlacementError
{
    enum TKind {
        pkNone,
        pkWrite,   // the file system refused (code: the system's error number)
        pkDamaged, // the update's data are not what they claim
        pkRefused, // a name or place the rules do not allow
    };
    TKind kind = pkNone;
    int code = 0;
    QString file;   // the file it is about
    QString detail; // what happened, for the log
};

// What a new file must hold before it is placed.
struct TContentCheck
{
    qint64 size = -1;     // -1: as many bytes as were written
    qint32 checksum = -1; // -1: none given
    bool crc32 = true;    // the update server's checksum, else the byte sum
};

class TPlacementSet
{
public:
    TPlacementSet() = default;
    // New files that were not put in place go.
    ~TPlacementSet();
    TPlacementSet(const TPlacementSet&) = delete;
    TPlacementSet& operator=(const TPlacementSet&) = delete;

    // The new file for aFrom is made for aTo instead.
    void Redirect(const QString& aFrom, const QString& aTo);
    // Whether a new file was begun for aFrom (and so went to its redirection).
    bool RedirectUsed(const QString& aFrom) const;

    // A new, empty file beside aTarget (its folder made when missing); nullptr
    // with the error set when it cannot be made.
    vesk::platform::TFileReplacement* Begin(const QString& aTarget);
    // Checks the file last begun against aCheck (its size first: a short
    // file is damaged data, the disk's refusals came with the writes) and
    // closes it; it waits beside its target. Damaged data are blamed on
    // aSource, the file they came from, when given.
    bool Finish(const TContentCheck& aCheck, const QString& aSource = QString());
    // A copy of aSource, checked against aCheck (size -1: aSource's size).
    bool Copy(const QString& aSource, const QString& aTarget, TContentCheck aCheck = {});

    // Puts every new file in its place, in the order begun, once all are on
    // the disk. False when one fails; those before it stay placed (Placed()).
    bool CommitAll();
    void DiscardAll();

    int Count() const { return int(fFiles.size()); }
    int Placed() const { return fPlaced; }
    QStringList Targets() const;
    // Removes aSource, a file the new files were made from, unless one of
    // them took its name (a packed file that expands to its own name).
    void RemoveSource(const QString& aSource) const;
    const TPlacementError& Error() const { return fError; }
    // Keeps the first failure; always False.
    bool Fail(TPlacementError::TKind aKind, int aCode, const QString& aFile, const QString& aDetail);

private:
    bool SyncFileSystems(bool aReport);

    std::vector<std::unique_ptr<vesk::platform::TFileReplacement>> fFiles;
    // One open folder per file system of the new files, from before their
    // first byte: its sync reports every write-back failure since.
    std::map<unsigned long, int> fFileSystems;
    QMap<QString, QString> fRedirects;
    QStringList fRedirectsUsed;
    TPlacementError fError;
    int fPlaced = 0;
};
