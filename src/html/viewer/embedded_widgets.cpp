/*
 * Builds the Qt widgets that sit inside a page (panels, progress and meter bars, inline frames)
 * and wraps each in a control object through which the layout places, shows and reads it. A
 * factory method creates the widget, sets its colours or range, and returns the wrapper that owns
 * it. New widgets are parked outside the view until a paint gives them a place, while a panel copy
 * takes over its source's rectangle. The wrappers hold their widget by a guarded pointer, because
 * a parent widget may free it before the wrapper goes.
 */
#include "html/viewer/embedded_widgets.h"
#include "html/foundation/html_log.h"

#include "html/image/ht_bitmap.h"
#include "html/image/image_draw.h"
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/meter_panel.h"
#include "html/viewer/paint_panel.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>

namespace {

// Out of view until a paint places it.
constexpr int cHiddenPos = -4000;

ThtColor ToThtColor(const QColor& C) { return RGBColor(C.red(), C.green(), C.blue()); }

// Owns its widget unless the widget's parent frees it first.
class TWidgetControl : public TEmbeddedControl
{
public:
    explicit TWidgetControl(QWidget* W) : FWidget(W) {}
    // The guarded pointer is null once the parent has freed the widget, and deleting null does
    // nothing, so the widget is freed once in either order.
    ~TWidgetControl() override { delete FWidget.data(); }

    QObject* Object() const override { return FWidget; }
    QRect Bounds() const override { return FWidget ? FWidget->geometry() : QRect(); }
    void SetBounds(const QRect& R) override
    {
        if (FWidget)
            FWidget->setGeometry(R);
    }
    // isHidden() looks at the widget's own state only: one that was shown inside an invisible
    // parent still counts as wanted, where isVisible() would say no.
    bool WantsVisible() const override { return FWidget && !FWidget->isHidden(); }
    void SetShown(bool Show) override
    {
        if (FWidget)
            FWidget->setVisible(Show);
    }

protected:
    QPointer<QWidget> FWidget;
};

// Keeps two states apart: whether the page wants the panel, read from Visible(), and whether Qt
// shows it at the moment, set by SetShown().
class TPanelControl : public TWidgetControl
{
public:
    explicit TPanelControl(ThvPanel* P) : TWidgetControl(P) {}
    ThvPanel* AsPanel() const override { return qobject_cast<ThvPanel*>(FWidget.data()); }
    bool WantsVisible() const override { return AsPanel() && AsPanel()->Visible(); }
    void SetShown(bool Show) override
    {
        // Names QWidget's version so that an override in the panel class is bypassed and only Qt's
        // own state changes; the inherited SetShown() would make a virtual call.
        if (FWidget)
            FWidget->QWidget::setVisible(Show);
    }
    ThtColor BackgroundColor() const override
    {
        // Reads the same palette role that CreatePanel() and CreatePanelCopy() set, which is how a
        // copy gets its source's colour.
        return FWidget ? ToThtColor(FWidget->palette().color(FWidget->backgroundRole())) : clNone;
    }
    // Takes only a name that is an identifier and unused among the siblings, ignoring case: "1a"
    // is refused, and so is "Panel1" beside a "panel1". On false the old name stays.
    bool TrySetName(const QString& Name) override
    {
        static const QRegularExpression Ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!FWidget || !Ident.match(Name).hasMatch())
            return false;
        // The widget itself is left out of the comparison, so setting its present name again
        // succeeds. Without a parent there are no siblings to check.
        if (QObject* Parent = FWidget->parent())
            for (QObject* O : Parent->children())
                if (O != FWidget && O->objectName().compare(Name, Qt::CaseInsensitive) == 0)
                    return false;
        FWidget->setObjectName(Name);
        return true;
    }
};

class TBarControl : public TWidgetControl
{
public:
    using TWidgetControl::TWidgetControl;
    // Bars are always meant to be seen; the paint that places them shows them.
    bool WantsVisible() const override { return FWidget != nullptr; }
};

class TFrameControl : public TWidgetControl
{
public:
    explicit TFrameControl(THtmlPane* V) : TWidgetControl(V) {}
    ThtColor BackgroundColor() const override
    {
        auto* V = qobject_cast<THtmlPane*>(FWidget.data());
        return V ? V->DefBackground() : clNone;
    }
    // The child's document as a picture at the frame's place, drawn by the
    // child viewer from its own scroll position; its window never shows.
    bool PaintPicture(QPainter* Canvas, const QRect& R) override
    {
        auto* V = qobject_cast<THtmlPane*>(FWidget.data());
        if (!V || R.isEmpty())
            return false;
        QImage Picture(R.size(), QImage::Format_RGB888);
        // The image is null when its memory could not be allocated.
        if (Picture.isNull())
            return false;
        // An inch is 0.0254 metres, so 96 pixels per inch become 3780 dots per metre. With this
        // set, a painter on the picture works at the viewer's resolution and sizes in points come
        // out the same.
        const int Dpm = qRound(V->PixelsPerInch() / 0.0254);
        Picture.setDotsPerMeterX(Dpm);
        Picture.setDotsPerMeterY(Dpm);
        // A new QImage holds undefined pixels, so whatever the child leaves unpainted would show
        // noise without the fill.
        Picture.fill(Qt::white);
        {
            // The inner block ends the painter before the picture is read below.
            QPainter PictureCanvas(&Picture);
            V->Draw(PictureCanvas, V->VScrollBarPosition(), V->width(), R.width(), R.height());
        }
        ThtBitmap Bitmap(false);
        Bitmap.AssignImage(Picture);
        DrawBitmapAsDIB(*Canvas, R.x(), R.y(), R.width(), R.height(), &Bitmap);
        return true;
    }
};

