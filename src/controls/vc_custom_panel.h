#pragma once
// A panel with a configurable border (outer frame, a band of BorderWidth,
// inner frame, each on chosen sides), a client area in a solid colour or a
// gradient, an optional grid and caption, optional transparency, and coupling
// to a frame controller. Widget coordinates are the control rectangle; the
// client area is what the border leaves inside.
#include "controls/vc_drawing.h"
#include "controls/vc_frame_controller.h"
#include "controls/vc_types.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Vc
{

class TVcCustomPanel;

// Draws the grabber of a control docked on a framed panel: its caption on a
// strip of the caption colour and a close glyph.
class TVcPanelDockManager
{
public:
    explicit TVcPanelDockManager(TVcCustomPanel* aPanel);

    int GrabberSize() const { return fGrabberSize; }
    const QFont& Font() const { return fFont; }
    // Makes room for the grabber in the rectangle of a docked control.
    void AdjustDockRect(QWidget* aControl, TRect& aRect) const;
    void PaintDockFrame(QPainter& aCanvas, QWidget* aControl, const TRect& aRect) const;
    // The close glyph box of a grabber drawn in aRect.
    TRect CloseBox(const TRect& aRect) const;

private:
    bool VerticalGrabber() const;

    TVcCustomPanel* fPanel; // Not owned.
    QFont fFont;
    QFont fCloseFont;
    int fGrabberSize = 14;
};

class TVcCustomPanel : public QWidget, public IVcCustomFramingNotification
{
    Q_OBJECT
    Q_PROPERTY(Vc::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Vc::TVerticalAlignment AlignmentVertical READ AlignmentVertical WRITE SetAlignmentVertical)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(quint32 BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(quint32 BorderHighlight READ BorderHighlight WRITE SetBorderHighlight)
    Q_PROPERTY(Vc::TFrameStyleEx BorderInner READ BorderInner WRITE SetBorderInner)
    Q_PROPERTY(Vc::TFrameStyleEx BorderOuter READ BorderOuter WRITE SetBorderOuter)
    Q_PROPERTY(quint32 BorderShadow READ BorderShadow WRITE SetBorderShadow)
    Q_PROPERTY(Vc::TSides BorderSides READ BorderSides WRITE SetBorderSides)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(quint32 Color READ Color WRITE SetColor)
    Q_PROPERTY(bool DockSite READ DockSite WRITE SetDockSite)
    Q_PROPERTY(quint32 FlatColor READ FlatColor WRITE SetFlatColor)
    Q_PROPERTY(int FlatColorAdjustment READ FlatColorAdjustment WRITE SetFlatColorAdjustment)
    Q_PROPERTY(Vc::TVcFrameController* FrameController READ FrameController WRITE SetFrameController)
    Q_PROPERTY(Vc::TFrameControllerNotifications FrameControllerNotifications READ FrameControllerNotifications
                   WRITE SetFrameControllerNotifications)
    Q_PROPERTY(Vc::TVcGradientColorStyle GradientColorStyle READ GradientColorStyle WRITE SetGradientColorStyle)
    Q_PROPERTY(quint32 GradientColorStart READ GradientColorStart WRITE SetGradientColorStart)
    Q_PROPERTY(quint32 GradientColorStop READ GradientColorStop WRITE SetGradientColorStop)
    Q_PROPERTY(Vc::TGradientDirection GradientDirection READ GradientDirection WRITE SetGradientDirection)
    Q_PROPERTY(quint32 GridColor READ GridColor WRITE SetGridColor)
    Q_PROPERTY(Vc::TVcGridStyle GridStyle READ GridStyle WRITE SetGridStyle)
    Q_PROPERTY(quint16 GridXSize READ GridXSize WRITE SetGridXSize)
    Q_PROPERTY(quint16 GridYSize READ GridYSize WRITE SetGridYSize)
    Q_PROPERTY(bool PaintClientArea READ PaintClientArea WRITE SetPaintClientArea)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool ShowDockClientCaptions READ ShowDockClientCaptions WRITE SetShowDockClientCaptions)
    Q_PROPERTY(bool ShowGrid READ ShowGrid WRITE SetShowGrid)
    Q_PROPERTY(Vc::TStyleElements StyleElements READ StyleElements WRITE SetStyleElements)
    Q_PROPERTY(int TextMargin READ TextMargin WRITE SetTextMargin)
    Q_PROPERTY(int TextMarginVertical READ TextMarginVertical WRITE SetTextMarginVertical)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool UseDockManager READ UseDockManager WRITE SetUseDockManager)
    Q_PROPERTY(Vc::TVcVisualStyle VisualStyle READ VisualStyle WRITE SetVisualStyle)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TVcCustomPanel(QWidget* aParent = nullptr);
    ~TVcCustomPanel() override;

    // To be run once a form has set the panel's properties.
    virtual void Loaded();

    // The rectangle (0, 0, Width, Height).
    virtual TRect ControlRect() const;
    // Shrinks aRect by the border: the border width (when asked) on every
    // side, then the outer and inner frame on each side in BorderSides.
    virtual void AdjustBorderRect(TRect& aRect, bool aIncludeBorderWidth) const;
    // The area inside the whole border, where child controls are aligned.
    TRect ClientRect() const;
    // Sets the bounds; a panel aligned to the bottom (right) keeps its bottom
    // (right) edge when its height (width) changes.
    virtual void SetBounds(int aLeft, int aTop, int aWidth, int aHeight);
    // Places the child controls by their alignment inside ClientRect.
    void AlignControls();

    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment aValue);
    TVerticalAlignment AlignmentVertical() const { return fAlignmentVertical; }
    virtual void SetAlignmentVertical(TVerticalAlignment aValue);
    int BevelWidth() const { return fBevelWidth; }
    void SetBevelWidth(int aValue);
    TColor BorderColor() const { return fBorderColor; }
    virtual void SetBorderColor(TColor aValue);
    TColor BorderHighlight() const { return fBorderHighlight; }
    virtual void SetBorderHighlight(TColor aValue);
    TFrameStyleEx BorderInner() const { return fBorderInner; }
    virtual void SetBorderInner(TFrameStyleEx aValue);
    TFrameStyleEx BorderOuter() const { return fBorderOuter; }
    virtual void SetBorderOuter(TFrameStyleEx aValue);
    TColor BorderShadow() const { return fBorderShadow; }
    virtual void SetBorderShadow(TColor aValue);
    TSides BorderSides() const { return fBorderSides; }
    virtual void SetBorderSides(TSides aValue);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int aValue);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& aValue);
    TColor Color() const { return fColor; }
    void SetColor(TColor aValue);
    bool DockSite() const { return fDockSite; }
    void SetDockSite(bool aValue);
    TColor FlatColor() const { return fFlatColor; }
    virtual void SetFlatColor(TColor aValue);
    int FlatColorAdjustment() const { return fFlatColorAdjustment; }
    // -255..255; a value outside raises EVeskError.
    virtual void SetFlatColorAdjustment(int aValue);
    TVcFrameController* FrameController() const { return fFrameController; }
    virtual void SetFrameController(TVcFrameController* aValue);
    TFrameControllerNotifications FrameControllerNotifications() const { return fFrameControllerNotifications; }
    void SetFrameControllerNotifications(TFrameControllerNotifications aValue) { fFrameControllerNotifications = aValue; }
    TVcGradientColorStyle GradientColorStyle() const { return fGradientColorStyle; }
    virtual void SetGradientColorStyle(TVcGradientColorStyle aValue);
    TColor GradientColorStart() const { return fGradientColorStart; }
    virtual void SetGradientColorStart(TColor aValue);
    TColor GradientColorStop() const { return fGradientColorStop; }
    virtual void SetGradientColorStop(TColor aValue);
    TGradientDirection GradientDirection() const { return fGradientDirection; }
    virtual void SetGradientDirection(TGradientDirection aValue);
    TColor GridColor() const { return fGridColor; }
    virtual void SetGridColor(TColor aValue);
    TVcGridStyle GridStyle() const { return fGridStyle; }
    virtual void SetGridStyle(TVcGridStyle aValue);
    quint16 GridXSize() const { return fGridXSize; }
    virtual void SetGridXSize(quint16 aValue);
    quint16 GridYSize() const { return fGridYSize; }
    virtual void SetGridYSize(quint16 aValue);
    void SetGridSize(quint16 aValue);
    bool PaintClientArea() const { return fPaintClientArea; }
    virtual void SetPaintClientArea(bool aValue);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool aValue);
    bool ShowDockClientCaptions() const { return fShowDockClientCaptions; }
    void SetShowDockClientCaptions(bool aValue);
    bool ShowGrid() const { return fShowGrid; }
    virtual void SetShowGrid(bool aValue);
    TStyleElements StyleElements() const { return fStyleElements; }
    void SetStyleElements(TStyleElements aValue);
    int TextMargin() const { return fTextMargin; }
    virtual void SetTextMargin(int aValue);
    int TextMarginVertical() const { return fTextMarginVertical; }
    virtual void SetTextMarginVertical(int aValue);
    bool Transparent() const { return fTransparent; }
    virtual void SetTransparent(bool aValue);
    bool UseDockManager() const { return fUseDockManager; }
    void SetUseDockManager(bool aValue);
    TVcVisualStyle VisualStyle() const { return fVisualStyle; }
    virtual void SetVisualStyle(TVcVisualStyle aValue);
    bool WordWrap() const { return fWordWrap; }
    virtual void SetWordWrap(bool aValue);

    TVcPanelDockManager* DockManager() const { return fDockManager.get(); }
    // The colour the user chose, kept while a visual style governs Color.
    TColor PanelColor() const { return fPanelColor; }

    void CustomFramingChanged() override;

    // Fired at the end of painting.
    std::function<void()> OnPaint;

