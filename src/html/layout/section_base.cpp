/*
 * Builds the nodes of the document tree and gives sections a default behaviour for concrete
 * classes to override: no height, nothing painted, nothing found in searches. A node takes its
 * owner block and document from its parent cell, and its display, float and offsets from its style
 * set. AfterConstruction must follow, as it settles the clear value and registers the id that the
 * destructor removes. DrawLogic1 sets the positions that Draw1 and the hit tests read later. The
 * list class asks its sections in turn until one answers, and frees them only if it owns them.
 */
#include "html/layout/section_base.h"

#include "html/foundation/attributes.h"
#include "html/foundation/document_caches.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/style/html_fonts.h"
#include "html/style/style_selectors.h"
#include "html/style/style_margins.h"
#include "platform/vesk_error.h"

#include <QSet>
#include <QStringBuilder>
#include <algorithm>
#include <utility>

// THtmlNode ------------------------------------------------------------------

namespace {

// Most nodes carry no attributes: they share one empty list.
const std::shared_ptr<const TAttributeList>& NoAttributes()
{
    static const std::shared_ptr<const TAttributeList> cNone = std::make_shared<const TAttributeList>();
    return cNone;
}

} // namespace

THtmlNode::THtmlNode(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties,
                     const QString& ID)
    : TIDObject(ID), FOwnerCell(Parent)
{
    // Without a parent FDocument stays null: the style set is then cloned instead of pooled, and
    // the resolution comes from the set, or is 96 if it has none.
    if (Parent) {
        FOwnerBlock = Parent->OwnerBlock();
        FDocument = Parent->Document();
    }
    if (Attributes)
        FAttributes = Attributes->IsEmpty() ? NoAttributes() : TAttributeList::SharedCopy(*Attributes);
    if (Properties) {
        // Nodes of the same style share one copy, whose font is worked out
        // before it is shared.
        std::shared_ptr<TProperties> P;
        if (FDocument)
            P = FDocument->PropertiesPool().Share(*Properties);
        else
            P = Properties->Clone();
        FDisplay = P->GetDisplay();
        FPositioning = P->GetPosition();
        ThtAlignmentStyle Fl = ThtAlignmentStyle::aNone;
        // An absolute or fixed box keeps aNone even when its style asks for a float, as in CSS.
        if (FPositioning != ThtBoxPositionStyle::posAbsolute && FPositioning != ThtBoxPositionStyle::posFixed
            && P->GetFloat(Fl))
            FFloating = Fl;
        FEmSize = P->GetEmSize();
        FExSize = P->GetExSize();
        const int32_t Ppi = FDocument ? FDocument->PixelsPerInch() : (P->PixelsPerInch() > 0 ? P->PixelsPerInch() : 96);
        // Offsets against a 100 x 100 box; "auto" and unset stay AutoValue.
        // Only these four entries are read: each converts on its own.
        const auto Convert = [&] {
            ThtVMarginArray VM;
            ThtMarginArray M{};
            TMarginConvInfo Info;
            InitMarginConvInfo(Info, 100, 100, FEmSize, FExSize, 0);
            for (ThtMarginIndices I : {piTop, piRight, piBottom, piLeft}) {
                MarginAt(VM, I) = std::as_const(*P)[I];
                ConvertMarginEntry(I, VM, Info, M, Ppi);
            }
            // M starts at cMarginFirst, hence the subtraction. The order left, top, right, bottom
            // must match the unpacking of O into FPositions.
            return TPropertiesPool::TBoxOffsets{M[size_t(piLeft - cMarginFirst)], M[size_t(piTop - cMarginFirst)],
                                                M[size_t(piRight - cMarginFirst)], M[size_t(piBottom - cMarginFirst)]};
        };
        // The nodes of a shared set stand alike.
        const TPropertiesPool::TBoxOffsets O =
            FDocument ? FDocument->PropertiesPool().OffsetsOf(*P, Ppi, Convert) : Convert();
        FPositions[ThtRectEdge::reLeft] = O[0];
        FPositions[ThtRectEdge::reTop] = O[1];
        FPositions[ThtRectEdge::reRight] = O[2];
        FPositions[ThtRectEdge::reBottom] = O[3];
        // Moved last, because the conversion above still reads P.
        FProperties = std::move(P);
    }
}

