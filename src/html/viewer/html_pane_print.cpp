// Printing, print preview and page counting: one page loop over a copy of the
// document laid out for the printable width of the page.

#include "html/layout/html_document.h"
#include "html/foundation/html_log.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/html_printer.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/table_part_loop.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

constexpr ThtColor cWhite = 0xFFFFFF;

// Takes edges, while QRect takes a size: (10, 20, 110, 70) is 100 wide and 50 high, with the right
// and bottom edges outside.
QRect EdgeRect(int32_t L, int32_t T, int32_t R, int32_t B)
{
    return QRect(L, T, R - L, B - T);
}

// Cuts toward zero, so -2.7 gives -2. Negative input does occur: a margin can be smaller than the
// printer's own offset.
int32_t Trunc(double V)
{
    return int32_t(std::trunc(V));
}

// Clips in device pixels, whatever the current mapping.
void SetDeviceClip(QPainter& Canvas, const QRect& R)
{
    // QPainter reads a clip rectangle through the current transform, so that is taken off first
    // and put back afterwards. Setting the clip also turns clipping on again after
    // setClipping(false).
    const QTransform T = Canvas.transform();
    Canvas.resetTransform();
    Canvas.setClipRect(R, Qt::ReplaceClip);
    Canvas.setTransform(T);
}

// Logical pixels are 1/ScaledPPI inch; (OX, OY) is the logical point at the
// device origin.
void SetMapping(QPainter& Canvas, int32_t ScaledPPI, int32_t PPIX, int32_t PPIY, int32_t OX, int32_t OY)
{
    // Replaces the old mapping instead of adding to it. At 600 device and 100 logical pixels per
    // inch the scale is 6; with OX 50, logical 50 lands on device 0 and logical 60 on device 60.
    QTransform T = QTransform::fromScale(double(PPIX) / ScaledPPI, double(PPIY) / ScaledPPI);
    T.translate(-OX, -OY);
    Canvas.setTransform(T);
}

// Restores the page event handler however the count ends.
class TPageEventSuspender
{
public:
    // The handler is read in the initializer list, before the body clears it. Copies are forbidden
    // because each would restore the handler at its own end.
    TPageEventSuspender(THtmlPane& V) : FViewer(V), FSaved(V.OnPageEvent()) { V.SetOnPageEvent(nullptr); }
    ~TPageEventSuspender() { FViewer.SetOnPageEvent(FSaved); }
    TPageEventSuspender(const TPageEventSuspender&) = delete;
    TPageEventSuspender& operator=(const TPageEventSuspender&) = delete;

private:
    THtmlPane& FViewer;
    TPageEvent FSaved;
};

} // namespace

void THtmlPane::Print(int32_t FromPage, int32_t ToPage, ThtPrinter* Prn)
{
    if (FOnPrinting) {
        bool StopPrinting = false;
        FOnPrinting(this, StopPrinting);
        if (StopPrinting)
            return;
    }
    // Picks the given printer, else the one from OpenPrint, else one just for this call. The first
    // two use ppMultiPrint, which leaves the job open so that further documents can join it; the
    // private one is closed by the pass itself.
    if (Prn) {
        Print(Prn, FromPage, ToPage, ThtPrintPreviewMode::ppMultiPrint);
    } else if (FvwP) {
        Print(FvwP, FromPage, ToPage, ThtPrintPreviewMode::ppMultiPrint);
    } else {
        auto Own = std::make_unique<TvwPrinter>();
        Print(Own.get(), FromPage, ToPage, ThtPrintPreviewMode::ppSinglePrint);
    }
    if (FOnPrinted)
        FOnPrinted(this);
}

