// A top-level table with head or foot rows printed across pages: the foot
// rows close every page the table spans and the head rows open the next.
// The page loop paints the parts this code asks for through the print record.

#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/table_model.h"
#include "html/style/style_properties.h"

#include <QPainter>
#include <algorithm>

// Each call does one step of the printing and leaves the next one in TablePartRec. A table with
// head and foot rows that is too long for its page starts in Normal and then goes round through
// DoFoot, DoHead and DoBody1 until the rest fits and the state is Normal again. The body steps
// paint the whole table from the same Y0 each time; PageBottom limits what belongs to the current
// page, and BodyBreak remembers where the next page has to go on.
void THtmlTable::DrawPrintPart(QPainter* Canvas, const QRect& ARect, int32_t X, int32_t Y0, int32_t YOff)
{
    ThtDocument& Doc = *FDocument;
    const int32_t S = FCellSpacingVert;
    const TBlock* Block = OwnerTableBlock();
    const int32_t TopBorder = Block ? Block->Marg(BorderTopWidth) : 0;
    const int32_t BottomBorder = Block ? Block->Marg(BorderBottomWidth) : 0;
    const int32_t RowCount = int32_t(Rows.size());
    const bool HasFoot = FootStartRow >= 0 && FootStartRow < RowCount;

    // The bounds are clamped to the existing rows, and each row starts at the Y that the Draw of
    // the row before returned.
    auto PaintRows = [&](int32_t From, int32_t To, int32_t Y) {
        for (int32_t I = std::max(0, From); I < std::min(To, RowCount); ++I)
            Y = Rows[size_t(I)]->Draw(Canvas, FDocument, ARect, Widths, X, Y, YOff, FCellSpacingHorz, FCellSpacingVert,
                                      BorderWidth > 0, BorderColorLight, BorderColorDark);
    };
    auto PaintAll = [&] { PaintRows(0, RowCount, Y0); };
    // The page loop reads the record of the document's PrintingTable.
    auto SetViewerRecord = [&] { Doc.PrintingTable = this; };
    auto Request = [&](TTablePartType State, int32_t Start, int32_t Height) {
        TablePartRec.TablePart = State;
        TablePartRec.PartStart = Start;
        TablePartRec.PartHeight = Height;
        SetViewerRecord();
    };
    auto RequestHead = [&] { Request(TTablePartType::DoHead, Y0 - TopBorder, HeaderHeight + TopBorder); };
    // After a page's body rows: the foot closes the page, else the head opens
    // the next one.
    auto RequestAfterBody = [&] {
        // With S 2 the foot's part is 4 higher than its rows and bottom border together, with S 0
        // it is 1 higher. Without foot and head rows the record keeps its state.
        if (HasFoot)
            Request(TTablePartType::DoFoot, Y0 + FootOffset, std::max(2 * S, S + 1) + FootHeight + BottomBorder);
        else if (HeaderHeight > 0)
            RequestHead();
        SetViewerRecord();
    };
    // Taken from the page bottom as it is on entry, before a case below lowers it.
    const bool RestFits = Doc.PageBottom > Y0 + SectionHeight + BottomBorder;

    switch (TablePartRec.TablePart) {
    case TTablePartType::Normal: {
        Doc.PrintingTable = this;
        if (Doc.PageBottom - Y0 >= SectionHeight + BottomBorder) {
            PaintAll();
            Doc.PrintingTable = nullptr;
            return;
        }
        const size_t FirstBody = size_t(std::max(0, HeaderRowCount));
        const int32_t FirstH =
            HeaderHeight + FootHeight + (FirstBody < Rows.size() ? Rows[FirstBody]->RowHeight : 0);
        // With head 40, foot 30 and a first body row of 50, FirstH is 120, so a table at Y0 900
        // does not start on a page that ends at 1000. A table already at the top of the page, or a
        // FirstH no page can hold, must not be put off, as the next page would put it off again.
        if (Y0 - YOff > ARect.top() && Y0 + FirstH > Doc.PageBottom && FirstH < ARect.height()) {
            // The table starts on the next page.
            const int32_t Cut = Y0 + S / 2;
            if (Cut < Doc.PageBottom) {
                Doc.PageShortened = true;
                Doc.PageBottom = Cut;
            }
            return;
        }
        Doc.PageBottom = Doc.PageBottom - FootHeight - S - BottomBorder - 5;
        PaintAll();
        // Read after painting, so that a page bottom changed while the rows were drawn is the one
        // the next body part continues from.
        BodyBreak = Doc.PageBottom;
        RequestAfterBody();
        return;
    }
    case TTablePartType::DoFoot:
        if (HasFoot)
            PaintRows(FootStartRow, RowCount, TablePartRec.PartStart);
        if (HeaderHeight > 0)
            RequestHead();
        else
            Request(TTablePartType::DoBody3, BodyBreak - 1, TablePartRec.PartHeight);
        return;
    case TTablePartType::DoHead:
        PaintRows(0, HeaderRowCount, Y0);
        Request(TTablePartType::DoBody1, BodyBreak - 1, TablePartRec.PartHeight);
        return;
    case TTablePartType::DoBody1:
        if (RestFits) {
            PaintAll();
            TablePartRec.TablePart = TTablePartType::Normal;
            return;
        }
        // Foot rows and bottom border are taken off before the body is painted: a page bottom of
        // 1000 with foot 30, S 2 and border 1 becomes 971.
        Doc.PageBottom = Doc.PageBottom - FootHeight + std::max(S, 1) - BottomBorder;
        PaintAll();
        BodyBreak = Doc.PageBottom;
        RequestAfterBody();
        return;
    case TTablePartType::DoBody2: {
        if (RestFits) {
            PaintAll();
            TablePartRec.TablePart = TTablePartType::Normal;
            Doc.PrintingTable = nullptr;
            return;
        }
        const int32_t SavedBottom = Doc.PageBottom;
        PaintAll();
        BodyBreak = Doc.PageBottom;
        if (HasFoot) {
            Request(TTablePartType::DoFoot, Y0 + FootOffset, std::max(2 * S, S + 1) + FootHeight + BottomBorder);
        } else if (HeaderHeight > 0) {
            // BodyBreak keeps the end of the painted rows, while the page bottom returns to its
            // value from before painting.
            Doc.PageBottom = SavedBottom;
            RequestHead();
        }
        SetViewerRecord();
        return;
    }
    case TTablePartType::DoBody3:
        return;
    }
}
