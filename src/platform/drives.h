#pragma once
#include <QString>

// Stand-ins for drive queries. Paths here have no drive letters; a drive
// counts as unavailable when the file system a path lies on no longer answers
// (a network mount whose server is gone).
namespace vesk::platform {

// True when the nearest existing part of an absolute path cannot be reached
// because its file system fails (not connected, stale, I/O error).
bool IsPathFileSystemUnavailable(const QString& aPath);

// The network name of a path on a mapped drive; mapped drives do not exist
// here, so the path comes back unchanged.
inline QString GetUniversalFileName(const QString& aPath) { return aPath; }

} // namespace vesk::platform
