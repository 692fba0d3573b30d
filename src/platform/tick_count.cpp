/*
 * Supplies a millisecond tick from the steady clock or a replaceable source, with the arithmetic
 * to plan due times on it.
 */
#include "platform/tick_count.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace
{
std::mutex gSourceLock;
// Replaced whole under the lock; readers take a copy of the pointer.
std::shared_ptr<const std::function<quint32()>> gSource;
} // namespace

quint32 GetTickCount32()
{
    std::shared_ptr<const std::function<quint32()>> source;
    {
        // The lock covers just the pointer copy. The source runs outside it, so it may itself
        // replace the source without deadlock, and the copy keeps it alive meanwhile.
        std::lock_guard<std::mutex> lock(gSourceLock);
        source = gSource;
    }
    if (source)
        return (*source)();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickCountSource(std::function<quint32()> aSource)
{
    auto source = aSource ? std::make_shared<const std::function<quint32()>>(std::move(aSource)) : nullptr;
    std::lock_guard<std::mutex> lock(gSourceLock);
    gSource = std::move(source);
}

quint32 MinNonZero(quint32 aA, quint32 aB)
{
    if (aA != 0 && aB != 0)
        return aA < aB ? aA : aB;
    return aA != 0 ? aA : aB;
}

bool IsTickDue(quint32 aNow, quint32 aDue)
{
    // Unsigned subtraction survives the wrap: due 0xFFFFFFF0 and now 0x10 differ by 32, so the
    // tick is due. Due ticks must lie less than 2^31 ms (about 24.8 days) ahead.
    return aDue != 0 && static_cast<qint32>(aNow - aDue) >= 0;
}