// Style results come from Source, but owner and document come from the new parent. FRegistered
// starts false, so the copy's id is not listed until its own AfterConstruction runs.
THtmlNode::THtmlNode(TCellBasic* Parent, const THtmlNode& Source)
    : TIDObject(Source.HtmlId()),
      FOwnerCell(Parent),
      FAttributes(Source.FAttributes),
      FProperties(Source.FProperties),
      FPositions(Source.FPositions),
      FEmSize(Source.FEmSize),
      FExSize(Source.FExSize),
      FIndent(Source.FIndent),
      FDisplay(Source.FDisplay),
      FPositioning(Source.FPositioning),
      FFloating(Source.FFloating),
      FClearing(Source.FClearing)
{
    if (Parent) {
        FOwnerBlock = Parent->OwnerBlock();
        FDocument = Parent->Document();
    }
}

THtmlNode::~THtmlNode()
{
    // FDocument is dereferenced here, so the document must outlive its registered nodes. The entry
    // is looked up by object rather than by id, and may already be gone.
    if (FRegistered && FDocument && FDocument->IDNameList()) {
        TIDObjectList& L = *FDocument->IDNameList();
        const int I = L.IndexOfObject(this);
        if (I >= 0)
            L.Delete(I);
    }
}

void THtmlNode::AfterConstruction()
{
    ThtClearStyle Clr = ThtClearStyle::clrNone;
    // A virtual call, which is why it is not in the constructor: there it would reach
    // THtmlNode::GetClear and miss overrides such as the one in TLineBreak.
    if (GetClear(Clr))
        FClearing = Clr;
    if (FHtmlId && FDocument && FDocument->IDNameList()) {
        FDocument->IDNameList()->AddObject(*FHtmlId, this);
        FRegistered = true;
    }
}

// An absolute box looks outwards for the nearest owner block that is not static. Null means that
// no block applies; GetContainingBlockRect then falls back to the viewport.
TBlock* THtmlNode::GetContainingBlock() const
{
    switch (FPositioning) {
    case ThtBoxPositionStyle::posAbsolute:
        for (TBlock* B = FOwnerBlock; B; B = B->OwnerBlock())
            if (B->Positioning() != ThtBoxPositionStyle::posStatic)
                return B;
        return nullptr;
    case ThtBoxPositionStyle::posFixed:
        return nullptr;
    default:
        return FOwnerBlock;
    }
}

bool THtmlNode::GetClear(ThtClearStyle& Clr) const
{
    return FProperties && FProperties->GetClear(Clr);
}

// How the node acts among its siblings: pdInlineBlock counts as inline here, while GetInnerDisplay
// reports block for its content.
ThtDisplayStyle THtmlNode::GetOuterDisplay() const
{
    switch (FDisplay) {
    case ThtDisplayStyle::pdInlineBlock:
    case ThtDisplayStyle::pdInlineTable:
        return ThtDisplayStyle::pdInline;
    default:
        return FDisplay;
    }
}

ThtDisplayStyle THtmlNode::GetInnerDisplay() const
{
    switch (FDisplay) {
    case ThtDisplayStyle::pdInlineBlock:
        return ThtDisplayStyle::pdBlock;
    case ThtDisplayStyle::pdInlineTable:
        return ThtDisplayStyle::pdTable;
    default:
        return FDisplay;
    }
}

bool THtmlNode::IsCopy() const { return FDocument && FDocument->IsCopy(); }

int THtmlNode::IndexOf(const THtmlNode*) const { return -1; }

bool THtmlNode::FindAttribute(const QString& Name, TAttribute*& Attr) const
{
    return FAttributes && FAttributes->Find(Name, Attr);
}

QString THtmlNode::GetAttribute(const QString& Name) const
{
    TAttribute* A = nullptr;
    // An attribute's text is held in its Name field; GetClearFromStyleOrAttribute reads the clear
    // keyword from there too. A missing attribute gives a null QString.
    return FindAttribute(Name, A) ? A->Name : QString();
}

QVariant THtmlNode::GetProperty(ThtPropIndices PropIndex) const
{
    // Props is indexed only for stored properties; other indices, or a node without a style set,
    // give an invalid QVariant.
    if (!FProperties || !IsStoredProperty(PropIndex))
        return QVariant();
    return FProperties->Props[PropIndex];
}

TElemSymb THtmlNode::GetSymbol() const
{
    // Throws where GetProperty would return an invalid QVariant, so check Properties() first if
    // the node may have no style set.
    if (!FProperties)
        throw EVeskError(QStringLiteral("THtmlNode: the node has no property set"));
    return FProperties->PropSym;
}

