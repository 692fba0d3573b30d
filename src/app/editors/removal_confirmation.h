#pragma once
// Asks before an item that others still use is removed: lists where it is
// used, grouped by place, and says whether the links are replaced or dissolved.
#include "framework/edit_form.h"

class QLabel;
class QPushButton;
class TListView;
class TResourceItemCollection;

class TRemovalConfirmationForm : public TEditForm
{
    Q_OBJECT

public:
    TRemovalConfirmationForm(TResourceItemCollection* aCrossLinks, TResourceItem* aResourceItem,
                             TResourceItem* aReplacement);

    QLabel* LabelInfo;
    TListView* ListViewCrosslinks;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // The width the window's title bar needs to show the title whole.
    int TitleWidth() const;

private:
    void FillList();
    void FitToContents();

    TResourceItemCollection* fCrossLinks; // Not owned.
    TResourceItem* fReplacement;          // Not owned; nil: the links are dissolved.
};

// Installs the dialog as the model's removal confirmation.
void InstallRemovalConfirmation();
// How the dialog is run (modal by default); tests answer instead.
void SetRemovalDialogRunner(std::function<int(TRemovalConfirmationForm&)> aRunner);
