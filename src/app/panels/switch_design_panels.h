#pragma once
// The column of property panels of the switch layout window: which panels a
// page list gets, which of them show for the selection, what they are opened
// on, and which expand by themselves (a panel the user opened or closed by
// hand keeps that choice).
#include "app/switch_design_form.h"
#include "framework/ui_manager.h"

#include <QObject>

class QWidget;
class TButtonSettingsFrame;
class TCategoryPanel;
class TCategoryPanelGroup;
class TDesignLibraryPageSettingsFrame;
class TDesignLibrarySettingsFrame;
class TGraphicAnimationSettingsFrame;
class TGraphicTextSettingsFrame;
class TLEDSettingsFrame;
class TSwitchDesignCommonSettingsFrame;
class TSwitchDesignPageSettingsFrame;
class TSwitchDesignSymbolSettingsFrame;
class TSymbolLibrarySettingsFrame;

// The panel captions of the keys and of their LEDs; empty for bpNone.
QString ButtonPanelCaption(TButtonPosition aButtonPosition);
QString LEDPanelCaption(TButtonPosition aButtonPosition);

class TSwitchDesignPanels
{
public:
    // Makes the panel group in aHost and the panels the form's page list has.
    TSwitchDesignPanels(TSwitchDesignMDIForm* aForm, QWidget* aHost);
    // Closes every frame (common, page, icon, design library, design library
    // page, icon library, text, animation, key, LED) and frees the panels,
    // while the window is still whole.
    ~TSwitchDesignPanels();
    TSwitchDesignPanels(const TSwitchDesignPanels&) = delete;
    TSwitchDesignPanels& operator=(const TSwitchDesignPanels&) = delete;

    // After creation: the layout's and the libraries' own panels are opened.
    void OpenResources();
    // The window's refresh: with the page panel's frame as sender the page
    // settings changed (cfPageSettings joins aChangeFlags); then, when any
    // flag is set, the panels follow the active page and the selection.
    void Changed(QObject* aSender, TChangeFlags& aChangeFlags);
    // The same for a window that finds cfPageSettings itself (its page
    // settings frame being PageSettingsFrame()).
    void UpdatePanels(TChangeFlags aChangeFlags) { Changed(nullptr, aChangeFlags); }
    // The frame of the page panel (nil without one): its change event is the page settings'.
    QObject* PageSettingsFrame() const;
    // The panels are hidden during the live test.
    void LiveTestChanged();

    TCategoryPanelGroup* CategoryPanelGroup() const { return fGroup; }
    // Nil where the page list's class has no such panel or its frame failed.
    TCategoryPanel* fSymbolLibrarySettingsCategoryPanel = nullptr;
    TCategoryPanel* fDesignLibrarySettingsCategoryPanel = nullptr;
    TCategoryPanel* fDesignLibraryPageSettingsCategoryPanel = nullptr;
    TCategoryPanel* fSwitchDesignCommonSettingsCategoryPanel = nullptr;
    TCategoryPanel* fSwitchDesignPageSettingsCategoryPanel = nullptr;
    TCategoryPanel* fSwitchDesignSymbolSettingsCategoryPanel = nullptr;
    TCategoryPanel* fButtonSettingsCategoryPanel = nullptr;
    TCategoryPanel* fLEDSettingsCategoryPanel = nullptr;
    TCategoryPanel* fGraphicTextSettingsCategoryPanel = nullptr;
    TCategoryPanel* fGraphicAnimationSettingsCategoryPanel = nullptr;

    // The frame of a panel as its class; nil without the panel.
    template<class T> static T* Frame(TCategoryPanel* aPanel)
    {
        return qobject_cast<T*>(TUIManager::GetCategoryPanelChildFrame(aPanel));
    }
    // The panels in the order they were made.
    QList<TCategoryPanel*> Panels() const;
    // True when the page counts as empty: no active page, or the only page
    // of the list holding no graphic.
    bool PageIsEmpty() const;

private:
    void CreateCategoryPanels();
    void AutoExpandCategoryPanel(TCategoryPanel* aCategoryPanel, bool aExpand);
    void CategoryPanelCollapse(TCategoryPanel* aCategoryPanel);
    void CategoryPanelExpand(TCategoryPanel* aCategoryPanel);
    template<class T> TCategoryPanel* Create(int aState);

    TSwitchDesignMDIForm* fForm; // Not owned: the window.
    QWidget* fHost;              // Not owned: the window's panel column.
    TCategoryPanelGroup* fGroup = nullptr;
    int fCategoryPanelLockCounter = 0;
};
