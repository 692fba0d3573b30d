// Selection lists: options, list boxes and drop-down lists.
#include "html/layout/form_select.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/image/draw_helpers.h"
#include "html/layout/box_borders.h"
#include "html/layout/html_document.h"
#include "html/layout/text_canvas.h"
#include "html/style/style_properties.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

// Turns the options of a SELECT element into a windowed list and carries the choice on to
// submission and print. AddStr collects options in a list kept apart from the widget, and
// ResetToValue copies their captions over, so a widget has no rows until that has run. Row numbers
// of the widget and indexes of the option list must match, because the choice is read from the
// widget and the submitted value from the option list. SaveContents takes a snapshot that
// DoOnChange later compares with the widget. DrawInline1 places the live control or, failing that,
// paints a picture of it.
constexpr ThtColor clWindow = ThtColor(0xFF000005u);
constexpr ThtColor clWindowText = ThtColor(0xFF000008u);
// Rows asked for by a size attribute; more would only make a giant control.
constexpr int32_t cMaxListRows = 10000;

const TAttribute* FindAttr(const TAttributeList* L, TAttrSymb Sy)
{
    TAttribute* T = nullptr;
    return L && L->Find(Sy, T) ? T : nullptr;
}

// The value of Name in "name=value" lines, letter case of the name ignored.
QString LineValue(const QStringList& Lines, const QString& Name)
{
    // The first matching line wins and only its first equals sign splits it, so "Value=a=b" yields
    // "a=b". A line without an equals sign is skipped.
    for (const QString& Line : Lines) {
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq >= 0 && QStringView(Line).left(Eq).compare(Name, Qt::CaseInsensitive) == 0)
            return Line.mid(Eq + 1);
    }
    return QString();
}

// The returned function holds a plain pointer to Doc and must not be called after the document is
// gone. Without a document the function object is empty.
ThtThemedColorFunc ThemedOf(const ThtDocument* Doc)
{
    if (!Doc)
        return {};
    return [Doc](ThtColor C, ThtStyleElement E) { return Doc->ThemedColorToRGB(C, E); };
}

ThtColor Themed(const ThtDocument* Doc, ThtColor C, ThtStyleElement E)
{
    return Doc ? Doc->ThemedColorToRGB(C, E) : ThtColorToRGB(C);
}

int32_t FontHeight(const ThtFont& Font)
{
    // Height may carry a sign, which is dropped here; a zero height falls back to the measured
    // height of a capital A.
    const int32_t H = std::abs(Font.Height);
    return H > 0 ? H : GetTextSize(nullptr, Font, u"A", 1).height();
}

// Font and text colour for writing captions on a printed picture.
void PrepareText(QPainter& Canvas, const ThtDocument* Doc, const ThtFont& Font, ThtColor Color)
{
    Canvas.setBrush(Qt::NoBrush);
    AssignToCanvas(Font, &Canvas);
    // Set after the font, so this colour holds whatever pen AssignToCanvas leaves behind.
    Canvas.setPen(ThtColorToQColor(Themed(Doc, Color, ThtStyleElement::htseFont)));
}

}  // namespace

// --- options

QString ThtOptionStringList::Strings(int32_t Index) const { return Valid(Index) ? FStrings[Index] : QString(); }

const TOptionObj* ThtOptionStringList::Objects(int32_t Index) const
{
    return Valid(Index) ? FObjects[size_t(Index)].get() : nullptr;
}

// Captions and option objects grow together, which lets Valid test one count for both. Option must
// not be null, since the getters dereference it after checking only the index.
void ThtOptionStringList::AddObject(const QString& Caption, std::unique_ptr<TOptionObj> Option)
{
    FStrings.append(Caption);
    FObjects.push_back(std::move(Option));
}

QString ThtOptionStringList::GetValue(int32_t Index) const
{
    return Valid(Index) ? FObjects[size_t(Index)]->Value : QString();
}

bool ThtOptionStringList::GetSelected(int32_t Index) const
{
    return Valid(Index) && FObjects[size_t(Index)]->Selected;
}

