/*
 * Holds the passes over an ordered list of sections: adding, layout, painting, hit testing,
 * searching and copying. Layout stacks the items downwards and threads one character cursor
 * through them, which gives the list the StartCurs and Len that later lookups rely on. Layout and
 * painting need an indent manager in IMgr: TCell owns one, while a TBlockCell must be lent one
 * first. The lookups ask the items in turn and stop at the first that answers. A table cell adds
 * its own title and link where its content gave none.
 */
#include "html/layout/section_cells.h"
#include "html/layout/flow_margins.h"

#include "html/foundation/link_targets.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_section.h"

#include "platform/vesk_error.h"

#include <algorithm>

namespace {

// Only TCell sets IMgr by itself, so other lists reach this with null until somebody lends them a
// manager. Throwing here stops the pass before a null reference is formed.
TIndentManager& IndentsOf(TIndentManager* IMgr)
{
    if (!IMgr)
        throw EVeskError(QStringLiteral("TCellBasic: no indent manager for the layout of this list"));
    return *IMgr;
}

}  // namespace

// TCellBasic -----------------------------------------------------------------

TCellBasic::TCellBasic(TBlock* Parent) : TSectionBaseList(true), FOwnerBlock(Parent)
{
    // Without a parent FDocument stays null, which is why the passes below test it before use.
    if (Parent)
        FDocument = Parent->Document();
}

// Delegating first sets FDocument, which AppendSection then hands to each copied item.
TCellBasic::TCellBasic(TBlock* Parent, const TCellBasic& T) : TCellBasic(Parent)
{
    for (TSectionBase* S : T.FItems) {
        std::unique_ptr<TSectionBase> Copy = S->CreateCopy(this);
        Copy->AfterConstruction();
        // The pointer type picks the general overload, which sends text sections on to the other
        // one.
        Add(std::move(Copy), 0);
    }
}

// The document and owner are set before the item joins the list; release() then leaves the list as
// the sole owner.
void TCellBasic::AppendSection(std::unique_ptr<TSectionBase> Item)
{
    Item->SetDocument(FDocument);
    Item->SetOwnerCell(this);
    Append(Item.release());
}

void TCellBasic::Add(std::unique_ptr<TSectionBase> Item, int TagIndex)
{
    if (!Item)
        return;
    // AsSection() being non-null is what makes the static cast valid. Moving the pointer into a
    // unique_ptr of TSection selects the overload below instead of calling this one again.
    if (Item->AsSection()) {
        Add(std::unique_ptr<TSection>(static_cast<TSection*>(Item.release())), TagIndex);
        return;
    }
    AppendSection(std::move(Item));
}

TSection* TCellBasic::Add(std::unique_ptr<TSection> Section, int TagIndex)
{
    if (!Section)
        return nullptr;
    // A section without collected characters skips both the text processing and the emptiness
    // test, and is kept as it is.
    if (Section->HasCollectedChars()) {
        Section->ProcessText(TagIndex);
        const ThtWhiteSpaceStyle WS = Section->WhiteSpaceStyle;
        const bool Pre = WS == ThtWhiteSpaceStyle::wsPre || WS == ThtWhiteSpaceStyle::wsPreWrap
                         || WS == ThtWhiteSpaceStyle::wsPreLine;
        // Length 0 alone does not drop a section: an anchor name, a clear or preformatted white
        // space still matters on the page without text.
        if (!Pre && Section->Len == 0 && !Section->AnchorName && Section->Clearing() == ThtClearStyle::clrNone) {
            Section->CheckFree();
            return nullptr;
        }
    }
    // The raw pointer is taken first because the move empties Section.
    TSection* Kept = Section.get();
    AppendSection(std::move(Section));
    return Kept;
}

// True for the items that margin handling looks through: text of white space only and absolutely
// positioned blocks.
bool SkipForMargins(TSectionBase* S)
{
    // Asked for every item around each block that closes: the virtual
    // casts cost a call, a dynamic cast a walk of the class tree.
    if (TSection* T = S->AsSection())
        return T->IsWhiteSpaceOnly();
    if (TBlock* B = S->AsBlock())
        return B->Positioning() == ThtBoxPositionStyle::posAbsolute;
    return false;
}

