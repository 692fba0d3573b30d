// Off-screen rendering of the viewer's document: sizes, bitmaps, pictures and
// paged pictures. Everything works on a copy of the document, so the screen
// keeps its layout, scroll position and selection.

#include "html/layout/html_document.h"
#include "html/layout/table_model.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/html_printer.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/table_part_loop.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <algorithm>

namespace
{

// The limit is inclusive: 4000 passes and 4001 throws. The messages in MakeBitmap and MakeMetaFile
// spell the number out, so they have to change with it.
constexpr int32_t cMaxRenderHeight = 4000;

// A rectangle from its edges (right and bottom just outside the area).
QRect EdgeRect(int32_t L, int32_t T, int32_t R, int32_t B)
{
    // QRect takes a size, and its own bottom() is the last row inside: edges 10 and 30 give height
    // 20 and bottom() 29. Callers therefore add 1 to get back to the outer edge.
    return QRect(L, T, R - L, B - T);
}

} // namespace

// Draws one page. A table split across pages is drawn in parts, and the part that is due sits in
// the table's own record, reached through Viewer.TablePartRec. That record carries over between
// calls, so the next page resumes where this one stopped; the caller clears the pointer before the
// first page.
void RunTablePartLoop(THtmlPaneBase& Viewer, ThtDocument& Copy, QPainter& Canvas, const TTablePartLoop& L)
{
    const QRect& A = L.Area;
    const int32_t W = A.width();
    auto Paint = [&](const QRect& R, int32_t X) { Copy.Draw(&Canvas, R, W, X, 0, 0, 0); };
    // The table whose parts are in progress names itself in the document.
    auto Sync = [&] {
        // With no table printing, the pointer keeps its last value instead of being cleared.
        if (Copy.PrintingTable)
            Viewer.TablePartRec = &Copy.PrintingTable->TablePartRec;
    };
    Sync();
    for (;;) {
        TTablePartRec* Rec = Viewer.TablePartRec;
        // No record means that no table is split, which is drawn like Normal.
        const TTablePartType S = Rec ? Rec->TablePart : TTablePartType::Normal;
        switch (S) {
        case TTablePartType::Normal:
            Paint(A, L.DrawX);
            L.EndOfPage(Copy.PageBottom - Copy.YOff);
            break;
        case TTablePartType::DoHead: {
            // Moves the document so that PartStart lands on the page's top edge: with PartStart
            // 5000 and top 40 the offset is 4960, and 5000 - 4960 is 40 again.
            Copy.SetYOffset(Rec->PartStart - A.top());
            const QRect R = EdgeRect(A.left(), A.top(), A.right() + 1, A.top() + Rec->PartHeight);
            L.Clip(L.HeadClipTop, R.bottom() + 1);
            Paint(R, L.DrawX);
            break;
        }
        case TTablePartType::DoBody1:
        case TTablePartType::DoBody3: {
            // PageBottom is in document coordinates, so the offset is taken off to get a row on
            // the page. With PageBottom 5060 and offset 4960 the body starts at 99, one row above
            // the end of the part before it.
            const int32_t Top = Copy.PageBottom - Copy.YOff - 1;
            Copy.SetYOffset(Rec->PartStart - Top);
            // The first pass draws out of sight at HiddenX; PageBottom is read after it to learn
            // where the rows break. Only then can the visible pass be clipped to that height.
            Paint(EdgeRect(A.left(), Top, A.right() + 1, A.bottom() + 1), L.HiddenX);
            Sync();
            // The record is fetched again after Sync, since the hidden pass may have changed which
            // table is printing. DoBody2 has to be set before the visible pass draws.
            if (TTablePartRec* Now = Viewer.TablePartRec)
                Now->TablePart = TTablePartType::DoBody2;
            const int32_t Bottom = Copy.PageBottom - Copy.YOff + 1;
            L.Clip(Top, Bottom);
            Paint(EdgeRect(A.left(), Top, A.right() + 1, Bottom), L.DrawX);
            // Tested after the visible pass, as drawing may have changed the part; once it is
            // Normal again, the end-of-page step is left out.
            if (!Viewer.TablePartRec || Viewer.TablePartRec->TablePart != TTablePartType::Normal)
                L.EndOfPage(Copy.PageBottom - Copy.YOff);
            break;
        }
        case TTablePartType::DoFoot: {
            // The foot is drawn from another place in the document, which must not decide where
            // the next page starts. The body's PageBottom is therefore put back after painting.
            const int32_t SavedBottom = Copy.PageBottom;
            const int32_t Top = Copy.PageBottom - Copy.YOff;
            const int32_t Bottom = Top + Rec->PartHeight;
            L.Clip(Top, Bottom);
            Copy.SetYOffset(Rec->PartStart - Top);
            Paint(EdgeRect(A.left(), Top, A.right() + 1, Bottom), L.DrawX);
            Copy.PageBottom = SavedBottom;
            break;
        }
        case TTablePartType::DoBody2:
            break;
        }
        Sync();
        const TTablePartRec* After = Viewer.TablePartRec;
        if (!After)
            return;
        const TTablePartType N = After->TablePart;
        // These three parts end the page: Normal has nothing left to add, and a head or DoBody3
        // opens the next page. Other parts, such as a foot after the body, go round again on this
        // page.
        if (N == TTablePartType::Normal || N == TTablePartType::DoHead || N == TTablePartType::DoBody3)
            return;
    }
}

