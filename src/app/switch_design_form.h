#pragma once
// The document window of a page list (switch layout, design or icon
// library): the simulated switch showing the active page, the editing tool
// bars and the page list. A thin controller: changes go through the model's
// operations inside undo sections; refreshes come back into Changed.
#include "framework/mdi_form.h"
#include "design/design_types.h"

#include <QHash>
#include <memory>

class QAction;
class QListWidget;
class QToolBar;
class TResourceGraphic;
class TResourcePage;
class TResourcePageList;
class TSwitchDesign;
class TSwitchDesignPage;
class TSwitchDesignPanels;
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

    // Runs the action of that name when it is enabled.
    void ActionExecute(QAction* aAction);
    void UpdateActions();

    TResourcePageList* PageList() const;
    TResourcePage* ActiveResourcePage() const;
    TSwitchDesignPage* ActiveSwitchDesignPage() const;
    TSwitchDesign* SwitchDesign() const;

    QAction* Action(const QString& aName) const { return fActions.value(aName); }
    const QHash<QString, QAction*>& Actions() const { return fActions; }
    TVeskSwitch* VeskSwitch() const { return fVeskSwitch; }
    QListWidget* ListBoxPages() const { return fListBoxPages; }
    QToolBar* ToolBar(int aIndex) const { return fToolBars[aIndex]; }
    // The property panels (app/panels/switch_design_panels.h).
    TSwitchDesignPanels* Panels() const { return fPanels.get(); }

    TChangeFlags ChangeFlags = 0;

private:
    TResourceGraphic* Group() const;
    bool Editing() const;
    QAction* MakeAction(const QString& aName, const QString& aCategory, const QString& aHint, const QString& aCaption,
                        int aPicture, bool aAutoCheck = false);
    void BuildActions();
    void BindSwitch();
    void FillPageList();
    void UpdatePageListItemHeight();
    void RunGraphicAction(QAction* aAction);

    int fChangeLock = 0;
    TResourcePage* fOldActiveResourcePage = nullptr;
    TResourceGraphic* fOldSelectedSingleItem = nullptr;
    quint32 fOldSelectedCount = 0;
    TButtonPosition fOldSelectedButton = bpNone;
    int fCategoryPanelLockCounter = 0;

    TVeskSwitch* fVeskSwitch = nullptr;
    QListWidget* fListBoxPages = nullptr;
    QToolBar* fToolBars[4] = {};
    QHash<QString, QAction*> fActions;
    std::unique_ptr<TSwitchDesignPanels> fPanels;
};

// Page lists open this window while installed.
void InstallSwitchDesignFormFactory();
void RemoveSwitchDesignFormFactory();
