// Painting a laid-out table, its rows (with the page-break rules of printing)
// and its cells, and the questions the viewer asks about points and positions
// inside it.
#include "html/image/ht_image.h"
#include "html/foundation/html_log.h"
#include "html/layout/block_box_images.h"
#include "html/layout/box_borders.h"
#include "html/layout/html_document.h"
#include "html/layout/section_cells.h"
#include "html/layout/table_model.h"
#include "html/layout/table_nest_level.h"
#include "html/style/style_margins.h"

#include <QPainter>
#include <algorithm>

namespace {

// The cell's CSS border between the outer and the inner box. Collapsed, a
// cell paints half of each line it shares, where the relief of inset,
// outset, groove and ridge cannot show: those are drawn in their darker
// shade.
void PaintCellBorder(QPainter& Canvas, const QRect& Outer, const QRect& Inner, const ThtMarginArray& M,
                     const ThtDocument* Doc, bool Collapsed)
{
    // Stays empty without a document; Color below then falls back to ThtColorToRGB alone.
    ThtThemedColorFunc Themed;
    if (Doc)
        Themed = [Doc](ThtColor C, ThtStyleElement E) { return ThtColorToRGB(Doc->ThemedColor(C, E)); };
    // The array holds plain integers, so a value outside the enum's range up to bssDouble counts
    // as no border instead of being cast blindly.
    auto Style = [&](int I) {
        const int32_t V = M[size_t(I - cMarginFirst)];
        return V >= 0 && V <= int32_t(ThtBorderStyle::bssDouble) ? ThtBorderStyle(V) : ThtBorderStyle::bssNone;
    };
    auto Relief = [](ThtBorderStyle S) {
        return S == ThtBorderStyle::bssInset || S == ThtBorderStyle::bssOutset || S == ThtBorderStyle::bssGroove ||
               S == ThtBorderStyle::bssRidge;
    };
    // Darkening works on real RGB values, so the colour goes through the theme first. Other
    // styles, and all separate borders, keep their colour as stored.
    auto Color = [&](int I, int StyleIndex) {
        const ThtColor C = M[size_t(I - cMarginFirst)];
        if (!Collapsed || !Relief(Style(StyleIndex)))
            return C;
        return DarkerColor(Themed ? Themed(C, ThtStyleElement::htseClient) : ThtColorToRGB(C));
    };
    // Tests the same condition as Color: a collapsed ridge comes out as a solid line in the
    // darkened colour. Changing one without the other would give a darkened relief or a plain
    // solid.
    auto Drawn = [&](int I) {
        const ThtBorderStyle S = Style(I);
        return Collapsed && Relief(S) ? ThtBorderStyle::bssSolid : S;
    };
    const ThtBorderColors Colors{Color(BorderLeftColor, BorderLeftStyle), Color(BorderTopColor, BorderTopStyle),
                                 Color(BorderRightColor, BorderRightStyle),
                                 Color(BorderBottomColor, BorderBottomStyle)};
    const ThtBorderStyles Styles{Drawn(BorderLeftStyle), Drawn(BorderTopStyle), Drawn(BorderRightStyle),
                                 Drawn(BorderBottomStyle)};
    const ThtColor Background = M[size_t(BackgroundColor - cMarginFirst)];
    DrawBoxBorder(Canvas, Outer, Inner, Colors, Styles, Background, Doc && Doc->Printing, Themed);
}

}  // namespace

// Rows and cells ----------------------------------------------------------------