void ThtOptionStringList::SetSelected(int32_t Index, bool Value)
{
    if (Valid(Index))
        FObjects[size_t(Index)]->Selected = Value;
}

QString ThtOptionStringList::GetAttribute(int32_t Index, const QString& AttrName) const
{
    if (!Valid(Index) || !FObjects[size_t(Index)]->Attributes)
        return QString();
    return LineValue(*FObjects[size_t(Index)]->Attributes, AttrName);
}

// --- options base

TOptionsFormControlObj::TOptionsFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                               const TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop), FOptions(std::make_shared<ThtOptionStringList>())
{
    if (const TAttribute* T = FindAttr(L, TAttrSymb::SizeSy)) {
        // A negative size asks for nothing: the list then shows its options.
        const int32_t N = T->AsInteger();
        // Capped before the row count enters any height calculation: 50000 becomes 10000.
        LBSize = N < 0 ? -1 : std::min(N, cMaxListRows);
    }
    if (Prop) {
        CodePage = Prop->CodePage();
        FOwnBorder = !Prop->HasBorderStyle();
        // The font is copied, so the control does not depend on Prop after construction. Captions
        // are measured with it, so it must be in place before the first AddStr.
        if (const ThtFont* F = const_cast<TProperties*>(Prop)->GetFont())
            FFont = *F;
    }
}

// The option list is shared, so an option added later through either object shows in both, while
// LBSize and Longest keep the values they had when the copy was made.
TOptionsFormControlObj::TOptionsFormControlObj(TCellBasic* Parent, const TOptionsFormControlObj& Source)
    : TFormControlObj(Parent, Source),
      LBSize(Source.LBSize),
      Longest(Source.Longest),
      FOptions(Source.FOptions),
      FFont(Source.FFont),
      FOwnBorder(Source.FOwnBorder)
{
}

void TOptionsFormControlObj::AddStr(const QString& S, bool Selected, std::unique_ptr<QStringList> Attr, int32_t)
{
    // An empty caption becomes one blank, and the value below falls back to that same blank.
    const QString Caption = S.isEmpty() ? QStringLiteral(" ") : S;
    auto Option = std::make_unique<TOptionObj>();
    // An empty value counts as absent.
    const QString V = Attr ? LineValue(*Attr, QStringLiteral("Value")) : QString();
    // Caption "Red" with the attribute line "Value=r" submits "r"; without such a line it submits
    // "Red". The attributes are read before they are moved into the option below.
    Option->Value = V.isEmpty() ? Caption : V;
    Option->Selected = Selected;
    Option->Attributes = std::move(Attr);
    FOptions->AddObject(Caption, std::move(Option));
    // Keeps a running maximum, so sizing needs no second pass over the captions. Each width is
    // capped at cMaxObjectSize before it can raise Longest.
    Longest = std::max(Longest, std::min(GetTextWidth(nullptr, FFont, Caption), cMaxObjectSize));
}

void TOptionsFormControlObj::ProcessProperties(TProperties* Prop)
{
    // The base call comes first so that the test below sees BkColor as that call leaves it. With
    // clNone the widget keeps its own colour.
    TFormControlObj::ProcessProperties(Prop);
    if (FWidget && BkColor != clNone)
        FWidget->SetColor(BkColor);
}

ThtColor TOptionsFormControlObj::ControlColor() const { return BkColor != clNone ? BkColor : clWindow; }

ThtColor TOptionsFormControlObj::FontColor() const { return FFont.Color != clNone ? FFont.Color : clWindowText; }

// Needs a widget; both callers return early without one. A width below 10 counts as not given, and
// the list is then sized from its captions: a scroll bar of 17 and a widest caption of 80 give 17
// + 80 + 10 = 107 pixels.
void TOptionsFormControlObj::SetOptionsWidth(bool AutoClientWidth)
{
    if (PercentWidth) {
        // A percentage is not resolved here, so the widget gets a token width and waits off
        // screen.
        FWidget->Move(cOffScreenLeft, FWidget->Top());
        FWidget->SetWidth(10);
    } else if (FWidth >= 10)
        FWidget->SetWidth(FWidth);
    else if (AutoClientWidth)
        FWidget->SetClientWidth(FWidget->VScrollBarWidth() + Longest + 10);
    else
        FWidget->SetWidth(FWidget->VScrollBarWidth() + Longest + 10);
}

