#pragma once
// The document window of a page list (switch layout, design or icon
// library): the simulated switch showing the active page, the editing tool
// bars and the page list. A thin controller: changes go through the model's
// operations inside undo sections; refreshes come back through the bindings
// into Changed.
#include "framework/mdi_form.h"
#include "design/design_types.h"

#include <QHash>
#include <memory>

class QAction;
class QToolBar;
class TDesignLibrary;
class TDesignLibraryPage;
class TImageList;
class TResourceGraphic;
class TResourcePage;
class TResourcePageList;
class TSwitchDesign;
class TSwitchDesignPage;
class TSwitchDesignPanels;
class TSymbolLibrary;
class TVeskListBox;
class TVeskSwitch;

enum TChangeFlag : quint32 { cfItemSelection = 1, cfActivePage = 2, cfPageSettings = 4 };
using TChangeFlags = quint32;

class TSwitchDesignMDIForm : public TMDIForm
{
    Q_OBJECT

public:
    // Refuses anything but a page list.
    explicit TSwitchDesignMDIForm(TResourceItem* aResource, QWidget* aParent = nullptr);
    ~TSwitchDesignMDIForm() override;

    void Changed(QObject* aSender) override;
    void UpdateCaption() override;
    void LiveTestChanged() override;
    void UpdateMDIForm(TMDIUpdateFlags aFlags) override;

    // Runs the action when it is enabled (the shared execute handler).
    void ActionExecute(QAction* aAction);
    void UpdateActions();
    // Runs the action of that object name; False when there is none.
    bool ExecuteAction(const QString& aName);
    // The key handler of the switch and of the page list box; True when the key ran an action.
    bool FormKeyDown(QObject* aSender, int aKey, Qt::KeyboardModifiers aShift);

    TResourcePageList* PageList() const;
    TResourcePage* ActiveResourcePage() const;
    TSwitchDesignPage* ActiveSwitchDesignPage() const;
    TDesignLibraryPage* ActiveDesignLibraryPage() const;
    TSwitchDesign* SwitchDesign() const;
    TDesignLibrary* DesignLibrary() const;
    TSymbolLibrary* SymbolLibrary() const;

    QAction* Action(const QString& aName) const { return fActions.value(aName); }
    const QHash<QString, QAction*>& Actions() const { return fActions; }
    TVeskSwitch* VeskSwitch() const { return fVeskSwitch; }
    TVeskListBox* ListBoxPages() const { return fListBoxPages; }
    QToolBar* ToolBar(int aIndex) const { return fToolBars[aIndex]; }
    QWidget* PanelDesignEditor() const { return fPanelDesignEditor; }
    QWidget* PanelDesignerToolbars() const { return fPanelDesignerToolbars; }
    QWidget* PanelPages() const { return fPanelPages; }
    QWidget* PanelCategoryPanelGroup() const { return fPanelCategoryPanelGroup; }
    TImageList* ImageList(bool aDisabled) const { return aDisabled ? fImagesDisabled : fImagesEnabled; }

    // The property panels (app/panels/switch_design_panels.h).
    TSwitchDesignPanels* Panels() const { return fPanels.get(); }
    int CategoryPanelLockCounter() const { return fCategoryPanelLockCounter; }

    // The pending move or resize of the switch is undone (a drag starts from it).
    void CancelSizeMove();
    // Mouse and drag of the switch and the page list: handed to the main window.
    void FormStartDrag(QWidget* aSender);
    void FormMouseDown(QWidget* aSender, Qt::MouseButton aButton, const QPoint& aPoint);
    void FormMouseMove(QWidget* aSender, const QPoint& aPoint);
    void FormMouseUp(QWidget* aSender, Qt::MouseButton aButton);

    TChangeFlags ChangeFlags = 0;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TResourceGraphic* Group() const;
    bool Editing() const;
    QAction* MakeAction(const QString& aName, const QString& aCategory, const QString& aHint, const QString& aCaption,
                        int aPicture, bool aAutoCheck);
    void BuildActions();
    void ApplyPicture(QAction* aAction);
    void HookSwitch();
    void BindListBox();
    void BindSwitch(TResourcePage* aPage);
    void UpdateSwitchSettings();
    void UpdateLEDColors();
    void UpdatePageListItemHeight();
    void RunGraphicAction(QAction* aAction);
    void RemoveSelected(TResourcePage* aPage);
    void GetResourceState(TResourceGraphic* aItem, QRect& aExtent, bool& aSelected, bool& aCanMove, bool& aCanSizeX,
                          bool& aCanSizeY) const;
    void SizeMoveResource(void* aObj, const QPoint& aP, TMoveAction aMoveAction, TSizeMoveMode aMode);
    int HelpContextOfSwitch() const;

    int fChangeLock = 0;
    TResourcePage* fOldActiveResourcePage = nullptr;
    TResourceGraphic* fOldSelectedSingleItem = nullptr;
    quint32 fOldSelectedCount = 0;
    TButtonPosition fOldSelectedButton = bpNone;
    int fCategoryPanelLockCounter = 0;
    bool fSwitchBound = false;

    QWidget* fPanelDesignEditor = nullptr;
    QWidget* fPanelDesignerToolbars = nullptr;
    QWidget* fPanelPages = nullptr;
    QWidget* fPanelCategoryPanelGroup = nullptr;
    TVeskSwitch* fVeskSwitch = nullptr;
    TVeskListBox* fListBoxPages = nullptr;
    QToolBar* fToolBars[4] = {};
    TImageList* fImagesEnabled = nullptr;
    TImageList* fImagesDisabled = nullptr;
    QHash<QString, QAction*> fActions;
    std::unique_ptr<TSwitchDesignPanels> fPanels;
};

// Page lists open this window while installed.
void InstallSwitchDesignFormFactory();
void RemoveSwitchDesignFormFactory();
