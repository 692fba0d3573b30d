#include "design/design_classes.h"
#include "design/graphics_processor.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_base.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "model/class_registry.h"
#include "model/project_nodes.h"

void RegisterDesignClasses()
{
    RegisterItemClass<TResourceGraphic>();
    RegisterItemClass<TResourceGraphicBase>();
    RegisterItemClass<TResourceGraphicText>();
    RegisterItemClass<TResourcePage>();
    RegisterItemClass<TResourcePageList>();
    RegisterItemClass<TResourceDataset>();
    RegisterItemClass<TResourceDatasetList>();
    RegisterItemClass<TGraphicsProcessor>();
    RegisterItemClass<TGraphicsProcessorList>();
    TReferenceNode::SetDetachedResourceHandler(&TResourcePageList::ResourceDetached);
}