bool THtmlNode::IsInFlow() const
{
    // Only left and right floats leave the flow; other alignment values in FFloating do not count.
    return FFloating != ThtAlignmentStyle::aLeft && FFloating != ThtAlignmentStyle::aRight
           && FPositioning != ThtBoxPositionStyle::posAbsolute && FPositioning != ThtBoxPositionStyle::posFixed;
}

int32_t THtmlNode::GetClearance(const TIndentManager& IMgr, int32_t Y) const
{
    if (FClearing == ThtClearStyle::clrNone)
        return 0;
    int32_t CL = 0, CR = 0;
    IMgr.GetClearY(CL, CR);
    switch (FClearing) {
    case ThtClearStyle::clrLeft:
        // The distance Y has to move down, one less than the gap: CL 120 and Y 100 give 19. A
        // float that ends above Y gives 0.
        return std::max(0, CL - Y - 1);
    case ThtClearStyle::clrRight:
        return std::max(0, CR - Y - 1);
    case ThtClearStyle::clrBoth:
        // The larger need wins: with Y 100, CL 90 and CR 130 the right side asks for 29 and the
        // left for -11, so the result is 29.
        return std::max(std::max(0, CR - Y - 1), CL - Y - 1);
    default:
        return 0;
    }
}

QRect THtmlNode::GetContainingBlockRect() const
{
    if (const TBlock* B = GetContainingBlock()) {
        // Only the difference of the cell's two values is used, as the height; a block without a
        // cell gets 0.
        const int32_t H = B->MyCell ? B->MyCell->tcContentBot - B->MyCell->tcDrawTop : 0;
        return TSectionBase::EdgeRect(B->LeftP, B->TopP, B->LeftP + B->ContentWidth, B->TopP + H);
    }
    return FDocument ? FDocument->ViewPort() : QRect();
}

// TSectionBase ---------------------------------------------------------------

namespace {

QString IdOf(const TAttributeList* Attributes, const TProperties* Properties)
{
    // The set holds the id as style sheets' keys name it (its case, its
    // punctuation stood in for); the document's ids are as the element's.
    if (Properties)
        return LowerCaseAscii(PlainNameText(Properties->PropID));
    return Attributes ? Attributes->TheID() : QString();
}

QString ClassOf(const TAttributeList* Attributes, const TProperties* Properties)
{
    if (Properties)
        return Properties->PropClass;
    return Attributes ? Attributes->TheClass() : QString();
}

// Sections without an id mostly repeat a few tag and class pairs: they share
// one copy of each text instead of holding a string apiece. The set is the
// building thread's and forgets its texts once it has many (sections keep
// theirs; only later ones are not shared with them).
thread_local QSet<QString> tKnownTagClasses;
// The constant exists only to run the registration during static initialisation. The lambda
// empties the set of the thread that runs it, since tKnownTagClasses is thread_local.
const bool cKnownTagClassesRegistered = TDocumentCaches::Register([] { tKnownTagClasses = {}; });

const QString& SharedTagClass(const QString& Made)
{
    QSet<QString>& Known = tKnownTagClasses;
    auto It = Known.constFind(Made);
    if (It == Known.cend()) {
        if (Known.size() >= 4096)
            Known.clear();
        It = Known.insert(Made);
    }
    // The reference points into the set and holds only until the next insert or clear, so TagClass
    // copies it at once.
    return *It;
}

}  // namespace

QString TSectionBase::TagClass() const
{
    const TProperties* P = Properties();
    const QString Id = IdOf(Attributes(), P);
    // Both separators stay when a part is empty: a p element with neither class nor id gives
    // "p.#".
    const QString Made = (P ? P->PropTag : QString()) % QLatin1Char('.') % ClassOf(Attributes(), P) % QLatin1Char('#') % Id;
    return Id.isEmpty() ? SharedTagClass(Made) : Made;
}

QRect TSectionBase::EdgeRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    QRect R;
    // Left 10 and Right 110 are stored as right() 109 with a width of 100; equal edges give an
    // empty rectangle.
    R.setCoords(Left, Top, Right - 1, Bottom - 1);
    return R;
}

TSectionBase::TSectionBase(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties)
    : TSectionBase(Parent, Attributes, Properties, IdOf(Attributes, Properties), ClassOf(Attributes, Properties))
{
}

TSectionBase::TSectionBase(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Properties,
                           const QString& TheId, const QString& TheClass)
    : THtmlNode(Parent, Attributes, Properties, TheId)
{
    // Left and top lie far beyond right and bottom, so PtInDrawRect matches no point until layout
    // sets a real rectangle.
    DrawRect = EdgeRect(cNotPlaced, cNotPlaced, 0, 0);
}

