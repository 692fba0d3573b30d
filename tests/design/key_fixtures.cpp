#include "key_fixtures.h"
#include "live/live_classes.h"
#include "model/model_classes.h"

namespace
{
// Layouts hold topics, variables and brokers: their classes are read by name too.
const bool gLowerLayersRegistered = (RegisterModelClasses(), RegisterLiveClasses(), true);
} // namespace
