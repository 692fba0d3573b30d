#pragma once
#include <QString>

// Guard against a second running instance of the program: a per-user lock
// file held with flock. The kernel drops the lock when the process ends, so a
// crashed run never blocks the next start.
namespace vesk::platform {

class TSingleInstanceGuard
{
public:
    enum TResult { irAcquired, irHeldElsewhere, irFailed };

    TSingleInstanceGuard() = default;
    ~TSingleInstanceGuard();
    TSingleInstanceGuard(const TSingleInstanceGuard&) = delete;
    TSingleInstanceGuard& operator=(const TSingleInstanceGuard&) = delete;

    // Takes the lock named aName ("Global\veskTessaro"); irFailed when the lock
    // file cannot be made (then the caller runs without a guard).
    TResult Acquire(const QString& aName);
    void Release();
    bool IsHeld() const { return fHandle >= 0; }

    // Path of the lock file that stands for aName.
    static QString LockFileName(const QString& aName);

private:
    int fHandle = -1;
};

} // namespace vesk::platform
