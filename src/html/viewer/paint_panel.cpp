// The paint panel and the viewer's painting: backgrounds for the screen,
// for off-screen renderings and for printed pages, and the border frame.
#include "html/viewer/paint_panel.h"

#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_draw.h"
#include "html/layout/html_document.h"
#include "html/style/style_types.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/meter_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QDropEvent>
#include <QFrame>
#include <QImage>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

ThtColor ToThtColor(const QColor& C)
{
    return RGBColor(C.red(), C.green(), C.blue());
}

// A one-pixel strip is widened to the tile area before tiling, so that it
// is drawn once instead of once per pixel. Null when the image needs none.
std::unique_ptr<ThtImage> WidenedStrip(ThtImage* Image, int32_t XStart, int32_t YStart, int32_t XLast,
                                       int32_t YLast)
{
    // Only an image one pixel wide or one pixel high is worth widening; the caller tiles others as
    // they are.
    if (Image->GetWidth() != 1 && Image->GetHeight() != 1)
        return nullptr;
    std::unique_ptr<ThtBitmap> Bitmap = EnlargeThinBitmap(Image->GetBitmap(), XLast - XStart, YLast - YStart);
    if (!Bitmap)
        return nullptr;
    // The mask is enlarged to the same tile area as the bitmap, so that the two still match pixel
    // by pixel. Both pointers are released into the new image, and nothing here frees them
    // afterwards.
    std::unique_ptr<ThtBitmap> Mask = EnlargeThinBitmap(Image->GetMask(), XLast - XStart, YLast - YStart);
    return std::make_unique<ThtBitmapImage>(Bitmap.release(), Mask.release(), ThtImageTransparency::itrLLCorner,
                                            true, true);
}

} // namespace

// ---------------------------------------------------------------------------
// TPaintPanel

TPaintPanel::TPaintPanel(QWidget* AOwner, THtmlPane* Viewer)
    : QWidget(AOwner)
    , FViewer(Viewer)
{
    // The panel paints every pixel of what it is asked for itself; Qt has
    // nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Without tracking, Qt reports moves only while a button is down, and the viewer would get no
    // hover moves.
    setMouseTracking(true);
    // Makes Qt deliver pan gestures to event(), which passes them to the viewer.
    grabGesture(Qt::PanGesture);
}

void TPaintPanel::SetColor(ThtColor Value)
{
    FColor = Value;
    // An own colour ends following the viewer; otherwise Color() would go on returning the
    // viewer's.
    FParentColor = false;
    update();
}

void TPaintPanel::SetParentColor(bool Value)
{
    FParentColor = Value;
    update();
}

ThtColor TPaintPanel::Color() const
{
    return FParentColor && FViewer ? FViewer->Color() : FColor;
}

void TPaintPanel::Paint(QPainter& Canvas, const QRect& ARect)
{
    QFont F = font();
    Canvas.setFont(F);
    const ThtColor FontColor = FViewer->ThemedColorToRGB(ToThtColor(palette().color(QPalette::WindowText)),
                                                         ThtStyleElement::htseFont);
    Canvas.setPen(ThtColorToQColor(FontColor));
    // This brush carries the background colour to PaintDocument, which reads it back from the
    // canvas. Changing the brush between here and that call changes the page background.
    Canvas.setBrush(ThtColorToQColor(FViewer->ThemedColorToRGB(Color(), ThtStyleElement::htseClient)));
    // Comes before the document is painted, because a changed frame updates the scroll bars, and
    // PaintDocument takes its offsets from the scroll position.
    FViewer->UpdateBorder();
    FViewer->PaintDocument(Canvas, ARect);
}