// Frames inside frames load only this deep: a page that shows itself (or
// two pages that show each other) would otherwise nest without end.
constexpr int cMaxFrameDepth = 8;

// The number of viewers W lies in.
int ViewerDepth(const QWidget* W)
{
    // W itself is counted if it is a viewer; null gives 0.
    int Depth = 0;
    for (; W; W = W->parentWidget())
        Depth += qobject_cast<const THtmlPane*>(W) != nullptr;
    return Depth;
}

// Gives the widget its starting size at the hidden position. The reparenting matters for a frame
// made by the application's callback, which may have another parent; for a widget already built on
// Parent it changes nothing.
QWidget* Place(QWidget* W, QWidget* Parent, int Width, int Height)
{
    if (Parent)
        W->setParent(Parent);
    W->setGeometry(cHiddenPos, cHiddenPos, Width, Height);
    return W;
}

} // namespace

std::unique_ptr<TEmbeddedControl> TEmbeddedWidgets::CreatePanel(QWidget* Parent, const ThtDocument*)
{
    auto* P = new ThvPanel(Parent);
    Place(P, Parent, 30, 20);
    // Without this Qt would not paint the background colour set in the palette below.
    P->setAutoFillBackground(true);
    QPalette Pal = P->palette();
    Pal.setColor(P->backgroundRole(), Qt::white);
    P->setPalette(Pal);
    P->SetVisible(true);
    P->QWidget::setVisible(false);  // shown by the paint that places it
    return std::make_unique<TPanelControl>(P);
}

std::unique_ptr<TEmbeddedControl> TEmbeddedWidgets::CreatePanelCopy(QWidget* Parent, const TEmbeddedControl& Source)
{
    auto* P = new ThvPanel(Parent);
    P->setGeometry(Source.Bounds());
    P->setAutoFillBackground(true);
    QPalette Pal = P->palette();
    Pal.setColor(P->backgroundRole(), ThtColorToQColor(Source.BackgroundColor()));
    P->setPalette(Pal);
    // Copies the wish to be visible, not the source's momentary state; the copy itself starts
    // hidden.
    P->SetVisible(Source.WantsVisible());
    P->QWidget::setVisible(false);
    return std::make_unique<TPanelControl>(P);
}

std::unique_ptr<TEmbeddedControl> TEmbeddedWidgets::CreateBar(QWidget* Parent, const TBarSettings& S)
{
    QProgressBar* Bar = nullptr;
    if (S.Meter) {
        auto* M = new ThvMeter(Parent);
        // A maximum below the minimum is raised to it: 10 and 5 give the range 10 to 10.
        M->setRange(S.Min, std::max(S.Min, S.Max));
        M->SetLow(S.Low);
        M->SetHigh(S.High);
        M->SetOptimum(S.Optimum);
        M->SetPosition(S.Position);
        Bar = M;
    } else {
        Bar = new QProgressBar(Parent);
        if (S.HasValue) {
            // The range must come first, since QProgressBar ignores a value outside its current
            // range: with the default 0 to 100, a position of 150 out of 200 would be lost. The
            // position is clamped too, so 250 out of 200 shows as 200.
            Bar->setRange(0, std::max(0, S.Max));
            Bar->setValue(std::clamp(S.Position, 0, std::max(0, S.Max)));
        } else {
            Bar->setRange(0, 0);  // indeterminate: the bar moves
        }
    }
    Bar->setTextVisible(false);
    Place(Bar, Parent, 100, 20);
    Bar->setVisible(false);
    return std::make_unique<TBarControl>(Bar);
}

std::unique_ptr<TEmbeddedControl> TEmbeddedWidgets::CreateFrame(QWidget* Parent, const ThtDocument* Doc,
                                                                 const QString& Src, bool Load, QString& Url)
{
    // Stays null without a document, or when the document's owner is not a viewer; the frame then
    // works without callback and address expansion.
    THtmlPane* Owner = Doc ? qobject_cast<THtmlPane*>(Doc->TheOwner()) : nullptr;
    THtmlPane* Child = nullptr;
    // The application may supply the child viewer. If it returns none, or something that is not a
    // THtmlPane, a plain one is made below.
    if (Owner && Owner->OnCreateIFrameControl())
        Child = qobject_cast<THtmlPane*>(Owner->OnCreateIFrameControl()(Owner, Parent));
    if (!Child)
        Child = new THtmlPane(Parent);
    Place(Child, Parent, 300, 150);
    // An empty Src leaves Url as the caller passed it, and that address can still be loaded below.
    if (!Src.isEmpty())
        Url = Owner ? Owner->HtmlExpandFilename(Src, QString()) : Src;
    // Counts the viewers around the new frame, not the frame itself: with 7 around it the frame
    // still loads, with 8 it stays empty.
    if (Load && !Url.isEmpty() && ViewerDepth(Parent) < cMaxFrameDepth) {
        // A frame that cannot load stays empty; the page around it goes on.
        try {
            Child->Load(Url);
        } catch (const std::exception& E) {
            LogHtmlSkipped("TFrameControl", QStringLiteral("frame '%1'").arg(Url), E);
        }
    }
    return std::make_unique<TFrameControl>(Child);
}

void InstallEmbeddedWidgets()
{
    // Being static, the factory outlives this call, so the pointer handed over stays valid; a
    // second call passes the same object.
    static TEmbeddedWidgets Widgets;
    SetEmbeddedControlFactory(&Widgets);
}
