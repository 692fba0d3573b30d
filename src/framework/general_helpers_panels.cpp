// The helper that needs the category panels of the control library.
#include "framework/general_helpers.h"

#include "controls/category_panel.h"

void UpdateCategoryPanelGroupScrollBar(TCategoryPanelGroup* aGroup)
{
    if (!aGroup)
        return;
    int height = 0;
    for (int i = 0; i < aGroup->PanelCount(); ++i)
        if (const TCategoryPanel* panel = aGroup->Panels(i); !panel->isHidden())
            height += panel->PanelHeight();
    aGroup->SetVertScrollBarVisible(height > aGroup->ClientHeight());
}
