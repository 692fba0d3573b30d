/*
 * Gathers the registration functions of the separate live units behind one call, so a new unit's
 * classes need their own call added here.
 */
#include "live/live_classes.h"
#include "live/custom_variable.h"
#include "live/evaluation.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_capture.h"
#include "live/mqtt_variable.h"
#include "live/system_variable.h"

void RegisterLiveClasses()
{
    RegisterEvaluationClasses();
    RegisterCustomVariableClasses();
    RegisterMQTTVariableClasses();
    RegisterMQTTCaptureClasses();
    RegisterMQTTBrokerClasses();
    RegisterSystemVariableClasses();
}