QSize THtmlPane::FullDisplaySize(int32_t FormatWidth)
{
    if (FormatWidth <= 0)
        return QSize(0, 0);
    // Measured at the screen's resolution, as the paint panel would.
    QImage Scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Dots per metre from dots per inch: 96 / 0.0254 is about 3779.5, rounded to 3780.
    const int Dpm = qRound(PixelsPerInch() / 0.0254);
    Scratch.setDotsPerMeterX(Dpm);
    Scratch.setDotsPerMeterY(Dpm);
    QPainter Canvas(&Scratch);
    auto Copy = std::make_unique<ThtDocument>(*FSectionList);
    int32_t ScrollWidth = 0, Curs = 0;
    const int32_t Height = Copy->DoLogic(&Canvas, 0, FormatWidth, 300, 0, ScrollWidth, Curs);
    // The width is the one DoLogic reports through ScrollWidth, so it can differ from FormatWidth.
    return QSize(ScrollWidth, Height);
}

void THtmlPane::Draw(QPainter& Canvas, int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height)
{
    auto Copy = std::make_unique<ThtDocument>(*FSectionList);
    int32_t ScrollWidth = 0, Curs = 0;
    // Layout runs on each call and has to come first, because the background needs the document
    // height.
    const int32_t DocHeight = Copy->DoLogic(&Canvas, 0, FormatWidth, Height, 300, ScrollWidth, Curs);
    DrawBackgroundArea(Canvas, YTop, Width, Height, DocHeight);
    // A negative YTop shows the document from its top.
    Copy->SetYOffset(std::max(0, YTop));
    Copy->Draw(&Canvas, QRect(0, 0, Width, Height), 100000, 0, 0, 0, 0);
}

std::unique_ptr<QImage> THtmlPane::MakeBitmap(int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height)
{
    // Callers have to expect null while the viewer is processing or has no content.
    if (IsProcessing() || FSectionList->Count() == 0)
        return nullptr;
    if (Height > cMaxRenderHeight)
        throw EExcessiveSizeError(QStringLiteral("Vertical Height exceeds 4000"));
    // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
    auto Bitmap = std::make_unique<QImage>(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB888);
    const int Dpm = qRound(PixelsPerInch() / 0.0254);
    Bitmap->setDotsPerMeterX(Dpm);
    Bitmap->setDotsPerMeterY(Dpm);
    // A new QImage has undefined pixels until it is filled.
    Bitmap->fill(Qt::white);
    {
        // The inner scope ends the painter before the image is handed out.
        QPainter Canvas(Bitmap.get());
        Draw(Canvas, YTop, FormatWidth, Width, Height);
    }
    return Bitmap;
}

