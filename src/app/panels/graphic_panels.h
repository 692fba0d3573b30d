/*
 * Declares two frames that edit one graphic at a time, a text or an animation. Both follow the
 * same cycle: OpenResource binds the child controls, private callbacks react to edits, and
 * CloseResource releases the bindings; the destructors close as well. The frames point to the
 * graphic without owning it, so it has to outlive the time it is open.
 */
#pragma once
// The property panels of a single selected text or animation graphic.
#include "app/panels/panel_frame.h"
#include "design/animation_list_view.h"

class QAction;
class QLabel;
class QImage;
class QSplitter;
class QToolBar;
class TCard;
class TCardPanel;
class TComboBox;
class TDataAssignmentFrame;
class TDatasetFrame;
class TNumberBox;
class TResourceGraphicAnimation;
class TResourceGraphicText;
class TResourceSelectorFrame;
class TVeskListView;

class TGraphicTextSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TGraphicTextSettingsFrame(QWidget* aOwner);
    ~TGraphicTextSettingsFrame() override;

    // Opening is what fills the controls; after construction they exist but are bound to nothing.
    void OpenResource(TResourceGraphicText* aResourceGraphicText);
    void CloseResource();
    // Null while no graphic is open.
    TResourceGraphicText* Resource() const { return fResourceGraphicText; }

    // The child widgets are created in the constructor and deleted by Qt as children of the frame
    // or of a panel in it, so callers must not delete them.
    TResourceSelectorFrame* ResourceSelectorTextColor;
    TResourceSelectorFrame* ResourceSelectorBackgroundColor;
    TResourceSelectorFrame* ResourceSelectorFont;
    QLabel* LabelAssignmentMode;
    TComboBox* ComboBoxAssignmentMode;
    TCardPanel* CardPanelAssignmentMode;
    TCard* CardLocalDataset;
    TCard* CardDataAssignment;
    TDatasetFrame* LocalDatasetFrame;
    TDataAssignmentFrame* DataAssignmentFrame;

private:
    // A null sender asks for a refresh without a particular control as its cause.
    void Changed(QObject* aSender);
    void UpdateControls();
    void OpenLocalDataset();

    TResourceGraphicText* fResourceGraphicText = nullptr;
};

class TGraphicAnimationSettingsFrame : public TPanelFrame
{
    Q_OBJECT

public:
    explicit TGraphicAnimationSettingsFrame(QWidget* aOwner);
    ~TGraphicAnimationSettingsFrame() override;

    void OpenResource(TResourceGraphicAnimation* aResourceGraphicAnimation);
    void CloseResource();
    // Expects one of the frame's own actions; null runs nothing and just brings the test buttons'
    // check marks up to date.
    void ActionExecute(QObject* aSender);
    TResourceGraphicAnimation* Resource() const { return fResourceGraphicAnimation; }
    // The bitmap now in the preview, or null when it is empty. Do not keep the pointer past
    // CloseResource.
    const QImage* LastImageBitmap() const { return fLastImageBitmap; }

    QWidget* PanelTop;
    TResourceSelectorFrame* ResourceSelectorBackgroundColor;
    QLabel* LabelAnimationStyle;
    TComboBox* ComboBoxAnimationStyle;
    QLabel* LabelAssignmentMode;
    TComboBox* ComboBoxAssignmentMode;
    TCardPanel* CardPanelAnimationStyle;
    TCard* CardAnimationStyleStaticImage;
    TCard* CardAnimationStyleSimpleAnimation;
    TCard* CardAnimationStyleRegularSymetric;
    TCard* CardAnimationStyleRegularAsymetric;
    TCard* CardAnimationStyleRegularCircle;
    TCard* CardAnimationStyleRegularSpinning;
    TComboBox* ComboBoxSimpleAnimationMode;
    TNumberBox* NumberBoxSimpleAnimationTime;
    TNumberBox* NumberBoxSimpleAnimationExtraBreakMaxTime;
    TNumberBox* NumberBoxSimpleAnimationExtraBreakMinTime;
    TNumberBox* NumberBoxRegularSpinningMinInterval;
    TNumberBox* NumberBoxRegularSpinningMaxInterval;
    TDataAssignmentFrame* DataAssignmentFrame;
    TDatasetFrame* LocalDatasetFrame;
    QWidget* PanelImages;
    QToolBar* ToolBarImages;
    TVeskListView* ListViewImages;
    QSplitter* Splitter;
    QWidget* PanelImagePreview;
    QLabel* ImagePreview;
    QAction* ActionDefaultAdd;
    QAction* ActionDefaultEdit;
    QAction* ActionDefaultRemove;
    QAction* ActionDefaultMoveUp;
    QAction* ActionDefaultMoveDown;
    QAction* ActionCustomReloadAll;
    QAction* ActionRegularSpinningTestModeSlow;
    QAction* ActionRegularSpinningTestModeFast;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Changed(QObject* aSender);
    void UpdateControls();
    void OpenLocalDataset();

    const QImage* fLastImageBitmap = nullptr; // Not owned: the image's own bitmap.
    // Kept across graphics and handed back when the frame is destroyed.
    TAnimationColumnSettings fListViewImagesColumnSettings;
    TResourceGraphicAnimation* fResourceGraphicAnimation = nullptr;
    // Null when the owners include no TBaseForm. The destructor still writes to it, so the form
    // must be alive then.
    class TBaseForm* fForm = nullptr; // Not owned: the window the width is kept in.
    // True from the moment a rebuild of the style list is queued until the timer call starts.
    bool fStyleRefreshPending = false;
    // True just while that rebuild runs, so its own change events do not queue another.
    bool fRefreshingStyles = false;
};