int32_t THtmlPane::Print(ThtPrinter* Prn, int32_t FromPage, int32_t ToPage, ThtPrintPreviewMode Mode)
{
    using M = ThtPrintPreviewMode;
    if (!Prn)
        throw EIllegalArgument(QStringLiteral("No printer to print or preview to."));
    // ppAuto is settled first, so that the checks below see a real mode: preview for a
    // TMetaFilePrinter, multi-print for others. Counting and preview are refused on any other kind
    // of printer.
    const bool IsMetaFile = qobject_cast<TMetaFilePrinter*>(Prn) != nullptr;
    if (Mode == M::ppAuto)
        Mode = IsMetaFile ? M::ppPreview : M::ppMultiPrint;
    const QString ClassName = QString::fromLatin1(Prn->metaObject()->className());
    if (Mode == M::ppNoOutput && !IsMetaFile)
        throw EIllegalArgument(QStringLiteral("Getting the total number of pages to print requires a printer based "
                                              "on TMetaFilePrinter but not a %1")
                                   .arg(ClassName));
    if (Mode == M::ppPreview && !IsMetaFile)
        throw EIllegalArgument(
            QStringLiteral("Previewing a print requires a printer based on TMetaFilePrinter but not a %1").arg(ClassName));

    FPage = 0;
    bool StopPrinting = false;
    TablePartRec = nullptr;
    // Page 0 announces the run before any work. A stop requested here is kept: the page loop then
    // never starts.
    if (FOnPageEvent)
        FOnPageEvent(this, 0, StopPrinting);
    if (IsProcessing() || FSectionList->Count() == 0)
        return 0;

    // All layout for paper happens on a copy, so the document on screen keeps its own width,
    // offset and colours.
    auto Copy = std::make_unique<ThtDocument>(*FSectionList);
    Copy->SetYOffset(0);
    // Event handlers may change the top margin while pages print; EndPass puts this value back.
    const double SavedTop = PrintMarginTop();
    FPage = 1;
    Copy->Printing = true;
    Copy->NoOutput = Mode == M::ppNoOutput;
    // Set directly: the copy's colour must not reach the screen viewer.
    Copy->BackGround = cWhite;
    std::unique_ptr<THtmlPane> HeaderViewer, FooterViewer;
    QPen HeldPen;
    QFont HeldFont;
    QBrush HeldBrush;

    // Shared by the normal and the failing exit. Counting and preview end the job, ppMultiPrint
    // leaves it open, and ppSinglePrint ends or aborts it.
    auto EndPass = [&](bool Failed) {
        HeaderViewer.reset();
        FooterViewer.reset();
        try {
            if (Prn->Printing()) {
                if (Mode == M::ppNoOutput || Mode == M::ppPreview)
                    Prn->EndDoc();
                else if (Mode == M::ppSinglePrint) {
                    // The document ended before the first wanted page: FromPage 9 on a three-page
                    // document leaves FPage at 4, and the job is aborted.
                    if (FPage < FromPage)
                        Prn->Abort();
                    else
                        Prn->EndDoc();
                }
            }
        } catch (const std::exception& E) {
            // After a failed pass, a second error from closing the job is only logged, so the
            // caller gets the first one.
            if (!Failed)
                throw;
            LogHtmlSkipped("THtmlPane.Print", QStringLiteral("ending the failed print job"), E);
        }
        // The loop leaves the counter one past the last page: after three pages it is 4, and 3 is
        // returned.
        --FPage;
        FPrintMarginTop = SavedTop;
        // The record belongs to a table of the copy, freed with it.
        TablePartRec = nullptr;
    };

    try {
        if (!FTitle.isEmpty())
            Prn->SetTitle(FTitle);
        // An open job goes on with a fresh page, which is how several documents share one
        // multi-print job.
        if (Prn->Printing())
            Prn->NewPage();
        else
            Prn->BeginDoc();
        QPainter* Canvas = Prn->Canvas();
        if (!Canvas)
            throw EPrinter(QStringLiteral("The printer has no canvas to print on."));

        const int32_t PPIX = std::max(1, Prn->PixelsPerInchX());
        const int32_t PPIY = std::max(1, Prn->PixelsPerInchY());
        // The density of the logical page: 96 pixels per inch at a print scale of 1.5 gives 144.
        // The lower bound of 1 here and above keeps the divisions below from dividing by zero.
        const int32_t ScaledPPI = std::max(1, int32_t(std::nearbyint(PixelsPerInch() * PrintScale())));
        const double XScale = double(ScaledPPI) / PPIX;
        const double YScale = double(ScaledPPI) / PPIY;
        // The strips at the right and bottom of the paper that the printer cannot reach: what is
        // left of the paper after the printable size and the left or top offset.
        const int32_t RightOff = std::max(0, Prn->PaperWidth() - Prn->PageWidth() - Prn->OffsetX());
        const int32_t BottomOff = std::max(0, Prn->PaperHeight() - Prn->PageHeight() - Prn->OffsetY());
        // Margins are in centimetres from the paper's edge, but device coordinates start at the
        // printable area, so the offset is subtracted. At 600 dpi a margin of 2.54 cm is 600
        // pixels; with an offset of 100, LeftDev is 500.
        const int32_t LeftDev = Trunc(PrintMarginLeft() / 2.54 * PPIX) - Prn->OffsetX();
        const int32_t RightDev = Trunc(PrintMarginRight() / 2.54 * PPIX) - RightOff;
        const int32_t WidthDev = Prn->PageWidth() - (LeftDev + RightDev);
        int32_t TopDev = Trunc(PrintMarginTop() / 2.54 * PPIY) - Prn->OffsetY();
        const int32_t BottomDev = Trunc(PrintMarginBottom() / 2.54 * PPIY) - BottomOff;
        int32_t HeightDev = Prn->PageHeight() - (TopDev + BottomDev);
        // The same page in logical pixels, the unit of layout and drawing; the Dev values serve
        // the clips.
        const int32_t MLeft = Trunc(LeftDev * XScale);
        const int32_t WDoc = Trunc(WidthDev * XScale);
        const int32_t PageW = Trunc(Prn->PageWidth() * XScale);
        int32_t Top = Trunc(TopDev * YScale);
        int32_t HDoc = Trunc(HeightDev * YScale);
        const int32_t PageH = Trunc(Prn->PageHeight() * YScale);
        if (WDoc <= 0 || HDoc <= 0)
            throw EIllegalArgument(QStringLiteral("The print margins leave no room on the page."));
        QRect ARect = EdgeRect(MLeft, Top, MLeft + WDoc, Top + HDoc);

        SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, 0, 0);
        Copy->SetYOffset(0);
        Copy->SetPageArea(ARect);
        int32_t ScrollWidth = 0, Curs = 0;
        const int32_t DocHeight = Copy->DoLogic(Canvas, 0, WDoc, HDoc, 0, ScrollWidth, Curs);
        if (Mode == M::ppNoOutput || Mode == M::ppPreview) {
            FPrintedSize = QPoint(ScrollWidth, DocHeight);
            // Above 1 the content is wider than the printable area. It is rounded up to a step of
            // 1/ScaledPPI so it does not come out too small: at 96, 1.3 becomes 125/96, about
            // 1.302.
            FWidthRatio = double(ScrollWidth) / WDoc;
            if (FWidthRatio > 1)
                FWidthRatio = std::nearbyint(ScaledPPI * FWidthRatio + 0.5) / ScaledPPI;
        }

        // Reads the variables at each call, so it gives the new region after a margin change. Two
        // pixels are added on the right, and the result is held within the page.
        auto DocRegion = [&] {
            return EdgeRect(LeftDev, std::max(0, TopDev), std::min(Prn->PageWidth(), WidthDev + LeftDev + 2),
                            std::min(Prn->PageHeight(), TopDev + HeightDev));
        };
        QRect DocClip = DocRegion();
        const QRect PageClip(0, 0, Prn->PageWidth(), Prn->PageHeight());

        QApplication::processEvents();
        if (FOnPageEvent)
            FOnPageEvent(this, 1, StopPrinting);
        if (FOnPrintHTMLHeader)
            HeaderViewer.reset(CreateHeaderFooterViewer());
        if (FOnPrintHTMLFooter)
            FooterViewer.reset(CreateHeaderFooterViewer());
        // Starting values for margin changes. Each change is worked out from these, so repeated
        // ones do not add up.
        const int32_t Top0 = Top, TopDev0 = TopDev, HeightDev0 = HeightDev, HDoc0 = HDoc;
        double LastMarginTop = PrintMarginTop();

        // Sheets needed side by side, rounded up: a width of 1700 on 800 gives (1700 + 799) / 800
        // = 3. The sum is 64-bit so a huge width cannot overflow, and PrintMaxHPages caps the
        // result.
        const int32_t HPages =
            std::max(1, std::min(PrintMaxHPages(), int32_t((int64_t(ScrollWidth) + WDoc - 1) / WDoc)));
        int32_t TopPage = 0, LastTop = 0;

        // Header or footer made from a small document of its own; its
        // failures must not stop the print.
        auto PrintHtmlPart = [&](bool IsHeader) {
            const TPrintHTMLEvent& Event = IsHeader ? FOnPrintHTMLHeader : FOnPrintHTMLFooter;
            THtmlPane* HF = IsHeader ? HeaderViewer.get() : FooterViewer.get();
            if (!Event || !HF)
                return;
            try {
                int XL = MLeft, XR = MLeft + WDoc;
                // The handler fills the small document and may move its left and right edges; if
                // no width is left, the part is skipped.
                Event(this, HF, FPage, Copy->PageBottom > DocHeight, XL, XR, StopPrinting);
                if (XR <= XL)
                    return;
                auto HCopy = std::make_unique<ThtDocument>(*HF->SectionList());
                HCopy->Printing = true;
                HCopy->NoOutput = Mode == M::ppNoOutput;
                HCopy->PrintBackground = true;
                HCopy->PrintTableBackground = true;
                int32_t OriginY, VisBottom, Offset;
                const int32_t FooterTop = Top + HDoc;
                SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, 0, IsHeader ? 0 : -FooterTop);
                int32_t SW = 0, C = 0;
                const int32_t H = HCopy->DoLogic(Canvas, 0, XR - XL, 300, 0, SW, C);
                if (IsHeader) {
                    OriginY = 0;
                    VisBottom = Top;
                    // Sets the header against the bottom of the top margin. With H 40 and Top 100
                    // the offset is -60, so it starts 60 down; with H 120 the offset is 20 and its
                    // first 20 pixels are cut off.
                    Offset = H - Top;
                } else {
                    // Moves the origin so that logical 0 is where the document area ends; the
                    // footer draws down from there, no further than the page's end.
                    OriginY = -FooterTop;
                    VisBottom = std::min(PageH - FooterTop, H);
                    Offset = 0;
                }
                SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, 0, OriginY);
                if (Mode != M::ppNoOutput)
                    HF->PrintBackground(*Canvas, XL, -Offset, XR - XL, H, HF->PaintPanel()->Color());
                HCopy->SetYOffset(Offset);
                HCopy->Draw(Canvas, EdgeRect(XL, 0, XR, VisBottom), XR - XL, XL, 0, 0, 0);
            } catch (const std::exception& E) {
                LogHtmlSkipped("THtmlPane.Print", QStringLiteral("page header or footer"), E);
            }
        };

        // Pages before FromPage are run too, since each page starts where the one before it ended
        // and the breaks are known only after running them.
        while (FPage <= ToPage && !StopPrinting) {
            const bool InRange = FPage >= FromPage;
            for (int32_t K = 0; K < HPages; ++K) {
                // Shifts the mapping one document width per sheet, so the next column of a wide
                // page comes under the same device clip.
                const int32_t XOrigin = K * WDoc;
                // Every sheet starts from the same place; a table's parts
                // may have moved the offset on the previous sheet.
                Copy->SetYOffset(TopPage - Top);
                Copy->SetPageArea(ARect);
                HeldPen = Canvas->pen();
                HeldFont = Canvas->font();
                HeldBrush = Canvas->brush();
                SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, XOrigin, 0);
                SetDeviceClip(*Canvas, DocClip);
                // A page out of range is drawn three document widths to the right instead of at
                // the left margin, so it is measured without being placed on the page.
                int32_t DrawX = MLeft + 3 * WDoc;
                if (InRange) {
                    // XOrigin is added because the mapping subtracts it; the background thus
                    // covers the same place on each sheet.
                    if (FOptions.testFlag(htPrintBackground))
                        PrintBackground(*Canvas, MLeft + XOrigin, Top, WDoc, HDoc, FPaintPanel->Color());
                    DrawX = MLeft;
                }
                TTablePartLoop L;
                L.Area = ARect;
                L.DrawX = DrawX;
                L.HiddenX = DrawX + 3 * WDoc;
                L.HeadClipTop = TopDev;
                L.Clip = [&](int32_t Y1, int32_t Y2) {
                    // Multiplied in 64 bits before the division, as Y grows with the page and PPIY
                    // may be large. At 600 over 100, logical 150 is device 900.
                    auto Dev = [&](int32_t Y) { return int32_t(int64_t(Y) * PPIY / ScaledPPI); };
                    SetDeviceClip(*Canvas, EdgeRect(LeftDev, Dev(Y1), WidthDev + LeftDev + 2, Dev(Y2)));
                };
                // Y is where the content of this page ends. White covers anything drawn above the
                // top margin or below Y, such as parts of lines that belong to the next page.
                L.EndOfPage = [&](int32_t Y) {
                    if (Mode == M::ppNoOutput)
                        return;
                    const int32_t XL = MLeft + XOrigin;
                    Canvas->setPen(QPen(Qt::white));
                    Canvas->fillRect(EdgeRect(XL, 0, XL + WDoc + 1, Top - 2), Qt::white);
                    Canvas->fillRect(EdgeRect(XL, Y, XL + WDoc + 1, Top + HDoc + 1), Qt::white);
                    // The white has also covered the page background below a short page, so that
                    // is drawn again, clipped to the strip under Y.
                    if (FOptions.testFlag(htPrintBackground) && Y - Top < HDoc) {
                        SetDeviceClip(*Canvas, EdgeRect(LeftDev, Trunc(double(Y) * PPIY / ScaledPPI) + 2,
                                                        LeftDev + WidthDev, TopDev + HeightDev));
                        PrintBackground(*Canvas, MLeft + XOrigin, Top, WDoc, HDoc, FPaintPanel->Color());
                    }
                    // The pen, font and brush from before the sheet go back, so that the handlers
                    // below do not inherit what the document set last.
                    Canvas->setPen(HeldPen);
                    Canvas->setFont(HeldFont);
                    Canvas->setBrush(HeldBrush);
                };
                RunTablePartLoop(*this, *Copy, *Canvas, L);
                Canvas->setClipping(false);

                // Checked again because FPage also rises within the sheet loop and can pass ToPage
                // partway across a wide page.
                if (InRange && FPage <= ToPage) {
                    Canvas->setPen(HeldPen);
                    SetDeviceClip(*Canvas, PageClip);
                    if (FOnPrintHeader) {
                        SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, XOrigin, 0);
                        FOnPrintHeader(this, Canvas, FPage, PageW, Top, StopPrinting);
                    }
                    if (FOnPrintFooter) {
                        // The footer handler gets an origin at the end of the document area, so it
                        // draws from 0 down to the height passed to it.
                        SetMapping(*Canvas, ScaledPPI, PPIX, PPIY, XOrigin, -(Top + HDoc));
                        FOnPrintFooter(this, Canvas, FPage, PageW, PageH - (Top + HDoc), StopPrinting);
                    }
                    PrintHtmlPart(true);
                    PrintHtmlPart(false);
                    Canvas->setClipping(false);
                }

                // A handler changed the top margin. Going from 2.54 to 5.08 cm at 96 logical
                // pixels per inch moves Top down by 96 and shortens HDoc by 96, so the bottom edge
                // stays. It applies from the next sheet on.
                if (PrintMarginTop() != LastMarginTop) {
                    const double D = PrintMarginTop() - SavedTop;
                    const int32_t DLog = Trunc(D / 2.54 * ScaledPPI);
                    const int32_t DDev = Trunc(D / 2.54 * PPIY);
                    if (HDoc0 - DLog <= 0 || HeightDev0 - DDev <= 0)
                        throw EIllegalArgument(QStringLiteral("The print margins leave no room on the page."));
                    Top = Top0 + DLog;
                    HDoc = HDoc0 - DLog;
                    TopDev = TopDev0 + DDev;
                    HeightDev = HeightDev0 - DDev;
                    ARect = EdgeRect(MLeft, Top, MLeft + WDoc, Top + HDoc);
                    DocClip = DocRegion();
                    LastMarginTop = PrintMarginTop();
                }
                if (K < HPages - 1) {
                    if (InRange) {
                        Prn->NewPage();
                        Canvas = Prn->Canvas(); // a page printer gives each sheet its own canvas
                    }
                    // Each sheet of a wide page counts as a page of its own, also outside the
                    // range, where no paper is used.
                    ++FPage;
                }
            }
            TopPage = Copy->PageBottom;
            QApplication::processEvents();
            if (FOnPageEvent)
                FOnPageEvent(this, FPage, StopPrinting);
            // Ends when no more than the bottom margin remains. The second test stops a page that
            // made no progress, which would otherwise repeat forever.
            if (TopPage >= DocHeight - MarginHeight() || TopPage <= LastTop)
                StopPrinting = true;
            LastTop = TopPage;
            // A new sheet is asked for only between two wanted pages. When the next page is
            // FromPage itself, the page opened at the start is still unused and serves for it.
            if (!StopPrinting && FromPage <= FPage && FPage < ToPage) {
                Prn->NewPage();
                Canvas = Prn->Canvas();
            }
            ++FPage;
        }
        // A multi-print job may go on with this canvas, so it is left in plain device coordinates.
        if (Canvas)
            Canvas->resetTransform();
    } catch (...) {
        EndPass(true);
        throw;
    }
    EndPass(false);
    return FPage;
}

