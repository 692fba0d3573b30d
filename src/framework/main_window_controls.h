#pragma once
// The main window's controls that the binding manager and the list bindings
// reach: the status bar panels, the library list with its label, the watch
// list and the project tree. The main window implements it and installs
// itself while it exists; tests install a stand-in. Without one there is no
// main window: the status text, the library view operations and the view
// kinds of the main window's lists do nothing.
#include <QString>

class QLabel;
class TListView;
class TTreeView;

class TMainWindowControls
{
public:
    virtual ~TMainWindowControls();

    // The status bar ("StatusBar"): its panel count and the panels' texts.
    virtual int StatusPanelCount() const = 0;
    virtual QString StatusPanelText(int aIndex) const = 0;
    virtual void SetStatusPanelText(int aIndex, const QString& aText) = 0;

    // Nil where the window has no such control (yet).
    virtual TListView* ListViewLibrary() const = 0; // the library list
    virtual QLabel* LabelLibrary() const = 0;       // "Alle %d Bibliothekseinträge sichtbar" above it
    virtual TListView* ListViewWatch() const = 0;   // the watch list of variables
    virtual TTreeView* TreeViewProjectTree() const = 0;
};

// The main window's controls; nil while there is no main window.
TMainWindowControls* GetMainWindowControls();
void SetMainWindowControls(TMainWindowControls* aControls);
