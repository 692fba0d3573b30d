// The viewer's layout pass: the document laid out for the paint panel's
// width, the scroll bars placed and kept in step with the view.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {

// UpdateScrollBars caps the document width at this, so one extremely wide line or table cannot
// stretch the horizontal range without bound.
constexpr int32_t MaxScrollWidth = 100000;

} // namespace

// Works out which bars a document of this size needs and what area is left for the page. It
// touches no widget, so LayoutDocument can use it to test a size before anything is moved.
TPaintGeometry THtmlPane::GetPaintGeometry(int32_t DocWidth, int32_t DocHeight) const
{
    TPaintGeometry G;
    G.BorderSize = FBorderPanel->width() - FBorderPanel->contentsRect().width();
    // BorderSize covers both sides together, so half of it is the left and top offset: a frame 2
    // pixels thick gives a size of 4 and an offset of 2.
    G.BorderOffset = G.BorderSize / 2;
    G.Width = std::max(width() - G.BorderSize, 0);
    G.Height = std::max(height() - G.BorderSize, 0);
    const auto VBarTest = [&] {
        // A bar takes its room at once, so the test that runs after this one sees the reduced
        // width. A pane no wider than the bar gets none.
        G.VBar = G.Width > sbWidth && (FOptions.testFlag(htShowVScroll) || DocHeight > G.Height);
        if (G.VBar)
            G.Width -= sbWidth;
    };
    const auto HBarTest = [&] {
        G.HBar = G.Height > sbWidth && DocWidth > G.Width;
        if (G.HBar)
            G.Height -= sbWidth;
    };
    switch (FScrollBars) {
    case ssNone:
        break;
    case ssHorizontal:
        HBarTest();
        break;
    case ssVertical:
        VBarTest();
        break;
    case ssBoth:
        VBarTest();
        HBarTest();
        // The horizontal bar may have taken the height the page needed. With 16-pixel bars, a 600
        // by 390 page in a 500 by 400 view passes the first vertical test, but the bar below
        // leaves 384, so a vertical bar is needed after all.
        if (G.HBar && !G.VBar) {
            G.VBar = G.Width > sbWidth && DocHeight > G.Height;
            if (G.VBar)
                G.Width -= sbWidth;
        }
        break;
    }
    return G;
}

int THtmlPane::LayoutCanvasDpm() const
{
    // An inch is 0.0254 metres, and QImage wants dots per metre: 96 per inch becomes 3780.
    return qRound(PixelsPerInch() / 0.0254);
}

// Runs one layout pass and leaves its result in FMaxVertical and FScrollWidth. A nonzero
// StopWhenTallerThan lets the pass be abandoned once the page exceeds that height.
void THtmlPane::LayoutAtWidth(int32_t Width, int32_t Height, int32_t StopWhenTallerThan)
{
    // Text is measured on an image of the screen's resolution: a widget can
    // be painted on only inside its own paint event.
    QImage Scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int Dpm = LayoutCanvasDpm();
    Scratch.setDotsPerMeterX(Dpm);
    Scratch.setDotsPerMeterY(Dpm);
    QPainter Canvas(&Scratch);
    FScrollWidth = 0;
    int32_t Curs = 0;
    // The destructor puts the limit back to zero on every way out, exceptions included, so a later
    // full layout cannot be cut short by an old limit.
    struct TStopReset
    {
        int32_t& Stop;
        ~TStopReset() { Stop = 0; }
    } Reset{FSectionList->StopWhenTallerThan};
    FSectionList->StopWhenTallerThan = StopWhenTallerThan;
    try {
        FMaxVertical = FSectionList->DoLogic(&Canvas, 0, Width, Height, 0, FScrollWidth, Curs);
    } catch (const ThtLayoutStopped&) {
        // An abandoned pass has no true height. One more than the limit is enough for the bar
        // test: with a limit of 400, 401 counts as overflowing.
        FMaxVertical = StopWhenTallerThan + 1;
    }
}