// Only chooses the mode: with NoOutput the pages are laid out and counted, else they are recorded
// as well.
int32_t THtmlPane::PrintPreview(TMetaFilePrinter* Prn, bool NoOutput, int32_t FromPage, int32_t ToPage)
{
    return Print(Prn, FromPage, ToPage, NoOutput ? ThtPrintPreviewMode::ppNoOutput : ThtPrintPreviewMode::ppPreview);
}

int32_t THtmlPane::NumPrinterPages()
{
    double WidthRatio = 0;
    return NumPrinterPages(WidthRatio);
}

int32_t THtmlPane::NumPrinterPages(double& WidthRatio)
{
    // Counting runs the whole page loop, so the host's page event is held back; it would look like
    // a real print.
    TPageEventSuspender Suspend(*this);
    TMetaFilePrinter Counter;
    PrintPreview(&Counter, true, 1, INT_MAX);
    WidthRatio = FWidthRatio;
    return Counter.LastAvailablePage();
}

void THtmlPane::NumPrinterPages(TMetaFilePrinter* MFPrinter, int32_t& Width, int32_t& Height)
{
    TPageEventSuspender Suspend(*this);
    // Unlike the count above, this records the pages in the caller's printer. Width and Height are
    // those of the laid-out document in logical pixels, not of the paper.
    PrintPreview(MFPrinter, false, 1, INT_MAX);
    Width = FPrintedSize.x();
    Height = FPrintedSize.y();
}

