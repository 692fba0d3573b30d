#pragma once
// The main window's commands: every action of its menus, tool bars and
// pop-up menus, their enabling rules and the one handler that carries them
// out.
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;
class TBaseNode;
class TMainForm;
class TResourceItem;

class TMainActions : public QObject
{
public:
    explicit TMainActions(TMainForm* aForm);
    ~TMainActions() override;

    // Creates the actions (into the window's action table) with captions,
    // shortcuts, hints and images; the design-off ones start disabled.
    void CreateActions();
    // The main menu, the tool bars and the pop-up menus.
    void CreateMenus();

    // Carries out the command of aSender; anything else does nothing.
    void ActionExecute(QObject* aSender);

    void UpdateActions();
    void UpdateProjectTreeActions();
    // The library pop-up menu's "Bearbeiten" / "Abspielen" for the entry the list selects.
    void UpdateLibraryMenu();
    // A double click on the library list: edit, else play.
    void LibraryDoubleClick();

    // The control the edit commands work on: the focused control of the
    // active window, else the main window's own.
    QWidget* FocusedControl() const;

    QMenu* PopupMenuProjectTree() const { return fPopupMenuProjectTree; }
    QMenu* PopupMenuLibrary() const { return fPopupMenuLibrary; }
    QMenu* PopupMenuWatch() const { return fPopupMenuWatch; }
    QMenu* PopupMenuEvents() const { return fPopupMenuEvents; }
    QMenu* PopupMenuProjectTreeAdd() const { return fPopupMenuProjectTreeAdd; }

private:
    QAction* Action(const char* aName) const;
    QAction* AddAction(const char* aName, const char* aCategory, const char* aCaption, const char* aShortcut,
                       const char* aHint, int aImageIndex, bool aDesignOff);

    // Project file commands.
    void ProjectNew();
    void ProjectOpen();
    void ProjectSaveAll();
    void ProjectSaveAs();
    // Edit commands.
    void EditCopyCut(bool aCut);
    void EditPaste();
    // The rest.
    void VideoRecording(bool aChecked);
    void ChangeLanguage(int aLanguage);
    void ShowHelpTopic(int aHelpContext);
    void OpenExternalHelpFile();
    void OpenStatisticsPage();
    void ProjectTreeAdd(QAction* aSender);
    void ProjectTreeAddFolder(TBaseNode* aNode);
    void LibraryEdit();
    void LibraryPlaySound();
    void WatchEditValue();
    void ShowLibraryMenu(QMenu* aMenu);

    TBaseNode* SelectedNode() const;
    TResourceItem* SelectedLibraryObject() const;

    TMainForm* fForm;
    QMenu* fPopupMenuProjectTree = nullptr;
    QMenu* fPopupMenuProjectTreeAdd = nullptr;
    QMenu* fPopupMenuLibrary = nullptr;
    QAction* fMenuItemLibraryLineEdit = nullptr;
    QMenu* fPopupMenuWatch = nullptr;
    QMenu* fPopupMenuEvents = nullptr;
};
