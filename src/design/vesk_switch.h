#pragma once
// The simulated wall switch: housing, colour display with the owner's graphic
// items, four keys with LEDs and captions, a snap grid and frames around
// selected and hovered items; items are selected, moved and sized with the
// mouse. The control knows nothing of pages or items: it asks its owner
// through the event slots and reports every gesture back to it.
#include "design/base_control.h"
#include "design/design_types.h"
#include "design/snap_points.h"
#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <functional>
#include <memory>

class QKeyEvent;
class QPainter;

class TVeskSwitch : public TBaseControl
{
    Q_OBJECT

public:
    // Event slots (Obj is the owner's item object; nil ends an enumeration).
    using TDrawBackgroundEvent = std::function<void(TVeskSwitch* Sender, QPainter& Canvas, TZLayer ZLayer)>;
    using TDrawResourceEvent = std::function<void(TVeskSwitch* Sender, QPainter& Canvas, TZLayer ZLayer, int Index, QRect& Extent,
                                                  bool& Selected, bool& CanMove, bool& CanSizeX, bool& CanSizeY, void*& Obj)>;
    using TFindResourceEvent = std::function<void(TVeskSwitch* Sender, const QPoint& P, void*& Obj, QRect& Extent, bool& Selected,
                                                  bool& CanMove, bool& CanSizeX, bool& CanSizeY, bool& SnapToCenter)>;
    using TSelectResourceEvent = std::function<void(TVeskSwitch* Sender, void* Obj, Qt::KeyboardModifiers Shift)>;
    using TSizeMoveResourceEvent = std::function<void(TVeskSwitch* Sender, void* Obj, const QPoint& P, TMoveAction MoveAction,
                                                      TSizeMoveMode SizeMoveMode)>;
    using TGetSelectedButtonEvent = std::function<void(TVeskSwitch* Sender, TButtonPosition& ButtonPosition)>;
    using TGetHelpContextEvent = std::function<void(TVeskSwitch* Sender, int& HelpContext)>;
    using TButtonEvent = std::function<void(TVeskSwitch* Sender, TButtonPosition ButtonPosition)>;
    using TMouseEvent = std::function<void(TVeskSwitch* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TKeyEvent = std::function<void(TVeskSwitch* Sender, int Key, Qt::KeyboardModifiers Shift)>;
    using TNotifyEvent = std::function<void(TVeskSwitch* Sender)>;

    // Geometry in control coordinates.
    static constexpr QPoint cLCDOrigin{66, 63};
    static constexpr int cLCDWidth = 176;
    static constexpr int cLCDHeight = 184;

    explicit TVeskSwitch(QWidget* aParent = nullptr);
    ~TVeskSwitch() override;

    // After the stored properties are read: size of the housing, full render.
    void Loaded();

    // Drawing ---------------------------------------------------------------
    const QImage* Bitmap() const { return fBitmap.get(); }
    void BeginUpdate() { ++fLockCounter; }
    void EndUpdate();
    void Changed(TSwitchUpdateFlags aFlags);
    // LED colour off and no caption on every key, rendered once.
    void Init();

    TVeskLEDColor GetLEDColor(TButtonPosition aKey) const { return fLEDColors[aKey]; }
    void SetLEDColor(TButtonPosition aKey, TVeskLEDColor aColor);
    QString GetKEYCaption(TButtonPosition aKey) const { return fKEYCaptions[aKey]; }
    void SetKEYCaption(TButtonPosition aKey, const QString& aText);
    TColor GetKEYFontColor(TButtonPosition aKey) const { return fKEYFontColors[aKey]; }
    void SetKEYFontColor(TButtonPosition aKey, TColor aColor);
    bool ShowKEYCaptions() const { return fShowKEYCaptions; }
    void SetShowKEYCaptions(bool aValue);
    bool ShowSelections() const { return fShowSelections; }
    void SetShowSelections(bool aValue);
    TSwitchAssemblyMode AssemblyMode() const { return fAssemblyMode; }
    void SetAssemblyMode(TSwitchAssemblyMode aValue);
    TSwitchColor SwitchColor() const { return fSwitchColor; }
    void SetSwitchColor(TSwitchColor aValue);
    bool ShowGrid() const { return fShowGrid; }
    void SetShowGrid(bool aValue);
    TColor BackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(TColor aValue);
    const QRect& UsableDrawArea() const { return fUsableDrawArea; }
    void SetUsableDrawArea(const QRect& aValue);
    const QRect& ExtraFocusRect() const { return fExtraFocusRect; }
    void SetExtraFocusRect(const QRect& aValue);
    TButtonPosition ExtraFocusButton() const { return fExtraFocusButton; }
    void SetExtraFocusButton(TButtonPosition aValue);
    const TSnapPoints& DefaultSnapPoints() const { return fDefaultSnapPoints; }
    const TSnapPoints& ExtraSnapPoints() const { return fExtraSnapPoints; }
    void SetExtraSnapPoints(const TSnapPoints& aValue);
    bool SnapToGrid() const { return fSnapToGrid; }
    void SetSnapToGrid(bool aValue) { fSnapToGrid = aValue; }

    static TSwitchUpdateFlags ButtonPositionToUpdateFlags(TButtonPosition aKey);

    // Geometry --------------------------------------------------------------
    static QPoint ClientToLCD(const QPoint& aPoint) { return aPoint - cLCDOrigin; }
    static QRect FullDisplayRect() { return QRect(cLCDOrigin, QSize(cLCDWidth, cLCDHeight)); }
    static bool WithinLCD(const QPoint& aPoint) { return FullDisplayRect().contains(aPoint); }
    static QRect GetButtonRect(TButtonPosition aKey);
    static TButtonPosition ClientToButtonPosition(const QPoint& aPoint);
    // Top-left corner of the key's LED picture.
    static QPoint GetLEDPosition(TButtonPosition aKey);
    // The area a key's LED, caption and frame are drawn in.
    static QRect GetKeyDrawingArea(TButtonPosition aKey);
    // The handle rectangle of a mode on an extent (drawing and hit test).
    static QRect GetHandleRect(const QRect& aExtent, TSizeMoveMode aMode);
    // Which handle of an item a point is on.
    static TSizeMoveMode HitTest(const QPoint& aPoint, const QRect& aExtent, bool aCanMove, bool aCanSizeX, bool aCanSizeY);

    // Interaction -----------------------------------------------------------
    QPoint SnapPointToGridPoints(const QPoint& aPoint) const;
    // Ends a pending gesture; True when a starting extent is recorded and a mode
    // is set or aAbortOnlyIfSizeMove is False. aOriginalExtent takes the extent
    // and empties the record.
    bool AbortSizeMove(bool aAbortOnlyIfSizeMove, QRect* aOriginalExtent = nullptr);
    int GetDynamicHelpContext();
    TSizeMoveMode SizeMoveMode() const { return fSizeMoveMode; }
    void* HoverResource() const { return fHoverResource; }
    // Forgets the item under the mouse and its hover frame (the mouse left, or
    // the owner stopped offering items, as in live test).
    void ClearHover();
    void* SizeMoveResource() const { return fSizeMoveResource; }

    // Renders done so far (every Changed outside a lock that found both bitmaps).
    int RenderCount() const { return fRenderCount; }

    TDrawResourceEvent OnDrawResource;
    TDrawBackgroundEvent OnDrawBackground;
    TFindResourceEvent OnFindResource;
    TSelectResourceEvent OnSelectResource;
    TGetSelectedButtonEvent OnGetSelectedButton;
    TSizeMoveResourceEvent OnSizeMoveResource;
    TGetHelpContextEvent OnGetResourceHelpContext;
    TButtonEvent OnButtonDown;
    TButtonEvent OnButtonUp;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TKeyEvent OnKeyDown;
    // Ctrl-drag of an item: the owner starts the drag and drop (and aborts the gesture).
    TNotifyEvent OnStartDrag;

protected:
    void Paint(QPainter& aCanvas) override;
    bool event(QEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;
    void leaveEvent(QEvent* aEvent) override;

    void MouseDown(Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int X, int Y);
    void MouseMove(Qt::KeyboardModifiers aShift, int X, int Y);
    void MouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aShift, int X, int Y);

private:
    void BuildDefaultSnapPoints();
    void Render(TSwitchUpdateFlags aFlags);
    void RenderKeys(QPainter& aCanvas, TSwitchUpdateFlags aFlags, const QImage* aHousing);
    void RenderDisplay();
    void DrawLayer(QPainter& aCanvas, TZLayer aLayer);
    void DrawFrame(const QRect& aRect, bool aHover, bool aSelected, bool aCanSizeX, bool aCanSizeY);
    void DrawGrid();
    void SetModeCursor(TSizeMoveMode aMode);
    void PrepareGesture(void* aObj, const QPoint& aStart, const QPoint& aP, const QRect& aExtent, bool aSnapToCenter, TSizeMoveMode aMode);
    Qt::KeyboardModifiers HeldModifiers(Qt::KeyboardModifiers aFromEvent) const;
    // Ctrl+Tab and Ctrl+Shift+Tab: the focus moves on; True when the key was one of them.
    bool MovesFocusOn(QKeyEvent* aKey);

    std::unique_ptr<QImage> fBitmap;
    TSwitchUpdateFlags fUpdateFlags = 0;
    TButtonPosition fDownButton = bpNone;
    int fLockCounter = 0;
    std::unique_ptr<QImage> fLCDBitmap;
    bool fShowKEYCaptions = false;
    bool fShowSelections = false;
    bool fLeftMouseButtonDown = false;
    bool fButtonDown = false;
    std::array<TVeskLEDColor, 5> fLEDColors{};
    std::array<QString, 5> fKEYCaptions;
    std::array<TColor, 5> fKEYFontColors{};
    TSwitchAssemblyMode fAssemblyMode = samFrom145cm;
    TSwitchColor fSwitchColor = scWhite;
    bool fShowGrid = false;
    TSnapPoints fDefaultSnapPoints;
    TSnapPoints fExtraSnapPoints;
    bool fSnapToGrid = false;
    TColor fBackgroundColor = clNone;
    QRect fExtraFocusRect;
    TButtonPosition fExtraFocusButton = bpNone;
    void* fHoverResource = nullptr;    // Not owned.
    void* fSizeMoveResource = nullptr; // Not owned.
    QPoint fSizeMoveStartOrigin;
    QPoint fSizeMoveResourceOffset;
    TSizeMoveMode fSizeMoveMode = smmNone;
    QRect fSizeMoveOriginalExtent;
    QRect fUsableDrawArea{0, 0, cLCDWidth, cLCDHeight};
    int fRenderCount = 0;
    // Objects framed in the display render under way: an item drawn in both
    // layers (a group with bottom and top children) is framed once.
    QList<void*> fFramed;
};
