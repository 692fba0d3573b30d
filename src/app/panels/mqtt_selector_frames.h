#pragma once
// The MQTT selectors: a topic item (text, QoS, Retain and a search request),
// the captured messages of a broker or variable (filter, create a variable
// from a capture, remove all), and the modal "Topicsuche" that picks one
// captured topic.
#include "app/panels/panel_frame.h"
#include "framework/base_form.h"

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class TComboBox;
class TResourceItem;
class TResourceMQTTCapture;
class TResourceMQTTCaptureList;
class TResourceMQTTTopic;
class TSearchBox;
class TVeskListView;
class TveskTopicSearchBox;

class TMQTTTopicSelectorFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TMQTTTopicSelectorFrame(QWidget* aOwner);
    ~TMQTTTopicSelectorFrame() override;

    // aInvokeSearchEvent runs with this frame as sender when the user asks for a search.
    void OpenResource(TResourceMQTTTopic* aResource, const QString& aCaption, TNotifyEvent aInvokeSearchEvent);
    void CloseResource();
    void InvokeSearch();
    TResourceMQTTTopic* Resource() const { return fResource; }

    QLabel* LabelTopic;
    TveskTopicSearchBox* SearchBoxTopic;
    QWidget* PanelQoS;
    TComboBox* ComboBoxQoS;
    QWidget* PanelRetain;
    TComboBox* ComboBoxRetain;

private:
    TResourceMQTTTopic* fResource = nullptr;
    TNotifyEvent fInvokeSearchEvent;
};

class TMQTTCaptureSelectorFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TMQTTCaptureSelectorFrame(QWidget* aOwner);
    ~TMQTTCaptureSelectorFrame() override;

    void OpenResource(TResourceItem* aCaptureOwner, TResourceMQTTCaptureList* aMQTTCaptures);
    // aSelectCaptureEvent runs with this frame as sender on a double click in the list.
    void OpenResourceEx(TResourceItem* aCaptureOwner, TResourceMQTTCaptureList* aMQTTCaptures, TNotifyEvent aSelectCaptureEvent,
                        TUIControlFlags aUIControlFlags);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    // The capture selected in the list (nil: none).
    TResourceMQTTCapture* CurrentCapture() const;
    TResourceMQTTCapture* SelectedCapture() const { return fSelectedCapture; }
    TResourceMQTTCaptureList* Captures() const { return fMQTTCaptures; }

    QToolBar* ToolBar;
    QAction* ActionCapturesCreateVariable;
    QAction* ActionCapturesRemoveAll;
    TSearchBox* SearchBoxCapturesFilter;
    TVeskListView* ListViewCaptures;

private:
    void Changed(QObject* aSender);
    void ResetColumns(int aCount);

    TResourceItem* fCaptureOwner = nullptr;
    TResourceMQTTCaptureList* fMQTTCaptures = nullptr;
    TNotifyEvent fSelectCaptureEvent;
    TResourceMQTTCapture* fSelectedCapture = nullptr;
};

class TTopicSearchForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    // Opens the capture list; a given topic preselects the capture of exactly its name.
    TTopicSearchForm(TResourceMQTTCaptureList* aMQTTCaptureList, TResourceMQTTTopic* aTopicToSelect, QWidget* aParent = nullptr);
    ~TTopicSearchForm() override;

    // "&Übernehmen" or a double click: the selected capture (nil when none) and OK.
    void ButtonClick(QObject* aSender);
    TResourceMQTTCapture* SelectedCapture() const { return fSelectedCapture; }

    // Runs the window modally (exec, unless a runner is set: tests script it).
    int RunModal();
    static void SetModalRunner(std::function<int(TTopicSearchForm& aForm)> aRunner);

    TMQTTCaptureSelectorFrame* MQTTCaptureSelector;
    QPushButton* ButtonCancel;
    QPushButton* ButtonOK;

private:
    TResourceMQTTCaptureList* fMQTTCaptureList;
    TResourceMQTTCapture* fSelectedCapture = nullptr;
};