// Zeroes the automatic top margin of the first item that counts and the automatic bottom margin of
// the last, if these are blocks. For blank text, block, block, blank text, First becomes 1 and
// Last 2. Returns true only when a bottom margin was zeroed, here or in a list item's cell.
bool TCellBasic::CheckLastBottomMargin()
{
    int First = 0;
    while (First < Count() && SkipForMargins(FItems[size_t(First)]))
        ++First;
    if (First < Count())
        if (TBlock* B = FItems[size_t(First)]->AsBlock(); B && B->TopAuto)
            B->MarginTop() = 0;
    int Last = Count() - 1;
    while (Last >= First && Last >= 0 && SkipForMargins(FItems[size_t(Last)]))
        --Last;
    // Reached with an empty list, or one where every item was skipped: First then equals Count()
    // and Last is one less.
    if (Last < 0 || Last < First)
        return false;
    TBlock* B = FItems[size_t(Last)]->AsBlock();
    if (!B)
        return false;
    // A closing list item passes the question to its own content, and its own bottom margin is not
    // looked at.
    if (B->IsListItem())
        return B->MyCell->CheckLastBottomMargin();
    if (B->BottomAuto) {
        B->MarginBottom() = 0;
        return true;
    }
    return false;
}

// Each item starts where the heights so far end: with Y 100 and heights 20 and 30, the items go to
// 100 and 120 and the result is 50. ScrollWidth becomes the widest item's.
int32_t TCellBasic::DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                            int32_t& ScrollWidth, int32_t& Curs)
{
    TIndentManager& Indents = IndentsOf(IMgr);
    StartCurs = Curs;
    int32_t H = 0;
    ScrollWidth = 0;
    for (TSectionBase* S : FItems) {
        int32_t SW = 0;
        H += S->DrawLogic1(Canvas, 0, Y + H, 0, 0, Width, AHeight, BlHt, Indents, SW, Curs);
        ScrollWidth = std::max(ScrollWidth, SW);
    }
    // The items have moved Curs on, so the difference is the number of character positions this
    // list covers.
    Len = Curs - StartCurs;
    return H;
}

// Returns what the last item's Draw1 gave. An empty list returns Y and needs no indent manager.
int32_t TCellBasic::Draw(QPainter* Canvas, const QRect& ARect, int32_t, int32_t X, int32_t Y, int32_t XRef,
                         int32_t YRef)
{
    int32_t Result = Y;
    if (FItems.empty())
        return Result;
    TIndentManager& Indents = IndentsOf(IMgr);
    for (TSectionBase* S : FItems)
        Result = S->Draw1(Canvas, ARect, Indents, X, XRef, YRef);
    return Result;
}

void TCellBasic::MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                             int32_t AvailableHeight)
{
    MinMaxWidthOf(Canvas, Min, Max, AvailableWidth, AvailableHeight, true);
}

// Items lie below one another, so the widest decides and nothing is added up: minimums 40 and 90
// with maximums 300 and 120 give Min 90 and Max 300. An empty list gives 0 for both and counts as
// free of the available size.
void TCellBasic::MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                               int32_t AvailableHeight, bool WithMax, int32_t Floor, bool* SizeFree)
{
    Min = 0;
    Max = 0;
    // Text sizes only the objects in it by the available size; plain blocks
    // say; other items are taken to depend on it.
    bool Free = true;
    for (TSectionBase* S : FItems) {
        int32_t Mn = 0, Mx = 0;
        TSection* T = S->AsSection();
        TBlock* B = T ? nullptr : S->AsBlock();
        // Only text and plain blocks can work out Min alone; other items go through the full
        // MinMaxWidth even without WithMax.
        const bool Plain = B && B->HasPlainMinMaxWidth();
        if (WithMax)
            S->MinMaxWidth(Canvas, Mn, Mx, AvailableWidth, AvailableHeight);
        else if (T)
            T->MinMaxWidthOf(Canvas, Mn, Mx, AvailableWidth, AvailableHeight, false, Floor);
        else if (Plain)
            B->MinMaxWidthOf(Canvas, Mn, Mx, AvailableWidth, AvailableHeight, false, Floor);
        else
            S->MinMaxWidth(Canvas, Mn, Mx, AvailableWidth, AvailableHeight);
        // Once false, Free stays false. Plain is tested before B is used, and it can be true only
        // when B is not null.
        if (T)
            Free = Free && T->Images().IsEmpty() && T->FormControls().IsEmpty();
        else
            Free = Free && Plain && B->MinMaxSizeFree();
        Min = std::max(Min, Mn);
        Max = std::max(Max, Mx);
    }
    if (SizeFree)
        *SizeFree = Free;
}