int32_t TCellList::Draw(QPainter* Canvas, ThtDocument* Document, const QRect& ARect,
                        const std::vector<int32_t>& Widths, int32_t X, int32_t Y, int32_t YOffset,
                        int32_t CellSpacingHorz, int32_t CellSpacingVert, bool Border, ThtColor Light, ThtColor Dark)
{
    // Every path returns the row's full bottom, even when the row is held back for the next page,
    // so the rows after it keep their places.
    const int32_t Result = Y + RowHeight;
    // Y is a document position and YO the same point on the canvas: ARect is compared with YO,
    // PageBottom with Y.
    const int32_t YO = Y - YOffset;
    const int32_t Half = CellSpacingVert / 2;
    const bool Printing = Document && Document->Printing;
    // The page bottom only ever moves up, so the highest cut wins. With PageBottom 1000, a row at
    // 960 cuts it to 960; a later row asking for 1010 changes nothing.
    auto CutPage = [&](int32_t P) {
        if (P < Document->PageBottom) {
            Document->PageShortened = true;
            Document->PageBottom = P;
        }
    };
    if (Printing) {
        if (BreakBefore) {
            // A row already at or above the top of the page has had its break. Without this test
            // it would be put off again on the following page and never be painted.
            if (YO > ARect.top()) {
                CutPage(Y + Half);
                return Result;
            }
        } else if (KeepIntact) {
            // First tries to keep the row together with the rows its cells span into, then the row
            // alone. Something taller than the page is not moved, as no page could hold it: with
            // 1000 pixels of page, a span of 1200 fails the first test, but its row of 300 can
            // still pass the second.
            if (YO > ARect.top() && Y + RowSpanHeight > Document->PageBottom
                && RowSpanHeight < ARect.bottom() + 1 - ARect.top()) {
                CutPage(Y);
                return Result;
            }
            if (YO > ARect.top() && Y + RowHeight > Document->PageBottom
                && RowHeight < ARect.bottom() + 1 - ARect.top()) {
                CutPage(Y + Half);
                return Result;
            }
        } else if (BreakAfter) {
            // Cuts only when the row ends below the top of this page; a row finished on an earlier
            // page would otherwise cut this one too. There is no return, as the row itself still
            // belongs above the cut.
            if (Y + RowHeight > ARect.top() + Document->YOff)
                CutPage(Y + RowHeight + Half);
        }
        // A short row is never split across pages.
        if (RowSpanHeight <= 100 && Y + RowSpanHeight > Document->PageBottom) {
            CutPage(Y);
            return Result;
        }
    }
    // Uses the span height, because a cell reaching down into later rows is painted by the row it
    // starts in. With the view starting at 0, a row at -50 of height 30 is out of view, but with a
    // span height of 90 it reaches 40 and is drawn.
    const bool InView = YO + RowSpanHeight >= ARect.top() && YO < ARect.bottom() + 1;
    // A positioned box in a cell may paint where its row does not.
    const bool Pinned = !Printing && Document && Document->HasPositionedBlocks && HoldsBoxPaintingAway(*this);
    if ((InView && (!Printing || Y < Document->PageBottom)) || Pinned) {
        int32_t CX = X;
        for (int I = 0; I < Count(); ++I) {
            TCellObjBase* E = FItems[size_t(I)].get();
            // Places without a cell of their own paint nothing, yet the step below still adds
            // their column width. With widths 100, 50 and 80 and a first cell spanning two
            // columns, the third place is drawn at X + 150.
            if (E && E->FColSpan > 0 && E->FRowSpan > 0)
                E->Draw(Canvas, ARect, CX, Y, CellSpacingHorz, CellSpacingVert, Border, Light, Dark);
            if (I < int(Widths.size()))
                CX += Widths[size_t(I)];
        }
    }
    return Result;
}