void TPaintPanel::paintEvent(QPaintEvent* Event)
{
    if (FViewer->ViewerState().testFlag(vsDontDraw))
        return;
    const QRect R = Event->rect();
    if (R.width() <= 0 || R.height() <= 0)
        return;
    // The bitmap covers just the clip rectangle, not the whole panel, which keeps small repaints
    // cheap.
    QImage Bitmap(R.size(), QImage::Format_RGB32);
    if (Bitmap.isNull()) {
        // No memory for the block: the panel keeps what it shows.
        qWarning("TPaintPanel: Out of Resources");
        return;
    }
    {
        QPainter Canvas(&Bitmap);
        // Shifts panel coordinates into the bitmap: with a clip starting at (40, 30), panel pixel
        // (40, 30) lands on bitmap pixel (0, 0), so Paint can work in panel coordinates.
        Canvas.translate(-R.left(), -R.top());
        try {
            Paint(Canvas, R);
        } catch (const std::exception& E) {
            // A page that cannot be painted must not take the program down;
            // what was drawn so far is shown.
            qWarning("TPaintPanel: painting failed: %s", E.what());
        }
    }
    // The painter on the bitmap has ended with the block above, so its drawing is complete before
    // the bitmap is copied to the clip's place.
    QPainter Screen(this);
    Screen.drawImage(R.topLeft(), Bitmap);
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Other buttons go to Qt's default, which treats the second click as a press and so comes back
    // through mousePressEvent to the viewer.
    if (Event->buttons() & Qt::LeftButton)
        FViewer->PaintPanelDblClick(Event->modifiers(), int(Event->position().x()), int(Event->position().y()));
    else
        QWidget::mouseDoubleClickEvent(Event);
}

void TPaintPanel::mousePressEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    FViewer->PaintPanelMouseDown(this, Event->button(), Event->modifiers(), P.x(), P.y());
}

// ---------------------------------------------------------------------------
// Drag and drop

void TPaintPanel::SetDragEvents(std::function<void(QObject* Source, int X, int Y)> DragDrop,
                                std::function<void(QObject*, int, int, TDragState, bool&)> DragOver)
{
    FOnDragDrop = std::move(DragDrop);
    FOnDragOver = std::move(DragOver);
    // Qt sends drag events only to widgets that accept drops, so passing two empty functions
    // switches dragging over the panel off again.
    setAcceptDrops(FOnDragDrop || FOnDragOver);
}

void TPaintPanel::dragEnterEvent(QDragEnterEvent* Event)
{
    // Source and position are remembered because Qt's leave event carries neither, and
    // dragLeaveEvent has to report both. The guarded pointer turns null if the source is destroyed
    // during the drag.
    FDragSource = Event->source();
    FDragPos = Event->position().toPoint();
    bool Accept = false;
    if (FOnDragOver) {
        // The handler starts from acceptance and may refuse by clearing the flag; without a
        // handler the drag stays refused.
        Accept = true;
        FOnDragOver(Event->source(), FDragPos.x(), FDragPos.y(), TDragState::dsDragEnter, Accept);
    }
    Event->setAccepted(Accept);
}

void TPaintPanel::dragMoveEvent(QDragMoveEvent* Event)
{
    FDragPos = Event->position().toPoint();
    bool Accept = false;
    if (FOnDragOver) {
        Accept = true;
        FOnDragOver(Event->source(), FDragPos.x(), FDragPos.y(), TDragState::dsDragMove, Accept);
    }
    Event->setAccepted(Accept);
}

void TPaintPanel::dragLeaveEvent(QDragLeaveEvent*)
{
    // The callback's signature needs a flag, but a leave has nothing to accept, so the answer is
    // dropped.
    bool Accept = false;
    if (FOnDragOver)
        FOnDragOver(FDragSource, FDragPos.x(), FDragPos.y(), TDragState::dsDragLeave, Accept);
    FDragSource = nullptr;
}

void TPaintPanel::dropEvent(QDropEvent* Event)
{
    // A drop ends the drag without a leave event, so the remembered source is cleared here as
    // well.
    FDragSource = nullptr;
    const QPoint P = Event->position().toPoint();
    if (!FOnDragDrop)
        return;
    FOnDragDrop(Event->source(), P.x(), P.y());
    Event->acceptProposedAction();
}

// ---------------------------------------------------------------------------

void TPaintPanel::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    // A move over a control's window that the control let pass: the control
    // reported it already (ControlMouseMove); the page below is not hovered.
    if (Event->buttons() == Qt::NoButton && childAt(P))
        return;
    // With a button held, a move is passed on even over a child control, so that a drag begun on
    // the page goes on there.
    FViewer->PaintPanelMouseMove(this, Event->buttons(), Event->modifiers(), P.x(), P.y());
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    FViewer->PaintPanelMouseUp(this, Event->button(), Event->modifiers(), P.x(), P.y());
}