// Paints the background first and then calls DrawText with the inner rectangle. DrawText runs
// before this method returns, so callers may capture local variables by reference.
void TOptionsFormControlObj::PrintPicture(QPainter& Canvas, int32_t X1, int32_t Y1, bool Framed,
                                          int32_t ExtraBottom, const std::function<void(const QRect&)>& DrawText)
{
    const ThtDocument* Doc = Document();
    const int32_t X2 = X1 + GetClientWidth();
    const int32_t Y2 = Y1 + GetClientHeight();
    int32_t Inset;
    if (Framed) {
        DrawFormControlFrame(Canvas, X1, Y1, X2, Y2, false, Doc && Doc->PrintMonoBlack, false, ControlColor(),
                             ThemedOf(Doc));
        Inset = 4;
    } else {
        FillColorRect(Canvas, X1, Y1, X2, Y2, Themed(Doc, ControlColor(), ThtStyleElement::htseClient));
        Inset = 2;
    }
    Canvas.save();
    PrepareText(Canvas, Doc, FFont, FontColor());
    // A QRect built from two points includes both corners, hence the extra 1. With X1 = 100, a
    // width of 60 and an inset of 4, the inside runs from 104 to 155, which is 52 pixels.
    // ExtraBottom moves only the lower edge.
    DrawText(QRect(QPoint(X1 + Inset, Y1 + Inset), QPoint(X2 - Inset - 1, Y2 - Inset - 1 + ExtraBottom)));
    Canvas.restore();
}

std::unique_ptr<TOptionsFormControlObj> MakeSelectControl(TCellBasic* Parent, int32_t Position,
                                                          const TAttributeList* L, const TProperties* Prop)
{
    const TAttribute* Size = FindAttr(L, TAttrSymb::SizeSy);
    // Only the presence of the multiple attribute counts, whatever its value, and it leads to a
    // list box even with a size of 1.
    if (FindAttr(L, TAttrSymb::MultipleSy) || (Size && Size->AsInteger() > 1))
        return std::make_unique<TListBoxFormControlObj>(Parent, Position, L, Prop);
    return std::make_unique<TComboFormControlObj>(Parent, Position, L, Prop);
}

// --- list box

TListBoxFormControlObj::TListBoxFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                               const TProperties* Prop)
    : TOptionsFormControlObj(Parent, Position, L, Prop), FMultiple(FindAttr(L, TAttrSymb::MultipleSy))
{
    // The widget has to exist before the settings below. It starts without rows because no option
    // has been added yet.
    CreateWidget(ThtFormWidget::TKind::fwListBox);
    FWidget->SetOwnBorder(FOwnBorder);
    FWidget->SetFont(FFont);
    FWidget->SetMultiSelect(FMultiple);
}

TListBoxFormControlObj::TListBoxFormControlObj(TCellBasic* Parent, const TListBoxFormControlObj& Source)
    : TOptionsFormControlObj(Parent, Source),
      EnterItems(Source.EnterItems),
      EnterSelected(Source.EnterSelected),
      FMultiple(Source.FMultiple)
{
}

std::unique_ptr<TSectionBase> TListBoxFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TListBoxFormControlObj>(Parent, *this);
}

// Answers true for each existing row and leaves S empty for a row that is not chosen, so a caller
// can count up until false and skip empty strings. With three rows and only the second chosen,
// indexes 0 to 2 answer true, only index 1 fills S, and index 3 answers false.
bool TListBoxFormControlObj::GetSubmission(int Index, QString& S) const
{
    S.clear();
    if (!FWidget || Index < 0 || Index >= FWidget->ItemCount())
        return false;
    // In a multiple list the current row need not be selected, so the selection flag decides there
    // and the current index only in a single-choice list.
    if (FMultiple ? FWidget->ItemSelected(Index) : FWidget->ItemIndex() == Index)
        S = FName + u'=' + FOptions->GetValue(Index);
    return true;
}