// Cursor range, ZIndex and SectionHeight carry over, but the drawn positions start afresh, so the
// copy needs its own layout before it is painted or hit-tested.
TSectionBase::TSectionBase(TCellBasic* Parent, const TSectionBase& Source)
    : THtmlNode(Parent, Source),
      StartCurs(Source.StartCurs),
      Len(Source.Len),
      ZIndex(Source.ZIndex),
      SectionHeight(Source.SectionHeight)
{
    DrawRect = EdgeRect(cNotPlaced, cNotPlaced, 0, 0);
}

std::unique_ptr<TSectionBase> TSectionBase::CreateCopy(TCellBasic* Parent) const
{
    // A derived class that does not override this is copied as a plain TSectionBase.
    // AfterConstruction is not run here; it is left to the caller.
    return std::make_unique<TSectionBase>(Parent, *this);
}

bool TSectionBase::CursorToXY(QPainter*, int32_t, int32_t&, int32_t&) const { return false; }

// Lays out an empty section, which can only be moved down by its clearance. With Y 100 and a
// clearance of 19, YDraw becomes 119 and the result is 19. Curs is not advanced, as Len is 0.
int32_t TSectionBase::DrawLogic1(QPainter*, int32_t X, int32_t Y, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 TIndentManager& IMgr, int32_t& MaxWidth, int32_t& Curs)
{
    // A section that is not displayed must not push the content after it past a float.
    const int32_t Clearance = FDisplay == ThtDisplayStyle::pdNone ? 0 : GetClearance(IMgr, Y);
    StartCurs = Curs;
    Len = 0;
    MaxWidth = 0;
    SectionHeight = 0;
    DrawHeight = 0;
    YDraw = Y + Clearance;
    ContentTop = ContentBot = DrawTop = DrawBot = YDraw;
    DrawRect = EdgeRect(X, DrawTop, X, DrawBot);
    return ContentBot - Y;
}

int32_t TSectionBase::Draw1(QPainter*, const QRect&, TIndentManager&, int32_t, int32_t, int32_t)
{
    // The Y below the section, not a height as DrawLogic1 returns.
    return YDraw + SectionHeight;
}

int32_t TSectionBase::FindCursor(QPainter*, int32_t, int32_t, int32_t&, int32_t&, int32_t&, bool& Intext) const
{
    Intext = false;
    return -1;
}

// TSectionBaseList::FindDocPos takes any value from 0 up as the answer, so -1 passes the question
// on to the next section.
int32_t TSectionBase::FindDocPos(int32_t, bool) const { return -1; }

void TSectionBase::AddDocPosSections(std::vector<const TSection*>&) const {}
int32_t TSectionBase::FindSourcePos(int32_t) const { return -1; }
int32_t TSectionBase::FindString(int32_t, const QString&, bool) const { return -1; }
int32_t TSectionBase::FindStringR(int32_t, const QString&, bool) const { return -1; }

bool TSectionBase::GetChAtPos(int32_t, char16_t& Ch, TSectionBase*& Obj) const
{
    Ch = 0;
    Obj = nullptr;
    return false;
}

ThtguResultType TSectionBase::GetURL(QPainter*, int32_t, int32_t, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                                     QString& ATitle)
{
    // The outputs are reset on a miss too, so that a target from an earlier call cannot pass for a
    // hit.
    UrlTarg = nullptr;
    FormControl = nullptr;
    ATitle.clear();
    return 0;
}

bool TSectionBase::PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY)
{
    const bool Result = PtInDrawRect(X, Y, IX, IY);
    // Obj is written only on a hit. It holds a TSectionBase pointer as void, so it must be cast
    // back to that type before any other.
    if (Result)
        Obj = this;
    return Result;
}

bool TSectionBase::PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) const
{
    if (FDisplay == ThtDisplayStyle::pdNone)
        return false;
    // Stored edges: right() + 1 and bottom() + 1 are the exclusive edges.
    const int32_t L = DrawRect.left(), T = DrawRect.top(), R = DrawRect.right() + 1, B = DrawRect.bottom() + 1;
    // Half-open on both axes: edges 10 and 110 take X from 10 to 109, giving IX 0 to 99. Boxes
    // that share an edge therefore never both match a point on it.
    if (L <= X && X < R && T <= Y && Y < B) {
        IX = X - L;
        IY = Y - T;
        return true;
    }
    return false;
}

void TSectionBase::AddSectionsToList()
{
    if (FDocument)
        FDocument->AddSectionToPositionList(this);
}

void TSectionBase::CopySelectedText() {}

