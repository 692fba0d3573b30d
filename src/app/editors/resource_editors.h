#pragma once
// The small editor dialogs of system variables, sounds and documentation
// items. Every control is bound to its property, so each edit is immediate
// and undoable.
#include "framework/edit_form.h"

class QAction;
class QIcon;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TComboBox;
class TListBox;
class TResourceDocu;
class TResourceSound;
class TResourceSystemVariable;

// The common frame: content panel, buttons "Verwerfen"/"&Schließen" and help.
class TSmallEditorForm : public TEditForm
{
    Q_OBJECT

public:
    TSmallEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);

    QWidget* Content() const { return fContent; }
    QPushButton* ButtonDiscard() const { return fButtonDiscard; }
    QPushButton* ButtonClose() const { return fButtonClose; }
    QAction* ActionHelp() const { return fActionHelp; }

protected:
    // aStretch: a stretch below the content's controls.
    void Finish(int aHelpContext, bool aCanCancel, bool aStretch = true);
    void resizeEvent(QResizeEvent* aEvent) override;

    QWidget* fContent;
    QWidget* fButtons;
    QPushButton* fButtonDiscard;
    QPushButton* fButtonClose;
    QPushButton* fButtonHelp;
    QAction* fActionHelp;
};

class TSystemVariableEditorForm : public TSmallEditorForm
{
    Q_OBJECT

public:
    Q_INVOKABLE TSystemVariableEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TSystemVariableEditorForm() override;

    void Changed(QObject* aSender);
    void DblClicked(QObject* aSender);

    QLineEdit* EditEditName;
    QLineEdit* EditDescription;
    QCheckBox* CheckBoxWatch;
    TListBox* ListBoxFormat;
};

class TSoundEditorForm : public TSmallEditorForm
{
    Q_OBJECT

public:
    Q_INVOKABLE TSoundEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TSoundEditorForm() override;

    void Changed(QObject* aSender);
    TResourceSound* Sound() const;

    QLineEdit* EditEditName;
    QWidget* PanelType;
    TComboBox* ComboBoxType;
    QLineEdit* EditFileName;
    QLabel* LabelSoundInfo;
    QAction* ActionCustomFileOpen;
    QAction* ActionCustomFileReload;
    QAction* ActionCustomAudioPlay;
    QAction* ActionCustomAudioStop;

private:
    void ActionExecute(QAction* aSender);
};

class TDocuEditorForm : public TSmallEditorForm
{
    Q_OBJECT

public:
    Q_INVOKABLE TDocuEditorForm(TResourceItem* aResourceItem, bool aCanCancel, int aDefaultResourceType);
    ~TDocuEditorForm() override;

    QLineEdit* EditEditName;
    QPlainTextEdit* MemoDescription;
};

// A picture of the program by name ("055_SelectItemReload"): the packed
// image when there is one, else the main window's drawn picture of that name,
// else a drawing of its own ("074_ListItemApplyToOne", "075_ListItemApplyToAll",
// "078_ListItemRemoveAll", "ListItemMoveUp"/"ListItemMoveDown", the icon title
// positions "SymbolInfoNone"/"Auto"/"Top"/"Bottom"); never empty.
QIcon EditorPicture(const QString& aName);

// Installs the editors above as their items' editor classes and the removal
// confirmation as the model's service.
void RegisterEditorForms();