std::unique_ptr<QPicture> THtmlPane::MakeMetaFile(int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height)
{
    if (IsProcessing() || FSectionList->Count() == 0)
        return nullptr;
    if (Height > cMaxRenderHeight)
        throw EExcessiveSizeError(QStringLiteral("Vertical Height exceeds 4000"));
    auto MetaFile = std::make_unique<QPicture>();
    {
        QPainter Canvas(MetaFile.get());
        // A picture has no edges of its own, so the clip stands in for the border of a bitmap.
        Canvas.setClipRect(QRect(0, 0, Width, Height));
        Draw(Canvas, YTop, FormatWidth, Width, Height);
    }
    // Set once the painter has ended, so the picture reports the full area and not just the bounds
    // of what was drawn.
    MetaFile->setBoundingRect(QRect(0, 0, Width, Height));
    return MetaFile;
}

std::vector<std::unique_ptr<QPicture>> THtmlPane::MakePagedMetaFiles(int32_t Width, int32_t Height)
{
    std::vector<std::unique_ptr<QPicture>> Result;
    TablePartRec = nullptr;
    if (IsProcessing() || FSectionList->Count() == 0 || Width <= 0 || Height <= 0)
        return Result;
    // The record belongs to a table of the copy: it must not outlive it.
    struct TRecordReset
    {
        TTablePartRec*& Rec;
        // Runs on every way out, also when drawing throws.
        ~TRecordReset() { Rec = nullptr; }
    } Reset{TablePartRec};
    auto Copy = std::make_unique<ThtDocument>(*FSectionList);
    Copy->NoOutput = false;
    Copy->Printing = true;
    Copy->LinkDrawnEvent = OnLinkDrawn();
    int32_t TopPage = 0, LastTop = 0, DocHeight = 0;
    const QRect A(0, 0, Width, Height);
    const QColor Back = ThtColorToQColor(Copy->ThemedColorToRGB(Copy->BackGround, ThtStyleElement::htseClient));
    bool Done = false;
    while (!Done) {
        auto MetaFile = std::make_unique<QPicture>();
        {
            QPainter Canvas(MetaFile.get());
            // Layout needs a painter, so it waits for the first page's. Later pages reuse it: a
            // page that stays at 0 ends the loop, so this runs once.
            if (TopPage == 0) {
                int32_t ScrollWidth = 0, Curs = 0;
                DocHeight = Copy->DoLogic(&Canvas, 0, Width, Height, 0, ScrollWidth, Curs);
            }
            Copy->SetYOffset(TopPage);
            Canvas.fillRect(QRect(0, 0, Width + 1, Height), Back);
            TTablePartLoop L;
            L.Area = A;
            L.DrawX = 0;
            // Three page widths to the right is beyond the visible page.
            L.HiddenX = 3 * Width;
            L.Clip = [&Canvas, Width](int32_t Y1, int32_t Y2) {
                // ReplaceClip, because the parts of a page are clipped one after another and must
                // not be cut by the clip before.
                Canvas.setClipRect(EdgeRect(0, Y1, Width + 1, Y2), Qt::ReplaceClip);
            };
            L.HeadClipTop = 0;
            L.EndOfPage = [&Canvas, Width, Height, Back](int32_t P) {
                // The last part's clip would cut the fill, so it is lifted first.
                Canvas.setClipping(false);
                Canvas.fillRect(EdgeRect(0, P, Width + 1, Height + 1), Back);
            };
            RunTablePartLoop(*this, *Copy, Canvas, L);
        }
        MetaFile->setBoundingRect(QRect(0, 0, Width, Height));
        Result.push_back(std::move(MetaFile));
        TopPage = Copy->PageBottom;
        ++Copy->LinkPage;
        QApplication::processEvents();
        // With a height of 2500 and breaks at 980 and 1950, pages start at 0, 980 and 1950, and
        // reaching 2500 ends the loop. The second test stops it when a page makes no progress.
        Done = TopPage >= DocHeight || TopPage <= LastTop;
        LastTop = TopPage;
    }
    return Result;
}
