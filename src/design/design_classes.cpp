/*
 * Enters the item classes of pages, graphics, libraries, sounds and animations in the class
 * registry, and connects the model's reference nodes to the page list. It has to run before
 * anything looks these classes up, for instance while a project is loaded. A new persistent class
 * of this layer needs its line here.
 */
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
#include "design/design_library.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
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
    RegisterItemClass<TResourceLibraryPage>();
    RegisterItemClass<TResourceLibrary>();
    RegisterItemClass<TDesignLibraryPage>();
    RegisterItemClass<TDesignLibrary>();
    RegisterItemClass<TSymbolLibraryPage>();
    RegisterItemClass<TSymbolLibraryDesignSettings>();
    RegisterItemClass<TSymbolLibraryDesignSettingsList>();
    RegisterItemClass<TSymbolLibrary>();
    RegisterItemClass<TResourceGraphicSymbolLink>();
    RegisterItemClass<TResourceFileItem>();
    RegisterItemClass<TResourceDocu>();
    RegisterItemClass<TResourceSound>();
    // Besides its normal registration this class gets a factory that goes through its own
    // CreateManual, so an item made by class alone starts out like one made in code.
    RegisterManualFactory(&TResourceSound::staticMetaObject, []() -> TItem* { return TResourceSound::CreateManual(); });
    RegisterItemClass<TResourceAnimationImage>();
    RegisterItemClass<TResourceAnimationImageList>();
    RegisterItemClass<TResourceGraphicAnimation>();
    RegisterManualFactory(&TResourceGraphicAnimation::staticMetaObject,
                          []() -> TItem* { return TResourceGraphicAnimation::CreateManual(); });
    // The handler is passed as a function pointer, so the model can report a detached resource
    // without knowing the page list's class.
    TReferenceNode::SetDetachedResourceHandler(&TResourcePageList::ResourceDetached);
}