protected:
    // The screen cursor position in widget coordinates.
    virtual QPoint CursorPosition() const;
    // One pixel each way: the strip repainted along an edge that moves.
    virtual QSize BorderStripSize() const { return {1, 1}; }
    // On disable every child's own state is recorded and the child disabled;
    // on enable children recorded as enabled (or not recorded) are enabled.
    virtual void EnableChildControls(bool aEnable);
    virtual void GetGradientColors(TColor& aStart, TColor& aStop) const;
    virtual void GetFlatColorAndAdjustment(TColor& aColor, int& aAdjustment) const;
    virtual void DrawCaption(QPainter& aCanvas, TRect aRect);
    virtual void DrawGrid(QPainter& aCanvas, const TRect& aRect);
    virtual void Paint(QPainter& aCanvas);
    // Color becomes the panel colour, or the style's button face while the
    // style paints the client area.
    void UpdatePanelColor();
    // The parent's colour ("Color" property), button face without one.
    TColor ParentControlColor() const;
    // The border changed: child controls are placed again (and a control
    // that sizes itself adjusts).
    virtual void Realign();

    void paintEvent(QPaintEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    void UpdateDockManager();

    TVerticalAlignment fAlignmentVertical = avCenter;
    TAlignment fAlignment = taCenter;
    TFrameStyleEx fBorderInner = fsNone;
    TFrameStyleEx fBorderOuter = fsRaised;
    TSides fBorderSides = sdAllSides;
    TColor fBorderColor = clBtnFace;
    TColor fBorderHighlight = clBtnHighlight;
    TColor fBorderShadow = clBtnShadow;
    int fBorderWidth = 0;
    int fBevelWidth = 1;
    QString fCaption;
    TColor fColor = clBtnFace;
    bool fParentColor = false;
    TColor fFlatColor = clBtnShadow;
    int fFlatColorAdjustment = 30;
    bool fPaintClientArea = true;
    TColor fPanelColor = clBtnFace;
    TVcVisualStyle fVisualStyle = vsWinXP;
    TVcGradientColorStyle fGradientColorStyle = gcsSystem;
    TColor fGradientColorStart = clWhite;
    TColor fGradientColorStop = clBtnFace;
    TGradientDirection fGradientDirection = gdHorizontalEnd;
    TColor fGridColor = clBtnShadow;
    TVcGridStyle fGridStyle = gsDots;
    quint16 fGridXSize = 8;
    quint16 fGridYSize = 8;
    bool fShowGrid = false;
    bool fTransparent = false;
    int fTextMargin = 0;
    int fTextMarginVertical = 0;
    bool fWordWrap = true;
    bool fShowDockClientCaptions = true;
    bool fDockSite = false;
    bool fUseDockManager = true;
    TStyleElements fStyleElements = seAllElements;
    struct TChildState
    {
        QPointer<QWidget> child;
        bool enabled;
    };
    std::vector<TChildState> fEnabledList;
    QPointer<TVcFrameController> fFrameController; // Not owned.
    TFrameControllerNotifications fFrameControllerNotifications = fcpAllNotifications;
    std::unique_ptr<TVcPanelDockManager> fDockManager;
};

} // namespace Vc
