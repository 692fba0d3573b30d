#pragma once
#include <QString>

namespace vesk::platform {

// Case-insensitive order in which empty texts come last.
int CompareTextEmptyLast(const QString& aA, const QString& aB);

} // namespace vesk::platform
