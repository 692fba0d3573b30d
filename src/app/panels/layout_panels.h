/*
 * Declares three frames derived from TPanelFrame that share one shape: widgets as public members,
 * an open call that takes a model object, a close call, and a Resource getter for the object in
 * hand. The pointer behind that getter starts as null in each frame, so asking before anything was
 * opened gives nullptr. The page and icon frames also keep a list of dataset frames and take
 * actions by sender; the common settings frame has neither. Reacting to changes and refreshing
 * controls is private to each frame.
 */
#pragma once
// The property panels of a switch layout: the layout's common settings, the
// active page, and a single placed icon.
#include "app/panels/panel_frame.h"
#include "app/panels/selector_frames.h"
#include "design/library_types.h"

// These types appear here only as pointers, so forward declarations are enough. Code that reaches
// into a widget or a model object must include the matching header itself.
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class TComboBox;
class TNodeSelectorFrame;
class TResourceGraphicSymbolLink;
class TSwitchDesign;
class TSwitchDesignPage;

class TSwitchDesignCommonSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TSwitchDesignCommonSettingsFrame(QWidget* aOwner);
    ~TSwitchDesignCommonSettingsFrame() override;

    void OpenResource(TSwitchDesign* aSwitchDesign);
    void CloseResource();
    TSwitchDesign* Resource() const { return fSwitchDesign; }

    // The widget pointers have no initialisers here, so they are not usable until the constructor
    // has set them.
    QLineEdit* EditEditName;
    TComboBox* ComboBoxSwitchColor;
    TComboBox* ComboBoxAssemblyMode;
    QGroupBox* GroupBoxDisplay;
    QLabel* LabelProximitySensorSensibility;
    QSlider* TrackBarProximitySensorSensibility;
    QLabel* LabelOperatingBrightness;
    QSlider* TrackBarOperatingBrightness;
    QLabel* LabelStandbyBrightness;
    QSlider* TrackBarStandbyBrightness;
    QLabel* LabelStandbyTime;
    QSlider* TrackBarStandbyTime;

private:
    void Changed(QObject* aSender);
    void UpdateLabels();

    TSwitchDesign* fSwitchDesign = nullptr;
};

class TSwitchDesignPageSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TSwitchDesignPageSettingsFrame(QWidget* aOwner);
    ~TSwitchDesignPageSettingsFrame() override;

    // Passes nullptr as the change event, so no listener is handed over with the page.
    void OpenResource(TSwitchDesignPage* aSwitchDesignPage) { OpenResourceEx(aSwitchDesignPage, nullptr); }
    // aOnChangeEvent hears (after the current event) that the page's layout
    // or background design changed, with this frame as sender.
    void OpenResourceEx(TSwitchDesignPage* aSwitchDesignPage, TNotifyEvent aOnChangeEvent);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    TSwitchDesignPage* Resource() const { return fSwitchDesignPage; }
    // Returns a reference to the frame's own member: it must not outlive the frame, and a caller
    // that needs the list to stay unchanged has to copy it.
    const TDatasetFrameArray& DatasetFrames() const { return fDatasetFrames; }

    QWidget* PanelTop;
    QLineEdit* EditPageEditName;
    TNodeSelectorFrame* NodeSelectorDesignLibrary;
    TComboBox* ComboBoxTileType;
    QLabel* LabelTileInfo;
    TComboBox* ComboBoxTileInfo;
    QWidget* PanelDatasets;
    QLabel* LabelDatasets;

private:
    void Changed(QObject* aSender);
    void UpdateControls();
    void NotifyOwner();

    TNotifyEvent fOnChangeEvent;
    TDatasetFrameArray fDatasetFrames;
    TSwitchDesignPage* fSwitchDesignPage = nullptr;
    bool fNotifyPending = false;
};

class TSwitchDesignSymbolSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TSwitchDesignSymbolSettingsFrame(QWidget* aOwner);
    ~TSwitchDesignSymbolSettingsFrame() override;

    void OpenResource(TResourceGraphicSymbolLink* aResourceGraphicSymbolLink);
    void CloseResource();
    void ActionExecute(QObject* aSender);
    TResourceGraphicSymbolLink* Resource() const { return fResourceGraphicSymbolLink; }
    const TDatasetFrameArray& DatasetFrames() const { return fDatasetFrames; }

    QWidget* PanelTop;
    TNodeSelectorFrame* NodeSelectorDesignLibrary;
    QLabel* LabelSymbolType;
    TComboBox* ComboBoxSymbolType;
    QLabel* LabelSymbolSubType;
    TComboBox* ComboBoxSymbolSubType;
    QLabel* LabelSymbolInfo;
    TComboBox* ComboBoxSymbolInfo;
    QWidget* PanelDatasets;
    QLabel* LabelDatasets;

private:
    void Changed(QObject* aSender);
    void UpdateControls();
    void UpdateSubTypes();

    TDatasetFrameArray fDatasetFrames;
    TResourceGraphicSymbolLink* fResourceGraphicSymbolLink = nullptr;
    // The type the subtype list was built for (its entries follow the type).
    int fSubTypesBoundFor = -1;
    bool fUpdatePending = false;
};