void TSectionBase::MinMaxWidth(QPainter*, int32_t& Min, int32_t& Max, int32_t, int32_t)
{
    Min = 0;
    Max = 0;
}

// TBlockBase -----------------------------------------------------------------

TBlockBase::TBlockBase(TCellBasic* Parent, int32_t Position, const TAttributeList* Attributes,
                       const TProperties* Prop)
    : TSectionBase(Parent, Attributes, Prop)
{
    // Only a display the style left unassigned becomes block; an explicit one, pdNone included,
    // stays.
    if (FDisplay == ThtDisplayStyle::pdUnassigned)
        FDisplay = ThtDisplayStyle::pdBlock;
    StartCurs = Position;
}

// TSectionBaseList -------------------------------------------------------------

TSectionBaseList::~TSectionBaseList() { Clear(); }

TSectionBase* TSectionBaseList::Items(int I) const
{
    if (I < 0 || I >= Count())
        throw EVeskError(QStringLiteral("List index out of bounds (%1)").arg(I));
    return FItems[size_t(I)];
}

int TSectionBaseList::IndexOf(const TSectionBase* Item) const
{
    const auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : int(It - FItems.begin());
}

void TSectionBaseList::Delete(int I)
{
    // Items throws on a bad index before anything changes. The entry then leaves the list before
    // the delete, so the section's destructor does not find itself there.
    TSectionBase* S = Items(I);
    FItems.erase(size_t(I));
    if (FOwnsObjects)
        delete S;
}

void TSectionBaseList::Clear()
{
    // Take the items out first: a section's destructor may look at the list.
    TShortList<TSectionBase> Items;
    Items.swap(FItems);
    if (FOwnsObjects)
        for (TSectionBase* S : Items)
            delete S;
}

bool TSectionBaseList::CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const
{
    for (TSectionBase* S : FItems)
        if (S->CursorToXY(Canvas, Cursor, X, Y))
            return true;
    return false;
}

int32_t TSectionBaseList::FindDocPos(int32_t SourcePos, bool Prev) const
{
    if (!Prev) {
        for (TSectionBase* S : FItems) {
            const int32_t R = S->FindDocPos(SourcePos, Prev);
            if (R >= 0)
                return R;
        }
    } else {
        // With Prev the sections are asked from last to first, so where several could answer, the
        // one nearest the end wins.
        for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
            const int32_t R = (*It)->FindDocPos(SourcePos, Prev);
            if (R >= 0)
                return R;
        }
    }
    return -1;
}

void TSectionBaseList::AddDocPosSections(std::vector<const TSection*>& Sections) const
{
    // Must run in the same direction as FindDocPos without Prev, which the order of the collected
    // sections has to mirror.
    for (TSectionBase* S : FItems)
        S->AddDocPosSections(Sections);
}

bool TSectionBaseList::PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY) const
{
    // Where sections overlap, the first in list order wins; ZIndex plays no part here.
    for (TSectionBase* S : FItems)
        if (S->PtInObject(X, Y, Obj, IX, IY))
            return true;
    return false;
}

// TChPosObj ------------------------------------------------------------------

TChPosObj::TChPosObj(ThtDocument* ADocument, int32_t Pos) : TIDObject(QString()), FDocument(ADocument), FChPos(Pos) {}

int32_t TChPosObj::GetYPosition() const
{
    if (!FDocument)
        return 0;
    // Goes from source position to cursor position to Y on every call, so the result follows a new
    // layout. A position that cannot be placed gives 0.
    const int32_t Pos = FDocument->FindDocPos(FChPos, false);
    int32_t X = 0, Y = 0;
    return FDocument->CursorToXY(nullptr, Pos, X, Y) ? Y : 0;
}

// TLineBreak -----------------------------------------------------------------

bool GetClearFromStyleOrAttribute(const THtmlNode& Node, ThtClearStyle& Clr)
{
    // The qualified call avoids virtual dispatch: TLineBreak::GetClear calls this function, so a
    // virtual call would recurse without end.
    if (Node.THtmlNode::GetClear(Clr))
        return true;
    TAttribute* A = nullptr;
    if (Node.Attributes() && Node.Attributes()->Find(TAttrSymb::ClearSy, A))
        return KeywordToClearStyle(A->Name.trimmed().toLower(), Clr);
    return false;
}

// Without this override a copied line break would become a plain TSectionBase and lose the
// GetClear that reads the attribute.
std::unique_ptr<TSectionBase> TLineBreak::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TLineBreak>(Parent, *this);
}