void TListBoxFormControlObj::ResetToValue()
{
    if (!FWidget)
        return;
    // Old rows go first; otherwise a second reset would append the captions again and break the
    // match between row numbers and option indexes.
    FWidget->ClearItems();
    for (int32_t I = 0; I < FOptions->Count(); ++I) {
        FWidget->AddItem(FOptions->Strings(I));
        // A multiple list takes over each option's flag. In a single-choice list each selected
        // option replaces the one before, so the last one in the document wins.
        if (FMultiple)
            FWidget->SetItemSelected(I, FOptions->GetSelected(I));
        else if (FOptions->GetSelected(I))
            FWidget->SetItemIndex(I);
    }
    // A single-choice list thus starts with its first row chosen. In a multiple list this only
    // sets the current row and selects nothing.
    if (FWidget->ItemIndex() < 0 && FWidget->ItemCount() > 0)
        FWidget->SetItemIndex(0);
    FWidget->SetTopIndex(0);
}

// Restores saved values one call at a time, and Index 0 must come first because it clears the old
// choice. In a multiple list the calls (0, "a") and (1, "c") leave both rows selected; in a
// single-choice list the second replaces the first. Values match without regard to letter case,
// and several options with an equal value all match.
void TListBoxFormControlObj::SetData(int Index, const QString& V)
{
    if (!FWidget)
        return;
    if (Index == 0) {
        FWidget->SetItemIndex(0);
        if (FMultiple)
            for (int32_t I = 0; I < FWidget->ItemCount(); ++I)
                FWidget->SetItemSelected(I, false);
    }
    for (int32_t I = 0; I < FOptions->Count(); ++I)
        if (FOptions->GetValue(I).compare(V, Qt::CaseInsensitive) == 0) {
            if (FMultiple)
                FWidget->SetItemSelected(I, true);
            else
                FWidget->SetItemIndex(I);
        }
    FWidget->SetTopIndex(0);
}

void TListBoxFormControlObj::SetHeightWidth(QPainter*)
{
    if (!FWidget)
        return;
    // The row count is fixed at the first sizing: 3 options give 3 rows, 20 give 8 and none gives
    // 1. Options added afterwards do not change it.
    if (LBSize == -1)
        LBSize = std::max(1, std::min(8, FOptions->Count()));
    // A height below 10 counts as not given. The computed height is multiplied in 64 bits and
    // capped before it is narrowed to 32 bits.
    if (FHeight >= 10)
        FWidget->SetClientHeight(FHeight);
    else
        FWidget->SetClientHeight(
            int32_t(std::min<int64_t>(int64_t(GetTextSize(nullptr, FFont, u"A", 1).height()) * LBSize, cMaxObjectSize)));
    SetOptionsWidth(false);
}

void TListBoxFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (DrawLiveControl(Canvas, X1, Y1))
        return;
    if (!Canvas || !FWidget)
        return;
    // The printed picture: the box and the rows shown, without selection.
    PrintPicture(*Canvas, X1, Y1, FOwnBorder, 0, [&](const QRect& ARect) {
        const int32_t Top = FWidget->TopIndex();
        // Last is inclusive. With 10 rows, Top = 2 and LBSize = 4 it is 5, so rows 2 to 5 are
        // painted. An empty list gives -1 and the loop does not run. The sum is made in 64 bits so
        // that it cannot overflow.
        const int32_t Last = std::min<int64_t>(FWidget->ItemCount() - 1, int64_t(Top) + LBSize - 1);
        const int32_t H = FontHeight(FFont);
        for (int32_t I = std::max(0, Top); I <= Last; ++I)
            ClippedTextOut(*Canvas, ARect, ARect.left(), ARect.top() + (I - Top) * H, FWidget->ItemText(I));
    });
}

void TListBoxFormControlObj::SaveContents()
{
    if (!FWidget)
        return;
    EnterItems = FWidget->ItemCount();
    // Clears flags left by an earlier snapshot of a longer list.
    EnterSelected.fill(false);
    for (int32_t I = 0; I < std::min(EnterItems, cEnterSelectedCount); ++I)
        EnterSelected[size_t(I)] = FWidget->ItemSelected(I);
}