// Bar and width depend on each other: a bar narrows the page, which may make it taller. Up to
// three passes settle it, and VScrollPrediction picks the width to try first so that the usual
// case needs fewer.
void THtmlPane::LayoutDocument()
{
    TStateBitGuard Guard(FViewerState, vsDontDraw);
    FLayoutPending = false;
    const TPaintGeometry G0 = GetPaintGeometry(0, 0);
    const int32_t W = G0.Width;
    const int32_t H = G0.Height;
    const int32_t Narrow = W - sbWidth;
    const bool ShowV = FOptions.testFlag(htShowVScroll);
    const auto BarTest = [this] { return GetPaintGeometry(FScrollWidth, FMaxVertical).VBar; };
    // A layout at the full width that a vertical bar would replace by one at
    // the narrow width need not go on once the page is taller than the view.
    const int32_t Trial = G0.Width > sbWidth && G0.Height > 0 ? G0.Height : 0;

    // No vertical bar can appear in these modes, so the width is known beforehand and one pass is
    // enough.
    if (FScrollBars == ssNone || FScrollBars == ssHorizontal) {
        LayoutAtWidth(W, H);
    } else {
        bool Result = false;
        if (VScrollPrediction >= 0) {
            LayoutAtWidth(Narrow, H);
            if (!ShowV && FMaxVertical > 0) {
                Result = BarTest();
                // A long document keeps the narrow layout.
                if (!(Result && FMaxVertical > 2 * H)) {
                    // A page only slightly too tall when narrow may fit at full width. In a view
                    // 400 high, a narrow height of 700 is tried again wide, while 900 is kept as
                    // it is.
                    LayoutAtWidth(W, H, Trial);
                    Result = BarTest();
                    if (Result)
                        LayoutAtWidth(Narrow, H);
                }
            }
        } else if (ShowV) {
            LayoutAtWidth(Narrow, H);
        } else {
            LayoutAtWidth(W, H, Trial);
            Result = BarTest();
            if (Result) {
                // This pass runs without a limit, so it also replaces the height marker that a
                // stopped wide pass leaves behind.
                LayoutAtWidth(Narrow, H);
                Result = BarTest();
                // Fits both ways: the wide layout wins.
                if (!Result)
                    LayoutAtWidth(W, H);
            }
        }
        // The prediction drifts by one per layout, so a single odd page does not turn it: from 2
        // it takes three layouts without a bar to reach -1. Empty pages and a forced bar say
        // nothing and are not counted.
        if (FMaxVertical > 0 && !ShowV)
            VScrollPrediction += Result ? 1 : -1;
    }
    UpdateScrollBars();
}

// Runs the layout that FinishParsing put off, for callers such as SetPosition that need real
// section heights.
void THtmlPane::LayoutIfPending()
{
    if (FLayoutPending)
        LayoutDocument();
}

