/*
 * Declares two frames whose widgets live as long as the frame, while the resource shown in them
 * comes and goes. OpenResource binds the controls to an object and CloseResource releases them; in
 * between, change events arrive in the private Changed methods. The function panel works on two
 * levels, a list and the function selected in it, and the inner one is replaced with each
 * selection.
 */
#pragma once
// The property panels of a selected key: its function list with the
// settings of the function chosen in the list, and its LED.
#include "app/panels/panel_frame.h"
#include "framework/drag_object.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QToolBar;
class TCard;
class TCardPanel;
class TComboBox;
class TMQTTTopicSelectorFrame;
class TNodeDisplayFrame;
class TNodeSelectorFrame;
class TNumberBox;
class TResourceButton;
class TResourceButtonList;
class TResourceLED;
class TVeskListView;
class TveskLEDColorComboBox;

// The open function depends on the open list: closing the list closes the function as well, while
// closing the function leaves the list bound.
class TButtonSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TButtonSettingsFrame(QWidget* aOwner);
    ~TButtonSettingsFrame() override;

    void OpenResource(TResourceButtonList* aResourceButtonList);
    void CloseResource();
    // Called for the selected row by the frame itself, on opening a list and on each change in it.
    void OpenResourceButton(TResourceButton* aResourceButton);
    void CloseResourceButton();
    // Handed to the embedded selector frames; their own actions do the work.
    void ActionExecute(QObject* aSender);
    TResourceButtonList* ResourceButtonList() const { return fResourceButtonList; }
    TResourceButton* ActiveResourceButton() const { return fActiveResourceButton; }

    QWidget* PanelListView;
    QToolBar* ToolBarButtons;
    QAction* ActionDefaultAdd;
    QAction* ActionDefaultRemove;
    QAction* ActionDefaultMoveUp;
    QAction* ActionDefaultMoveDown;
    TVeskListView* ListViewButtons;
    QWidget* PanelButtonSettings;
    QWidget* PanelFunctionMode;
    TComboBox* ComboBoxFunctionMode;
    // The active card is chosen by the ordinal of the function's mode, so the cards must keep the
    // order of the enum.
    TCardPanel* CardPanelFunctionMode;
    TCard* CardDirectMQTTCommand;
    TCard* CardNavigation;
    TCard* CardPlaySound;
    TCard* CardStopSound;
    TCard* CardVariable;
    TNodeSelectorFrame* NodeSelectorReferenceDirectMQTTCommandBroker;
    TMQTTTopicSelectorFrame* MQTTTopicSelectorFrameDirectMQTTCommandTopic;
    QPlainTextEdit* MemoDirectMQTTCommandPayload;
    TComboBox* ComboBoxNavigationMode;
    QWidget* PanelNavigationCustomPage;
    TComboBox* ComboBoxNavigationCustomPage;
    TNodeDisplayFrame* NodeDisplaySound;
    TNumberBox* NumberBoxPlaySoundVolume;
    TNumberBox* NumberBoxPlaySoundRepeats;
    QLabel* LabelPlaySoundDelay;
    TNumberBox* NumberBoxPlaySoundDelay;
    TNodeDisplayFrame* NodeDisplayVariable;
    TComboBox* ComboBoxVariableMode;
    QWidget* PanelVariableCustomValue;
    QLineEdit* EditVariableCustomValue;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Changed(QObject* aSender);
    void UpdateControls();

    // Both are null while nothing is open, and the closing methods use that to return early.
    TResourceButtonList* fResourceButtonList = nullptr;
    TResourceButton* fActiveResourceButton = nullptr;
};

// Also a drag and drop target: the whole area of the frame stands for the LED's variable.
class TLEDSettingsFrame : public TPanelFrame, public TDragDropFrame
{
    Q_OBJECT

public:
    explicit TLEDSettingsFrame(QWidget* aOwner);
    ~TLEDSettingsFrame() override;

    void OpenResource(TResourceLED* aResourceLED);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    // The LED variable's edit box for the frame or any control in it, else nil.
    QWidget* FindDragDropControl(QWidget* aControl) override;
    TResourceLED* Resource() const { return fResourceLED; }

    QWidget* PanelLEDSettings;
    TNodeDisplayFrame* NodeDisplayLEDVariable;
    TCardPanel* CardPanel;
    // Shown while the LED has a variable; the other card, with the fixed colour, while it has
    // none.
    TCard* CardLEDVariableUsed;
    TCard* CardLEDVariableUnused;
    TveskLEDColorComboBox* ComboBoxLEDStaticColor;

private:
    void Changed(QObject* aSender);

    TResourceLED* fResourceLED = nullptr;
};