void TPaintPanel::wheelEvent(QWheelEvent* Event)
{
    // When the viewer leaves this false the event is ignored, and Qt offers the wheel turn to the
    // parent widget.
    bool Handled = false;
    FViewer->PaintPanelMouseWheel(Event->modifiers(), Event->angleDelta().y(), Event->position().toPoint(), Handled);
    Event->setAccepted(Handled);
}

bool TPaintPanel::event(QEvent* Event)
{
    if (Event->type() == QEvent::Gesture) {
        auto* G = static_cast<QGestureEvent*>(Event);
        if (auto* Pan = static_cast<QPanGesture*>(G->gesture(Qt::PanGesture))) {
            bool Handled = false;
            // The offset is the total since the pan began, not the step since the last event; the
            // flag for the started state tells the viewer when a new count begins.
            FViewer->PaintPanelPan(Pan->offset().toPoint(), Pan->state() == Qt::GestureStarted, Handled);
            G->setAccepted(Pan, Handled);
            return true;
        }
    }
    return QWidget::event(Event);
}

// ---------------------------------------------------------------------------
// Painting of THtmlPane

void THtmlPane::PaintDocument(QPainter& Canvas, const QRect& ARect)
{
    // While the section list is printing, screen paints leave the document alone.
    if (FSectionList->Printing)
        return;
    // The colour that Paint put into the brush, already themed and turned into RGB.
    const ThtColor Brush = ToThtColor(Canvas.brush().color());
    ThtImage* Image = FSectionList->BackgroundImage;
    if (FSectionList->ShowImages && Image) {
        const int W = Image->GetWidth();
        const int H = Image->GetHeight();
        const PtPositionRec& Pos = FSectionList->BackgroundImagePosition;
        SetViewerStateBit(vsBGFixed, Pos.X.Fixed);
        int32_t OX = 0, OY = 0, AW, AH;
        // A fixed background is laid out on the panel with no scroll offset, so it stands still
        // while the page moves. Otherwise it is laid out on the whole document and shifted by the
        // scroll position. The X setting decides for both directions.
        if (Pos.X.Fixed) {
            AW = FPaintPanel->width();
            AH = FPaintPanel->height();
        } else {
            OX = FHScrollBar->Position();
            OY = FSectionList->YOff;
            AW = FHScrollBar->Max();
            // A document shorter than the panel still gets its background down to the panel's
            // lower edge: with content of 300 and a panel of 600, the area is 600 high.
            AH = std::max(FMaxVertical, FPaintPanel->height());
        }
        int32_t XStart, YStart, XLast, YLast;
        CalcBackgroundTiles(Pos, ARect, OX, OY, AW, AH, W, H, XStart, YStart, XLast, YLast);
        if (std::unique_ptr<ThtImage> Strip = WidenedStrip(Image, XStart, YStart, XLast, YLast))
            PaintBackground(Canvas, ARect, XStart, YStart, XLast, YLast, Strip.get(), Strip->GetWidth(),
                            Strip->GetHeight(), Brush);
        else
            PaintBackground(Canvas, ARect, XStart, YStart, XLast, YLast, Image, W, H, Brush);
    } else {
        // Clears what an earlier fixed image may have left set.
        SetViewerStateBit(vsBGFixed, false);
        PaintBackground(Canvas, ARect, 0, 0, 0, 0, nullptr, 0, 0, Brush);
    }
    // The document goes over the finished background. Scrolling right moves it left: at scroll
    // position 40 it is drawn from X -40.
    FSectionList->Draw(&Canvas, ARect, 100000, -FHScrollBar->Position(), 0, 0, 0);
}