// From here until ClosePrint or AbortPrint, Print calls without a printer go into this one job. A
// second call keeps the printer already open.
void THtmlPane::OpenPrint()
{
    if (!FvwP)
        FvwP = new TMetaFilePrinter(this);
}

void THtmlPane::ClosePrint()
{
    if (!FvwP)
        return;
    // The local pointer takes over the printer and FvwP is cleared before EndDoc, so if that
    // throws the printer is still freed and the pane keeps no dangling pointer.
    std::unique_ptr<ThtPrinter> P(FvwP);
    FvwP = nullptr;
    if (P->Printing())
        P->EndDoc();
}

void THtmlPane::AbortPrint()
{
    if (!FvwP)
        return;
    std::unique_ptr<ThtPrinter> P(FvwP);
    FvwP = nullptr;
    // Same handover as in ClosePrint, but the pages collected so far are given up.
    if (P->Printing())
        P->Abort();
}

THtmlPane* THtmlPane::CreateHeaderFooterViewer()
{
    // Never shown: it only holds the header or footer document.
    auto* V = new THtmlPane(nullptr);
    V->setAttribute(Qt::WA_DontShowOnScreen);
    V->hide();
    // The page's defaults are passed on so that a header or footer without styles of its own looks
    // like the document. The vertical margin is zero because the part must fit into the paper's
    // margin.
    V->SetDefBackground(DefBackground());
    V->SetDefFontName(DefFontName());
    V->SetDefFontSize(DefFontSize());
    V->SetDefFontColor(DefFontColor());
    V->SetCodePage(CodePage());
    V->SetMarginHeight(0);
    V->SetQuirksMode(GetUseQuirksMode() ? THtQuirksMode::qmQuirks : THtQuirksMode::qmStandards);
    V->SetStyleElements(StyleElements());
    V->SectionList()->PrintBackground = true;
    V->SectionList()->PrintTableBackground = true;
    return V;
}