// Paints from back to front: background colour, background picture, content, then the border. X
// and Y are the corner before the cell spacing, with Y in document coordinates. The two relief
// colours are not used here.
void TCellObj::Draw(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y, int32_t CellSpacingHorz,
                    int32_t CellSpacingVert, bool Border, ThtColor, ThtColor)
{
    ThtDocument* Doc = FCell->Document();
    const int32_t YOff = Doc ? Doc->YOff : 0;
    const int32_t YO = Y - YOff;
    const int32_t ATop = ARect.top();
    const int32_t ABottom = ARect.bottom() + 1;
    // Edges as left, top, right, bottom; right and bottom are exclusive.
    const int32_t OL = X + CellSpacingHorz, OT = YO + CellSpacingVert, OR = X + FWd, OB = YO + FHt;
    // FWd and FHt include the spacing before the cell. With X 10, spacing 2, FWd 100 and borders
    // of 1, the outer box runs from 12 to 110 and the inner one from 13 to 109.
    const int32_t IL = OL + FBrd.Left, IT = OT + FBrd.Top, IR = OR - FBrd.Right, IB = OB - FBrd.Bottom;
    // The background is limited to the view plus two pixels above it. With the view at 0 and an
    // inner top of -300, painting starts at -2 and TopSkip is 298, so the picture's pattern stays
    // in place while scrolling.
    const int32_t VisTop = std::max(IT, ATop - 2);
    const int32_t VisH = std::min(IB - VisTop, ABottom - VisTop);
    const int32_t TopSkip = std::max(0, ATop - 2 - IT);
    FCell->MyRect = TSectionBase::EdgeRect(OL, OT, OR, OB);
    // The rectangle is in canvas coordinates, so it holds only for this scroll offset and paint
    // cycle; both are stored with it.
    FCell->MyRectAt = {YOff, Doc ? Doc->CycleNumber : 0};
    // A positioned box inside may paint in view while the cell does not.
    const bool Pinned = Doc && !Doc->Printing && Doc->HasPositionedBlocks && HoldsBoxPaintingAway(*FCell);
    // The exception is caught between save and restore, so a failing cell cannot leave its clip on
    // the canvas for the cells after it. The clip is intersected, which keeps that of an enclosing
    // cell in force.
    auto DrawContent = [&] {
        Canvas->save();
        try {
            if (FHideOverflow)
                Canvas->setClipRect(TSectionBase::EdgeRect(OL, OT, OR, OB), Qt::IntersectClip);
            FCell->Draw(Canvas, ARect, FWd - FHzSpace - CellSpacingHorz, X + FPad.Left + FBrd.Left + CellSpacingHorz,
                        Y + FPad.Top + FBrd.Top + FYIndent, ARect.left(), 0);
        } catch (const std::exception& E) {
            // The rest of the table still paints.
            LogHtmlSkipped("TCellObj.Draw", QStringLiteral("cell content"), E);
        }
        Canvas->restore();
    };
    // A cell below the view skips all painting except that of a positioned box inside, but DrawYY
    // is still set because the hit tests compare against it.
    if (OT > ABottom) {
        if (Canvas && Pinned && FCell->Count() > 0)
            DrawContent();
        FCell->DrawYY = Y;
        return;
    }
    // The flag stays set while the picture is missing or pending, so each paint asks again. Any
    // other outcome clears it, and the tiling is not repeated by every paint.
    if (NeedDoImageStuff) {
        ThtImage* Picture = BGImage ? BGImage->Image() : nullptr;
        if (!BGImage) {
            NeedDoImageStuff = false;
        } else if (!Picture || Picture == PendingImage()) {
            // Still awaited: tiled by a later paint.
        } else if (Picture == BrokenImage()) {
            BGImage.reset();
            NeedDoImageStuff = false;
        } else {
            try {
                TiledImage.reset();
                Picture->TileImage(FPRec, FWd - CellSpacingHorz, FHt - CellSpacingVert, TiledImage, NoMask);
            } catch (const std::exception& E) {
                // A picture that cannot be tiled is dropped for good.
                LogHtmlSkipped("TCellObj.Draw", QStringLiteral("background picture"), E);
                BGImage.reset();
                TiledImage.reset();
            }
            NeedDoImageStuff = false;
        }
    }
    const bool ShowImage = !NeedDoImageStuff && BGImage && BGImage->Image() && BGImage->Image() != PendingImage()
                           && (!Doc || Doc->ShowImages);
    if (Canvas && FCell->BkGnd && !FHidden && !(Doc && Doc->IsCopy() && ShowImage)) {
        ThtColor C = RGBColor(FCell->BkColor.red(), FCell->BkColor.green(), FCell->BkColor.blue());
        if (Doc)
            C = Doc->ThemedColor(C, ThtStyleElement::htseClient);
        C |= PaletteRelative;
        int32_t L = IL, T = VisTop, R = IR, B = VisTop + VisH;
        // Each comparison adds 0 or 1, so only sides with a border width grow.
        if (!FHasBorderStyle) {
            // Borders drawn by the table itself overlap the background by a pixel.
            L -= MarginAt(MargArray, BorderLeftWidth) > 0;
            T -= MarginAt(MargArray, BorderTopWidth) > 0;
            R += MarginAt(MargArray, BorderRightWidth) > 0;
            B += MarginAt(MargArray, BorderBottomWidth) > 0;
        } else if (Border) {
            --L, --T, ++R, ++B;
        }
        // The visible height is negative for a cell wholly above the view: with the view at 0 and
        // an inner bottom of -50, VisTop is -2 and VisH -48, and nothing is filled.
        if (R > L && B > T)
            Canvas->fillRect(TSectionBase::EdgeRect(L, T, R, B), ThtColorToQColor(C));
    }
    if (Canvas && ShowImage && TiledImage && VisH > 0 && !FHidden) {
        try {
            if (Doc && Doc->IsCopy())
                TiledImage->PrintUnstretched(*Canvas, IL, VisTop, IR - IL, VisH, 0, TopSkip, FCell->BkGnd);
            else
                TiledImage->DrawUnstretched(*Canvas, IL, VisTop, IR - IL, VisH, 0, TopSkip, FCell->BkGnd);
        } catch (const std::exception& E) {
            // The rest of the cell still paints.
            LogHtmlSkipped("TCellObj.Draw", QStringLiteral("background"), E);
        }
    }
    // Content and border are still painted when the cell lies less than 200 pixels outside the
    // view.
    const bool Visible = YO < ABottom + 200 && YO + FHt > -200;
    if (Canvas && (Visible || Pinned) && FCell->Count() > 0)
        DrawContent();
    FCell->DrawYY = Y;
    if (Canvas && Visible && !FHidden && (FCell->Count() > 0 || FShowEmptyCells)) {
        try {
            const TCellSides& Out = FCollapsedOut;
            const QRect Outer = TSectionBase::EdgeRect(OL - Out.Left, OT - Out.Top, OR + Out.Right, OB + Out.Bottom);
            PaintCellBorder(*Canvas, Outer, TSectionBase::EdgeRect(IL, IT, IR, IB), MargArray, Doc, FCollapsed);
        } catch (const std::exception& E) {
            LogHtmlSkipped("TCellObj.Draw", QStringLiteral("cell border"), E);
        }
    }
}