void THtmlPane::DrawBackgroundArea(QPainter& Canvas, int32_t YTop, int32_t Width, int32_t Height, int32_t DocHeight)
{
    const QRect ARect(0, 0, Width, Height);
    // No brush is read from the canvas here, unlike in PaintDocument: the colour comes straight
    // from the panel.
    const ThtColor Color = ThemedColorToRGB(FPaintPanel->Color(), ThtStyleElement::htseClient);
    ThtImage* Image = FSectionList->BackgroundImage;
    if (FSectionList->ShowImages && Image) {
        const PtPositionRec& Pos = FSectionList->BackgroundImagePosition;
        int32_t XStart, YStart, XLast, YLast;
        // A fixed image is placed within the rendered area alone. Otherwise YTop acts as the
        // scroll offset within DocHeight, so a piece rendered from row 600 continues the tiles of
        // the piece above it instead of starting anew.
        if (Pos.X.Fixed)
            CalcBackgroundTiles(Pos, ARect, 0, 0, Width, Height, Image->GetWidth(), Image->GetHeight(), XStart,
                                YStart, XLast, YLast);
        else
            CalcBackgroundTiles(Pos, ARect, 0, YTop, Width, DocHeight, Image->GetWidth(), Image->GetHeight(), XStart,
                                YStart, XLast, YLast);
        PaintBackground(Canvas, ARect, XStart, YStart, XLast, YLast, Image, Image->GetWidth(), Image->GetHeight(),
                        Color);
    } else {
        Canvas.fillRect(ARect, ThtColorToQColor(Color));
    }
}

void THtmlPane::PrintBackground(QPainter& Canvas, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                                ThtColor AColor)
{
    if (!Canvas.isActive())
        return;
    const QRect ARect(ALeft, ATop, AWidth, AHeight);
    ThtImage* Image = FSectionList->BackgroundImage;
    // Declared out here because Image may point into it until PrintTiled has run.
    std::unique_ptr<ThtImage> Strip;
    int32_t XStart = 0, YStart = 0, XLast = 0, YLast = 0;
    if (FSectionList->ShowImages && Image) {
        // The negated corner stands where the screen code passes the scroll position, tying the
        // tiles to the printed area: with ALeft 200 the offset is -200. Fixed and scrolling images
        // are treated alike.
        CalcBackgroundTiles(FSectionList->BackgroundImagePosition, ARect, -ALeft, -ATop, AWidth, AHeight,
                            Image->GetWidth(), Image->GetHeight(), XStart, YStart, XLast, YLast);
        Strip = WidenedStrip(Image, XStart, YStart, XLast, YLast);
        if (Strip)
            Image = Strip.get();
    } else {
        Image = nullptr;
    }
    Canvas.save();
    Canvas.setBackground(Qt::white);
    Canvas.setPen(Qt::black);
    // The colour goes down first, so it shows wherever the image is transparent or leaves a gap.
    Canvas.fillRect(ARect, ThtColorToQColor(ThemedColorToRGB(AColor, ThtStyleElement::htseClient)));
    if (Image)
        Image->PrintTiled(Canvas, XStart, YStart, XLast, YLast, Image->GetWidth(), Image->GetHeight(), AColor);
    Canvas.restore();
}

void THtmlPane::BackgroundChange(QObject*)
{
    // SetColor also ends the panel's following of the viewer's colour and asks for a repaint.
    FPaintPanel->SetColor(FSectionList->BackGround | PaletteRelative);
}

void THtmlPane::UpdateBorder()
{
    const bool Framed = (hasFocus() && FBorderStyle == htFocused) || FBorderStyle == htSingle;
    const QFrame::Shape Shape = Framed ? QFrame::Box : QFrame::NoFrame;
    // Every paint passes through here, so an unchanged frame has to leave early; otherwise each
    // paint would update the scroll bars again.
    if (FBorderPanel->frameShape() == Shape)
        return;
    FBorderPanel->setFrameShape(Shape);
    FBorderPanel->setLineWidth(1);
    // The frame takes room from the paint panel.
    if (!FViewerState.testFlag(vsCreating))
        UpdateScrollBars();
}

void THtmlPane::focusInEvent(QFocusEvent* Event)
{
    // The base class handles the focus change first; the frame then follows hasFocus(), which
    // matters for the htFocused style.
    THtBase::focusInEvent(Event);
    UpdateBorder();
}

void THtmlPane::focusOutEvent(QFocusEvent* Event)
{
    THtBase::focusOutEvent(Event);
    UpdateBorder();
}

QVector<QRgb> THtmlPane::Palette() const
{
    return ScreenColorDepth == 8 ? SharedPalette : QVector<QRgb>();
}

void THtmlPane::SetPalette(const QVector<QRgb>& P)
{
    // An empty palette or a colour depth other than 8 leaves the shared palette as it was,
    // matching Palette(), which returns an empty one at other depths.
    if (P.isEmpty() || ScreenColorDepth != 8)
        return;
    SharedPalette = P;
}