void TListBoxFormControlObj::DoOnChange()
{
    if (!FWidget)
        return;
    // A different row count is a change by itself and skips the loop, so the loop compares rows
    // only when both counts agree. It ends at the first difference.
    bool Changed = FWidget->ItemCount() != EnterItems;
    for (int32_t I = 0; !Changed && I < std::min(EnterItems, cEnterSelectedCount); ++I)
        Changed = FWidget->ItemSelected(I) != EnterSelected[size_t(I)];
    if (Changed)
        ReportObjectChange();
}

// --- drop-down list

TComboFormControlObj::TComboFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                           const TProperties* Prop)
    : TOptionsFormControlObj(Parent, Position, L, Prop)
{
    CreateWidget(ThtFormWidget::TKind::fwComboBox);
    FWidget->SetFont(FFont);
    // Asked for after the font is set, because the natural height depends on it.
    FWidget->SetHeight(FWidget->NaturalHeight());
    if (const TAttribute* T = FindAttr(L, TAttrSymb::PlaceholderSy)) {
        FPlaceholder = T->AsString();
        FWidget->SetPlaceholder(FPlaceholder);
    }
}

TComboFormControlObj::TComboFormControlObj(TCellBasic* Parent, const TComboFormControlObj& Source)
    : TOptionsFormControlObj(Parent, Source), EnterIndex(Source.EnterIndex), FPlaceholder(Source.FPlaceholder)
{
}

std::unique_ptr<TSectionBase> TComboFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TComboFormControlObj>(Parent, *this);
}

// A drop-down list has one submission at most. Index 0 answers true even when no row is current,
// and S is then empty.
bool TComboFormControlObj::GetSubmission(int Index, QString& S) const
{
    S.clear();
    if (Index != 0)
        return false;
    if (FWidget && FWidget->ItemIndex() >= 0)
        S = FName + u'=' + FOptions->GetValue(FWidget->ItemIndex());
    return true;
}

void TComboFormControlObj::ResetToValue()
{
    if (!FWidget)
        return;
    FWidget->ClearItems();
    for (int32_t I = 0; I < FOptions->Count(); ++I) {
        FWidget->AddItem(FOptions->Strings(I));
        // The last option marked as selected wins; without one, the check after the loop makes the
        // first row current.
        if (FOptions->GetSelected(I))
            FWidget->SetItemIndex(I);
    }
    if (FWidget->ItemIndex() < 0 && FWidget->ItemCount() > 0)
        FWidget->SetItemIndex(0);
}

// The index is ignored. A value that matches no option leaves the current row as it is, and among
// options with equal values the last one wins.
void TComboFormControlObj::SetData(int, const QString& V)
{
    if (!FWidget)
        return;
    for (int32_t I = 0; I < FOptions->Count(); ++I)
        if (FOptions->GetValue(I).compare(V, Qt::CaseInsensitive) == 0)
            FWidget->SetItemIndex(I);
}

void TComboFormControlObj::SetHeightWidth(QPainter*)
{
    if (!FWidget)
        return;
    // Without a usable style height the widget keeps the natural height from the constructor.
    if (FHeight > 9)
        FWidget->SetHeight(FHeight);
    SetOptionsWidth(true);
}

void TComboFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (DrawLiveControl(Canvas, X1, Y1))
        return;
    if (!Canvas || !FWidget)
        return;
    // The printed picture: the box and the current item, no drop-down button;
    // the item may reach a little below the box.
    PrintPicture(*Canvas, X1, Y1, true, 5, [&](const QRect& ARect) {
        // Without a current row only the empty box is printed.
        if (FWidget->ItemIndex() >= 0)
            ClippedTextOut(*Canvas, ARect, ARect.left(), ARect.top(), FWidget->ItemText(FWidget->ItemIndex()));
    });
}

void TComboFormControlObj::SaveContents() { EnterIndex = FWidget ? FWidget->ItemIndex() : -1; }

// Compares row numbers only, so moving to another row and back before this call reports nothing.
void TComboFormControlObj::DoOnChange()
{
    if (FWidget && FWidget->ItemIndex() != EnterIndex)
        ReportObjectChange();
}