// The table ---------------------------------------------------------------------

int32_t THtmlTable::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager&, int32_t X, int32_t, int32_t)
{
    // Must live until the method returns: tables inside the cells are drawn meanwhile and have to
    // count as nested, so that only the outermost one repeats its head and foot.
    TTableNestLevel Nest(FDocument);
    const int32_t YY = YDraw;
    const int32_t YO = YY - (FDocument ? FDocument->YOff : 0);
    // Kept for the hit tests, which rebuild the column positions from it; they answer for the last
    // painted position.
    DrawX = X;
    DrawRect = EdgeRect(X, YY, X + TableWidth, YY + DrawHeight);
    const bool Printing = FDocument && FDocument->Printing;
    // A top-level table with head or foot rows repeats them on every page.
    if (Printing && Nest.Level() == 1 && HeadOrFoot && YY < FDocument->PageBottom
        && (!FDocument->PrintingTable || FDocument->PrintingTable == this)) {
        // Taken only while no other table is being printed in parts. DrawPrintPart then replaces
        // the plain walk over the rows.
        DrawPrintPart(Canvas, ARect, X, YY, FDocument->YOff);
        return YY + SectionHeight;
    }
    // Printing bypasses the view test, so that the rows can apply their page-break rules.
    // Visibility goes by DrawHeight, while the position returned to the flow goes by
    // SectionHeight.
    if ((YO + DrawHeight >= ARect.top() && YO < ARect.bottom() + 1) || Printing ||
        (FDocument && FDocument->HasPositionedBlocks && HoldsBoxPaintingAway(this)))
        DrawRows(Canvas, ARect, X, YY);
    return YY + SectionHeight;
}

void THtmlTable::DrawRows(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y)
{
    const int32_t YOff = FDocument ? FDocument->YOff : 0;
    // The order matters in printing: a cut made by one row lowers the limit that the following
    // rows are tested against.
    for (const auto& Row : Rows)
        Y = Row->Draw(Canvas, FDocument, ARect, Widths, X, Y, YOff, FCellSpacingHorz, FCellSpacingVert,
                      BorderWidth > 0, BorderColorLight, BorderColorDark);
}

// Hit tests and searches --------------------------------------------------------

bool THtmlTable::InBox(int32_t X, int32_t Y) const
{
    return Y >= ContentTop && Y < ContentBot && X >= DrawX && X <= DrawX + TableWidth;
}

// Needs an earlier paint, which sets DrawX and each cell's DrawYY. The height tested is the
// cell's, not the row's: a cell at 100 with height 80 is found at 150 through its first row, even
// if the second starts at 140.
TCellObj* THtmlTable::CellAt(int32_t X, int32_t Y) const
{
    for (const auto& Row : Rows) {
        int32_t Left = DrawX;
        for (int I = 0; I < Row->Count(); ++I) {
            auto* C = CellOf((*Row)[I]);
            if (C && X >= Left && X < Left + C->FWd && Y >= C->Cell()->DrawYY && Y < C->Cell()->DrawYY + C->FHt)
                return C;
            if (I < int(Widths.size()))
                Left += Widths[size_t(I)];
        }
    }
    return nullptr;
}

ThtguResultType THtmlTable::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle)
{
    // Cleared before any test, so a miss leaves no result of an earlier call behind.
    UrlTarg = nullptr;
    FormControl = nullptr;
    ATitle.clear();
    if (!InBox(X, Y))
        return 0;
    TCellObj* C = CellAt(X, Y);
    return C ? C->Cell()->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle) : ThtguResultType(0);
}

bool THtmlTable::PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY)
{
    if (InBox(X, Y))
        if (TCellObj* C = CellAt(X, Y); C && C->Cell()->PtInObject(X, Y, Obj, IX, IY))
            return true;
    // A point that no cell's content claims can still hit the table as a section.
    return TSectionBase::PtInObject(X, Y, Obj, IX, IY);
}