ThtguResultType TCellBasic::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                   TIDObject*& FormControl, QString& ATitle)
{
    UrlTarg = nullptr;
    FormControl = nullptr;
    ATitle.clear();
    for (TSectionBase* S : FItems) {
        // Cleared again for each item, so a title written by an item that then answered 0 does not
        // reach the caller.
        ATitle.clear();
        const ThtguResultType R = S->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
        if (R != 0)
            return R;
    }
    return 0;
}

// Zero is a valid position, so failure is -1 and the test is for zero or more.
int32_t TCellBasic::FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                               bool& Intext) const
{
    Intext = false;
    for (TSectionBase* S : FItems) {
        const int32_t R = S->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
        if (R >= 0)
            return R;
    }
    return -1;
}

int32_t TCellBasic::FindString(int32_t From, const QString& ToFind, bool MatchCase) const
{
    for (TSectionBase* S : FItems) {
        const int32_t R = S->FindString(From, ToFind, MatchCase);
        if (R >= 0)
            return R;
    }
    return -1;
}

// Walks the items backwards, so that the match nearest the end of the list is found first.
int32_t TCellBasic::FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const
{
    for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
        const int32_t R = (*It)->FindStringR(From, ToFind, MatchCase);
        if (R >= 0)
            return R;
    }
    return -1;
}

int32_t TCellBasic::FindSourcePos(int32_t DocPos) const
{
    for (TSectionBase* S : FItems) {
        const int32_t R = S->FindSourcePos(DocPos);
        if (R >= 0)
            return R;
    }
    return -1;
}

bool TCellBasic::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const
{
    Ch = 0;
    Obj = nullptr;
    // The end position itself is let through: with StartCurs 10 and Len 5, positions 10 to 15 go
    // on to the items, which decide.
    if (Pos < StartCurs || Pos > StartCurs + Len)
        return false;
    for (TSectionBase* S : FItems)
        if (S->GetChAtPos(Pos, Ch, Obj))
            return true;
    return false;
}

void TCellBasic::CopySelectedText()
{
    if (!FDocument || FDocument->SelB >= FDocument->SelE)
        return;
    for (TSectionBase* S : FItems) {
        // The selection runs from SelB up to but not including SelE. With 10 and 20, an item
        // covering 4 to 9 is skipped and one starting at 20 ends the loop. Ending there relies on
        // layout having numbered the items in list order.
        if (S->StartCurs + S->Len <= FDocument->SelB)
            continue;
        if (S->StartCurs >= FDocument->SelE)
            break;
        S->CopySelectedText();
    }
}

void TCellBasic::AddSectionsToList()
{
    for (TSectionBase* S : FItems)
        S->AddSectionsToList();
}

bool TCellBasic::IsCopy() const { return FDocument && FDocument->IsCopy(); }

// TCell ----------------------------------------------------------------------

TCell::TCell(TBlock* Parent) : TCellBasic(Parent), FOwnIMgr(std::make_unique<TIndentManager>())
{
    IMgr = FOwnIMgr.get();
}

// The items are copied by the base constructor while IMgr is still null. The new cell gets its own
// manager, so its layout does not disturb that of T.
TCell::TCell(TBlock* Parent, const TCell& T) : TCellBasic(Parent, T), FOwnIMgr(std::make_unique<TIndentManager>())
{
    IMgr = FOwnIMgr.get();
}

// Members are destroyed before the base class, so without this call the manager would be gone
// while the list still held its sections.
TCell::~TCell()
{
    // Sections go before the indent manager they may still refer to.
    Clear();
}

// Lays the items out between indents at 0 and Width, with this cell as the manager's current
// owner. The result is the larger of the stacked height and the manager's ImageBottom() below Y:
// 40 and 100 give 100.
int32_t TCell::DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                       int32_t& ScrollWidth, int32_t& Curs)
{
    IMgr->Init(0, Width);
    const TIndentOwner SaveID = IMgr->CurrentID;
    IMgr->CurrentID = this;
    const int LIndex = IMgr->SetLeftIndent(0, Y);
    const int RIndex = IMgr->SetRightIndent(Width, Y);
    int32_t H = 0;
    try {
        H = TCellBasic::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);
    } catch (...) {
        // An exception from an item must not leave this cell behind as the current owner.
        IMgr->CurrentID = SaveID;
        throw;
    }
    IMgr->FreeLeftIndentRec(LIndex);
    IMgr->FreeRightIndentRec(RIndex);
    const int32_t IB = IMgr->ImageBottom() - Y;
    IMgr->CurrentID = SaveID;
    return std::max(H, IB);
}

