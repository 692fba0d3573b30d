/*
 * Registers the persistent classes of the model, live and design parts, in that order.
 */
#include "framework/item_classes.h"
#include "design/design_classes.h"
#include "live/live_classes.h"
#include "model/model_classes.h"

void RegisterAllItemClasses()
{
    RegisterModelClasses();
    RegisterLiveClasses();
    RegisterDesignClasses();
}
