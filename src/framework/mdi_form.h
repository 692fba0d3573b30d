#pragma once
// The base of the document windows bound to one resource item: each keeps
// its placement under the item's GUID and answers the model's requests.
#include "framework/base_form.h"
#include "model/document_window.h"
#include "model/vesk_types.h"

class TResourceItem;

class TMDIForm : public TBaseMDIForm, public TDocumentWindow
{
    Q_OBJECT

public:
    // Stores the resource, creates the window with the resource's GUID as
    // its registry section, adds it to the main window's document area.
    // Descendants call CreateMDIForm at the end of their constructor.
    explicit TMDIForm(TResourceItem* aResource, QWidget* aParent = nullptr);
    ~TMDIForm() override;

    void CreateMDIForm();

    // A change of the window's resource or of one of its controls.
    virtual void Changed(QObject* aSender) = 0;
    void UpdateCaption() override = 0;
    // The project's live test was switched.
    virtual void LiveTestChanged() = 0;
    void UpdateMDIForm(TMDIUpdateFlags aFlags) override = 0;
    void BringToFront() override;

    TResourceItem* Resource() const { return fResource; }

private:
    TResourceItem* fResource; // Not owned.
};

// Where document windows open (the main window's area) and who hears when
// one opens or closes (the main window's window-list actions).
struct TMDIHost
{
    std::function<void(QWidget* aForm)> AddDocument;
    std::function<void()> DocumentsChanged;
};
TMDIHost& MDIHost();