int32_t TCell::Draw(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y, int32_t XRef,
                    int32_t YRef)
{
    // The manager takes this paint's left edge and clip width before the items, which are handed
    // the same manager, are painted.
    IMgr->Reset(X);
    IMgr->ClipWidth = ClipWidth;
    DrawYY = Y;
    return TCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

// TBlockCell -----------------------------------------------------------------

int32_t TBlockCell::LayoutContent(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef,
                                  int32_t Width, int32_t AHeight, int32_t BlHt, int32_t& ScrollWidth, int32_t& Curs)
{
    // The manager must have been lent by now, as TBodyBlock::DrawLogic1 does before it calls this.
    TIndentManager& Indents = IndentsOf(IMgr);
    StartCurs = Curs;
    ScrollWidth = 0;
    TextWidth = 0;
    tcContentBot = 0;
    // Starts high so that the first smaller DrawTop replaces it; an empty list leaves it at
    // 990000.
    tcDrawTop = 990000;
    tcDrawBot = 0;
    int32_t H = 0;
    const bool Hide = FOwnerBlock && FOwnerBlock->HideOverflow;
    // TBodyBlock sets StopCell and StopBelow when the layout may end early.
    const bool Watched = FDocument && this == FDocument->StopCell;
    for (TSectionBase* S : FItems) {
        int32_t SW = 0;
        if (Watched)
            FDocument->StopItem = S;
        const int32_t R = S->DrawLogic1(Canvas, X, Y + H, XRef, YRef, Width, AHeight, BlHt, Indents, SW, Curs);
        // With hidden overflow, wider content does not widen the scroll range.
        ScrollWidth = Hide ? Width : std::max(ScrollWidth, SW);
        if (TSection* T = S->AsSection())
            TextWidth = std::max(TextWidth, T->TextWidth);
        // An absolutely positioned block does not stretch the content's bottom, though it still
        // counts for the drawn range below.
        if (!S->AsBlock() || S->Positioning() != ThtBoxPositionStyle::posAbsolute)
            tcContentBot = std::max(tcContentBot, S->ContentBot);
        tcDrawTop = std::min(tcDrawTop, S->DrawTop);
        tcDrawBot = std::max(tcDrawBot, S->DrawBot);
        H += R;
        // With StopBelow 592, an item drawn down to 650 ends the layout here. CellHeight and Len
        // are then not updated, and StopItem still names that item.
        if (Watched && tcDrawBot > FDocument->StopBelow)
            throw ThtLayoutStopped();
    }
    if (Watched)
        FDocument->StopItem = nullptr;
    CellHeight = H;
    Len = Curs - StartCurs;
    return H;
}

// TCellObjCell ---------------------------------------------------------------

const QString& TRareText::Empty()
{
    // One shared empty string lets the conversion return a reference even when no text is stored.
    static const QString cEmpty;
    return cEmpty;
}

TCellObjCell::TCellObjCell(TBlock* Parent, const TCellObjCell& T) : TCell(Parent, T), MyRect(T.MyRect) {}

// The content answers first; the cell's title and link only fill in what it left open.
ThtguResultType TCellObjCell::GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg,
                                     TIDObject*& FormControl, QString& ATitle)
{
    ThtguResultType R = TCellBasic::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    const int32_t YOff = FDocument ? FDocument->YOff : 0;
    const int32_t PY = Y - YOff;
    // QRect's right() and bottom() are the last column and row inside: with left 10 and width 50,
    // right() is 59, so X 59 hits and 60 misses.
    const QRect Rect = MyRectAt.Now(MyRect, YOff, FDocument ? FDocument->CycleNumber : 0);
    // Left and top edges inside, right and bottom outside.
    if (Rect.left() <= X && X <= Rect.right() && Rect.top() <= PY && PY <= Rect.bottom()) {
        if (!(R & guTitle) && !Title.isEmpty()) {
            ATitle = Title;
            R |= guTitle;
        }
        if (!(R & guUrl) && !Url.isEmpty()) {
            // Handed out through UrlTarg; the cell keeps no pointer to it.
            auto* T = new TUrlTarget();
            T->URL = static_cast<const QString&>(Url);
            T->Target = static_cast<const QString&>(Target);
            UrlTarg = T;
            R |= guUrl;
        }
    }
    return R;
}
