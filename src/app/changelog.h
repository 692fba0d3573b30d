#pragma once
// The change log window: the program's versions with dates and changes. It
// opens by itself once after an update and on demand from the help menu.
#include "framework/base_form.h"

class QCheckBox;
class QPushButton;
class TListView;

class TChangelogForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    explicit TChangelogForm(QWidget* aParent = nullptr);
    ~TChangelogForm() override;

    // Clears the list and adds the version and entry rows.
    void FillList();

    TListView* ListView() const { return fListView; }
    QCheckBox* CheckBoxShowOnUpdate() const { return fCheckBoxShowOnUpdate; }
    QPushButton* ButtonClose() const { return fButtonClose; }

private:
    TListView* fListView;
    QCheckBox* fCheckBoxShowOnUpdate;
    QPushButton* fButtonClose;
};

// Shows the change log when forced, or when the running version differs
// from the one stored at the previous start and the user wants it. Always
// records the running version (nothing at all when the exit code is not 0).
// Returns whether the window was shown.
bool ShowChangelog(bool aForce);
// How the window is shown (modal by default); tests close it at once.
void SetChangelogRunner(std::function<void(TChangelogForm&)> aRunner);
