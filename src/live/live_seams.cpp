/*
 * Builds the seam list from class names held as text, which the compiler cannot check after a
 * rename.
 */
#include "live/live_seams.h"

#include "model/model_seams.h"

vesk::platform::TSeamList LiveSeams()
{
    return EditorClassSeams({ "TResourceMQTTBroker", "TResourceMQTTVariable", "TResourceSystemVariable" },
                            QStringLiteral("editor registration"));
}