// Fits the paint panel and both bars to the last layout's size. It lays nothing out itself, so
// resizeEvent can call it while a load or layout is running.
void THtmlPane::UpdateScrollBars()
{
    FScrollWidth = std::min(FScrollWidth, MaxScrollWidth);
    TPaintGeometry G = GetPaintGeometry(FScrollWidth, FMaxVertical);
    const QRect Wanted(G.BorderOffset, G.BorderOffset, G.Width, G.Height);
    FPaintPanel->setGeometry(Wanted);
    if (FPaintPanel->geometry() != Wanted) {
        G = GetPaintGeometry(FScrollWidth, FMaxVertical);
        FPaintPanel->setGeometry(G.BorderOffset, G.BorderOffset, G.Width, G.Height);
    }
    // Qt holds a widget to its minimum and maximum size, so the bars are placed against the
    // geometry the panel really got.
    const QRect P = FPaintPanel->geometry();

    FHScrollBar->setVisible(G.HBar);
    if (G.HBar) {
        FHScrollBar->setGeometry(P.left(), P.top() + P.height(), P.width(), sbWidth);
        FHScrollBar->SetLargeChange(std::max(16, G.Width - FHScrollBar->SmallChange()));
        FHScrollBar->setEnabled(G.Width < FScrollWidth);
    }
    FHScrollBar->SetPageSize(std::min(G.Width, FScrollWidth));
    // The maximum is the whole document width, not the last scroll position. Code that clamps a
    // position must therefore subtract the panel's width, or its height for the vertical bar.
    FHScrollBar->SetMax(FScrollWidth);

    FVScrollBar->setVisible(G.VBar);
    if (G.VBar) {
        FVScrollBar->setGeometry(P.left() + P.width(), P.top(), sbWidth, P.height());
        FVScrollBar->SetLargeChange(std::max(16, G.Height - FVScrollBar->SmallChange()));
        // With htShowVScroll the bar stays visible on a page that fits, but disabled.
        FVScrollBar->setEnabled(G.Height < FMaxVertical);
    }
    FVScrollBar->SetPageSize(std::min(G.Height, FMaxVertical));
    FVScrollBar->SetMax(FMaxVertical);
}

void THtmlPane::ResizeLayout()
{
    if (IsProcessing())
        return;
    SetProcessing(true);
    try {
        // Taken before the layout, because it names a section and an offset within it. A plain
        // pixel offset would point at other text once the lines have wrapped anew.
        const int32_t P = Position();
        FSectionList->ProgressStart = 0;
        htProgressInit();
        LayoutDocument();
        SetPosition(P);
    } catch (...) {
        htProgressEnd();
        SetProcessing(false);
        throw;
    }
    htProgressEnd();
    SetProcessing(false);
}

void THtmlPane::PlaceBorderPanel()
{
    FBorderPanel->setGeometry(0, 0, width(), height());
}

void THtmlPane::resizeEvent(QResizeEvent* Event)
{
    THtBase::resizeEvent(Event);
    PlaceBorderPanel();
    if (FViewerState.testFlag(vsCreating))
        return;
    // A resize can arrive during a load or layout. Starting another one inside it is ruled out, so
    // just the panel and bars are refitted.
    if (IsProcessing()) {
        UpdateScrollBars();
    } else {
        try {
            ResizeLayout();
        } catch (const std::exception& E) {
            // A page that cannot be laid out keeps what it had; a resize must
            // not take the program down.
            qWarning("THtmlPane: layout failed: %s", E.what());
        }
    }
    // The new layout may be shorter or narrower, so both positions are clamped again to the new
    // ranges.
    ScrollTo(FVScrollBar->Position());
    FHScrollBar->SetPosition(
        std::max(0, std::min(FHScrollBar->Position(), FHScrollBar->Max() - FPaintPanel->width())));
}

void THtmlPane::ScrollTo(int32_t Y)
{
    // The lower bound is applied last because the upper one can be negative: a page 300 high in a
    // panel of 400 gives -100, which must end as 0.
    Y = std::max(std::min(Y, FMaxVertical - FPaintPanel->height()), 0);
    FVScrollBar->SetPosition(Y);
    FSectionList->SetYOffset(Y);
    FPaintPanel->update();
}

void THtmlPane::VScrollEvent(QObject*, TScrollCode, int& ScrollPos)
{
    // ScrollPos is a reference, so the clamped value also goes back to the caller.
    ScrollPos = std::max(0, std::min(ScrollPos, FVScrollBar->Max() - FPaintPanel->height()));
    const int OldPos = FVScrollBar->Position();
    FSectionList->SetYOffset(ScrollPos);
    if (FViewerState.testFlag(vsBGFixed)) {
        FPaintPanel->update();
    } else {
        // Moves the pixels already drawn by the distance scrolled: going from 100 to 140 shifts
        // them by -40, that is, upwards. This relies on the bar still reporting the old position.
        FPaintPanel->scroll(0, OldPos - ScrollPos);
        FPaintPanel->update();
    }
}

