/*
 * Compares texts by character code without case or locale, after settling empty ones: "" against
 * "b" gives 1, two empty texts give 0.
 */
#include "platform/text_compare.h"

namespace vesk::platform {

int CompareTextEmptyLast(const QString& aA, const QString& aB)
{
    if (aA.isEmpty() || aB.isEmpty())
        return aA.isEmpty() == aB.isEmpty() ? 0 : (aA.isEmpty() ? 1 : -1);
    return QString::compare(aA, aB, Qt::CaseInsensitive);
}

} // namespace vesk::platform
