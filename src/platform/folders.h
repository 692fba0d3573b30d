#pragma once
#include <QString>

// Where the program keeps its files. VESK_HOME, when set, moves all of them
// below one directory (tests rely on this).
namespace vesk::platform {

// Value of VESK_HOME, empty when unset.
QString VeskHome();

// Folder of the per-user registry file: $VESK_HOME/config or $XDG_CONFIG_HOME/vesk.
QString RegistryFolder();

// The user's private temporary root: $VESK_HOME/tmp or $XDG_CACHE_HOME/vesk/tmp.
// Created with mode 0700 and checked to be a real directory owned by the user;
// empty (and aError set) when that cannot be ensured.
QString PrivateTempRoot(QString* aError = nullptr);

// Folder for per-user lock files (single-instance guard).
QString RuntimeFolder(QString* aError = nullptr);

// Per-user data folder: $VESK_HOME/data or $XDG_DATA_HOME/vesk.
QString UserDataFolder();
// Data folder shared by the program's runs on this machine; per user here,
// since nothing of the program runs with rights of its own.
QString MachineDataFolder();
// The user's documents folder: $VESK_HOME/documents or the desktop's documents folder.
QString DocumentsFolder();

// Creates aPath (and missing parents) and makes sure the last component is a
// directory (not a link) owned by the current user with no access for
// group or others. Returns false with a message in aError otherwise.
bool EnsurePrivateDirectory(const QString& aPath, QString* aError = nullptr);

// Full path of the running program file; SetProgramFilePath overrides it
// (tests use this to place language files and the like).
QString ProgramFilePath();
void SetProgramFilePath(const QString& aPath);
// File name of the program without folder and extension ("tessaro").
QString ProgramBaseName();

// Name of the user running the program (at most 260 characters), empty when unknown.
QString CurrentUserName();

// The owner and the group of a file, by the names the system knows (their
// numbers where it has none), and whether they keep their rights (by the
// file's mode) when a file the user running the program makes takes its
// place: the owner keeps the file only when it is the user himself or he
// may give files away (root), the group when he belongs to it or the folder
// gives its new files that group; an owner or a group the new file does not
// have keeps what the others (or the new group) may do, which may be all it
// could do before.
struct TFileOwners
{
    QString User;
    QString Group;
    bool UserKept = false;
    bool GroupKept = false;
};
// False when aPath (a link followed) cannot be looked at.
bool FileOwners(const QString& aPath, TFileOwners& aOwners);

} // namespace vesk::platform