int32_t THtmlTable::FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                               bool& Intext) const
{
    if (!InBox(X, Y))
        return -1;
    // Walks like CellAt, but goes on when the cell under the point has no cursor position to give,
    // so another cell covering the same point can still answer.
    for (const auto& Row : Rows) {
        int32_t Left = DrawX;
        for (int I = 0; I < Row->Count(); ++I) {
            auto* C = CellOf((*Row)[I]);
            if (C && X >= Left && X < Left + C->FWd && Y >= C->Cell()->DrawYY && Y < C->Cell()->DrawYY + C->FHt) {
                const int32_t P = C->Cell()->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
                if (P >= 0)
                    return P;
            }
            if (I < int(Widths.size()))
                Left += Widths[size_t(I)];
        }
    }
    return -1;
}

namespace {

// Real cells of the table in order (or from the last row and cell back).
template <class F> bool EachCell(const TRowList& Rows, bool Backward, F&& Visit)
{
    const int N = int(Rows.size());
    // Visit returns true to end the walk, and the result tells whether it did. Backward reverses
    // both the rows and the cells: for two rows of two, (1,1), (1,0), (0,1), (0,0).
    for (int R = Backward ? N - 1 : 0; Backward ? R >= 0 : R < N; R += Backward ? -1 : 1) {
        const TCellList* Row = Rows[size_t(R)].get();
        if (!Row)
            continue;
        const int M = Row->Count();
        for (int I = Backward ? M - 1 : 0; Backward ? I >= 0 : I < M; I += Backward ? -1 : 1)
            if (auto* C = CellOf((*Row)[I]))
                if (Visit(*C->Cell()))
                    return true;
    }
    return false;
}

}  // namespace

bool THtmlTable::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    // The range is half open: with StartCurs 100 and Len 20, positions 100 to 119 are looked up in
    // the cells and 120 is refused without a walk.
    if (Len <= 0 || Cursor < StartCurs || Cursor >= StartCurs + Len)
        return false;
    return EachCell(Rows, false, [&](TCellObjCell& Cell) { return Cell.CursorToXY(Canvas, Cursor, X, Y); });
}

bool THtmlTable::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const
{
    // Set before the range test, so Obj is null also when the position lies outside the table.
    Obj = nullptr;
    if (Len <= 0 || Pos < StartCurs || Pos >= StartCurs + Len)
        return false;
    return EachCell(Rows, false, [&](TCellObjCell& Cell) { return Cell.GetChAtPos(Pos, Ch, Obj); });
}

int32_t THtmlTable::FindString(int32_t From, const QString& ToFind, bool MatchCase) const
{
    int32_t Result = -1;
    // The lambda stores each cell's answer and stops at the first that is not negative. Without a
    // match the last negative answer remains, or -1 for a table without cells.
    EachCell(Rows, false, [&](TCellObjCell& Cell) { return (Result = Cell.FindString(From, ToFind, MatchCase)) >= 0; });
    return Result;
}

int32_t THtmlTable::FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const
{
    int32_t Result = -1;
    // Cells are asked from the last back, so the match nearest the end of the table is returned
    // rather than the first one.
    EachCell(Rows, true, [&](TCellObjCell& Cell) { return (Result = Cell.FindStringR(From, ToFind, MatchCase)) >= 0; });
    return Result;
}

int32_t THtmlTable::FindSourcePos(int32_t DocPos) const
{
    int32_t Result = -1;
    EachCell(Rows, false, [&](TCellObjCell& Cell) { return (Result = Cell.FindSourcePos(DocPos)) >= 0; });
    return Result;
}

int32_t THtmlTable::FindDocPos(int32_t SourcePos, bool Prev) const
{
    int32_t Result = -1;
    // Prev sets both the order of the cells and the direction of the search inside each; the two
    // have to agree for the first answer to be the nearest.
    EachCell(Rows, Prev, [&](TCellObjCell& Cell) { return (Result = Cell.FindDocPos(SourcePos, Prev)) >= 0; });
    return Result;
}

void THtmlTable::AddDocPosSections(std::vector<const TSection*>& Sections) const
{
    EachCell(Rows, false, [&](TCellObjCell& Cell) {
        Cell.AddDocPosSections(Sections);
        // Returning false keeps the walk going, so every cell adds its sections, in document
        // order.
        return false;
    });
}

void THtmlTable::CopySelectedText()
{
    // Forward order makes the cells' text arrive row by row, and no cell ends the walk.
    EachCell(Rows, false, [](TCellObjCell& Cell) {
        Cell.CopySelectedText();
        return false;
    });
}
