#pragma once
// The base of the modal editor dialogs that edit one resource item: apply or
// close buttons, and a help pane at the right that follows the focused control.
#include "framework/base_form.h"
#include "model/resource_item.h"
#include "model/vesk_types.h"
#include <QPointer>

class QAction;
class QPushButton;
class QSplitter;
class THtmlPane;

class TEditForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    // The editor an item names for itself is created through this signature
    // (aDefaultResourceType is a TDefaultResourceType).
    Q_INVOKABLE TEditForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TEditForm() override;

    // The common set-up a descendant's constructor calls once its controls
    // exist. The panels become the dialog's content and button rows.
    void InitEditForm(int aHelpContext, QAction* aHelpAction, QPushButton* aDiscardButton, QPushButton* aCloseButton,
                      QWidget* aPanelContent, QWidget* aPanelButtons, bool aCanCancel);
    void ShowHelpPane(bool aShow);
    bool HelpPaneVisible() const;
    // The focus moved to aControl (the main window reports every change).
    Q_INVOKABLE void ActiveControlChanged(QWidget* aControl);
    // The edited item's callback into the open dialog; empty here.
    virtual void EditCallback(TResourceItem* aSender, TEditCallbackType aCallbackType);
    // Every editor's resize handler calls it; empty here.
    virtual void DoResize() {}

    TResourceItem* ResourceItem() const { return fResourceItem; }
    TDefaultResourceType DefaultResourceType() const { return fDefaultResourceType; }
    int HelpContext() const { return fHelpContext; }
    int ActiveHelpContext() const { return fActiveHelpContext; }
    THtmlPane* HTMLPaneHelp() const { return fHTMLPaneHelp; }
    QWidget* PanelContent() const { return fPanelContent; }
    QWidget* PanelButtons() const { return fPanelButtons; }
    QPushButton* EscapeButton() const { return fEscapeButton; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    // The window's own close (its title bar's button, Alt+F4) is the way out
    // Escape takes, for every field at once: the discard button where the
    // dialog may be cancelled, else the close button, which keeps the dialog
    // open while a number box refuses its text.
    void closeEvent(QCloseEvent* aEvent) override;

private:
    QWidget* fPanelContent = nullptr;   // Not owned: a control of the dialog.
    QWidget* fPanelButtons = nullptr;   // Not owned.
    TResourceItem* fResourceItem;       // Not owned.
    TDefaultResourceType fDefaultResourceType;
    QSplitter* fSplitterHelp = nullptr; // Owned as child; made on first showing.
    THtmlPane* fHTMLPaneHelp = nullptr; // Owned as child; made on first showing.
    int fActiveHelpContext = 0;
    int fHelpContext = 0;
    QPushButton* fEscapeButton = nullptr;
    bool fDestroying = false;
};

// Installs the model's editor service: the item's editor class is created
// for it and shown modally; True unless it was discarded.
void InstallEditDialogService();
void RemoveEditDialogService();
// How the service shows a dialog (modal by default); tests answer instead.
void SetEditDialogRunner(std::function<int(TEditForm&)> aRunner);
