#include "design/design_classes.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "model/class_registry.h"

void RegisterDesignClasses()
{
    RegisterItemClass<TResourceGraphic>();
    RegisterItemClass<TResourceGraphicBase>();
    RegisterItemClass<TResourcePage>();
}