void THtmlPane::HScrollEvent(QObject*, TScrollCode, int& ScrollPos)
{
    ScrollPos = std::max(0, std::min(ScrollPos, FHScrollBar->Max() - FPaintPanel->width()));
    FSectionList->XOffChange = true;
    FPaintPanel->update();
}

// Packs the section index plus one into the high 16 bits and the offset within that section into
// the low 16. At 1030, in section 4 starting at 1000, the result is 5 * 65536 + 30 = 327710.
// Outside any section it is the plain offset.
int32_t THtmlPane::Position() const
{
    // A page without its layout stands at its top.
    if (FLayoutPending)
        return 0;
    const int32_t P = FVScrollBar->Position();
    int32_t TopPos = 0;
    int Index = -1;
    if (FSectionList->FindSectionAtPosition(P, TopPos, Index))
        return (Index + 1) * 65536 + ((P - TopPos) & 65535);
    return P;
}

void THtmlPane::SetPosition(int32_t Value)
{
    LayoutIfPending();
    // Shifting as unsigned keeps large section numbers positive. 327710 splits into 5 and 30; if
    // section 4 now starts at 1300, the view goes to 1330. A section number beyond the list leaves
    // the view where it is.
    const int32_t High = int32_t(uint32_t(Value) >> 16);
    const int32_t Low = Value & 65535;
    if (High == 0)
        ScrollTo(Low);
    else if (High - 1 < FSectionList->PositionList()->Count())
        ScrollTo((*FSectionList->PositionList())[High - 1]->GetYPosition() + Low);
}

int32_t THtmlPane::VScrollBarPosition() const
{
    return FVScrollBar->Position();
}

void THtmlPane::SetVScrollBarPosition(int32_t Value)
{
    Value = std::max(Value, 0);
    // On a page shorter than the panel this limit is negative; ScrollTo brings the value back to
    // 0.
    Value = std::min(Value, FMaxVertical - FPaintPanel->height());
    if (Value != FVScrollBar->Position())
        ScrollTo(Value);
}

int32_t THtmlPane::VScrollBarRange() const
{
    return FMaxVertical - FPaintPanel->height();
}

int32_t THtmlPane::HScrollBarPosition() const
{
    return FHScrollBar->Position();
}

void THtmlPane::SetHScrollBarPosition(int32_t Value)
{
    Value = std::max(Value, 0);
    Value = std::min(Value, FHScrollBar->Max() - FPaintPanel->width());
    FHScrollBar->SetPosition(Value);
    FSectionList->XOffChange = true;
    update();
    FPaintPanel->update();
}

int32_t THtmlPane::HScrollBarRange() const
{
    return FHScrollBar->Max() - FPaintPanel->width();
}

// The size that shows the whole document. The control has no alignment of
// its own here, so both directions follow the document.
bool THtmlPane::CanAutoSize(int& NewWidth, int& NewHeight)
{
    const TPaintGeometry G = GetPaintGeometry(FScrollWidth, FMaxVertical);
    // isVisibleTo asks whether the bar would show along with the pane, so the size is right even
    // while the pane itself is hidden.
    NewWidth = FScrollWidth + G.BorderSize + (FVScrollBar->isVisibleTo(this) ? FVScrollBar->width() : 0);
    NewHeight = FMaxVertical + G.BorderSize + (FHScrollBar->isVisibleTo(this) ? sbWidth : 0);
    return true;
}

void THtmlPane::Relayout()
{
    // The panel is repainted whether or not the layout succeeds, and the exception still reaches
    // the caller. The panel may be null here.
    try {
        Retext(ThtRetextMode::rtmRetext);
    } catch (...) {
        if (FPaintPanel)
            FPaintPanel->update();
        throw;
    }
    if (FPaintPanel)
        FPaintPanel->update();
}

void THtmlPane::RescaleLayout()
{
    Relayout();
}
