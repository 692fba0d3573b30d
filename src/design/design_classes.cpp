#include "design/design_classes.h"
#include "design/graphics_processor.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_base.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "design/resource_animation_image.h"
#include "design/resource_file_item.h"
#include "design/resource_graphic_animation.h"
#include "design/resource_sound.h"
#include "model/class_registry.h"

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
    RegisterItemClass<TResourceFileItem>();
    RegisterItemClass<TResourceDocu>();
    RegisterItemClass<TResourceSound>();
    RegisterManualFactory(&TResourceSound::staticMetaObject, []() -> TItem* { return TResourceSound::CreateManual(); });
    RegisterItemClass<TResourceAnimationImage>();
    RegisterItemClass<TResourceAnimationImageList>();
    RegisterItemClass<TResourceGraphicAnimation>();
    RegisterManualFactory(&TResourceGraphicAnimation::staticMetaObject,
                          []() -> TItem* { return TResourceGraphicAnimation::CreateManual(); });
}
