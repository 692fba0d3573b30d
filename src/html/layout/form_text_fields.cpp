// Single-line fields, text areas and hidden fields.
#include "html/layout/form_text_fields.h"

#include "html/foundation/attributes.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/text_canvas.h"
#include "html/style/style_properties.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

// Holds what a user types into a form's text fields and hands it on for submission and print. The
// constructors read the element's attributes before they create and configure the widget, which
// from then on holds the current text. ResetToValue loads the document's text and SetData a given
// one, while GetSubmission answers a single name=value string at index 0. SaveContents keeps a
// copy of the text that DoOnChange compares later. A hidden field submits and receives FValue
// directly. DrawInline1 places the live control or else paints its text through PaintTextBox.
const TAttribute* FindAttr(const TAttributeList* L, TAttrSymb Sy)
{
    TAttribute* T = nullptr;
    return L && L->Find(Sy, T) ? T : nullptr;
}

// Missing properties count as no border style, so the widget then draws its own frame.
bool HasBorderStyle(const TProperties* Prop) { return Prop && Prop->HasBorderStyle(); }

// Sets both the height of a text area on screen and the line step of its printed picture, which
// keeps the two in agreement.
int32_t TextHeight(const ThtFont& Font) { return QFontMetrics(MakeQFont(Font)).height(); }

int32_t TextWidth(const ThtFont& Font, const QString& S)
{
    return QFontMetrics(MakeQFont(Font)).horizontalAdvance(S);
}

// The printed picture of a text control: its box, then its lines clipped
// to the inside.
void PaintTextBox(QPainter* Canvas, const QRect& Box, const ThtFont& Font, ThtColor Color, bool OwnBorder,
                  const QStringList& Lines, int32_t LineHeight, bool Centered)
{
    if (!Canvas)
        return;
    const int32_t A = OwnBorder ? 4 : 2;
    Canvas->save();
    Canvas->fillRect(Box, ThtColorToQColor(Color == clNone ? ThtColor(0xFFFFFF) : Color));
    if (OwnBorder) {
        Canvas->setPen(Qt::darkGray);
        // A one-pixel pen paints one pixel beyond the width and height of the rectangle, so the
        // frame is made smaller by one to stay inside the box.
        Canvas->drawRect(Box.adjusted(0, 0, -1, -1));
    }
    Canvas->setFont(MakeQFont(Font));
    Canvas->setPen(ThtColorToQColor(Font.Color == clNone ? ThtColor(0) : Font.Color));
    // A centered line may use the full height and loses only half the inset on the right; several
    // lines lose twice the inset on the right and at the bottom. For a framed box from 0 to 99
    // with A = 4, the right edge is 97 when centered and 91 otherwise.
    const QRect Inner(QPoint(Box.left() + A, Box.top() + (Centered ? 0 : A)),
                      QPoint(Box.right() - (Centered ? A / 2 : 2 * A), Box.bottom() - (Centered ? 0 : 2 * A)));
    // Intersecting keeps a clip already set on the canvas in force.
    Canvas->setClipRect(Inner, Qt::IntersectClip);
    const QFontMetrics FM(Canvas->font());
    for (int N = 0; N < Lines.size(); ++N) {
        // A box 24 high with a font 16 high puts the centered text 3 pixels below the top. That
        // branch ignores N, so a centered call should pass one line.
        const int32_t Top =
            Centered ? Box.top() + (Box.height() - FM.height()) / 2 - 1 : Box.top() + A + N * LineHeight;
        // Qt expects the baseline here, so the ascent is added to the top of the line.
        Canvas->drawText(Inner.left(), Top + FM.ascent(), Lines[N]);
    }
    Canvas->restore();
}

}  // namespace

// --- bases

TTypedFormControlObj::TTypedFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                           const TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop)
{
    if (const TAttribute* T = FindAttr(L, TAttrSymb::TypeSy))
        FInputType = T->AsString().toLower();
}

TTypedFormControlObj::TTypedFormControlObj(TCellBasic* Parent, const TTypedFormControlObj& Source)
    : TFormControlObj(Parent, Source), FInputType(Source.FInputType)
{
}

TEditBaseFormControlObj::TEditBaseFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                                 const TProperties* Prop)
    : TTypedFormControlObj(Parent, Position, L, Prop)
{
    // A negative length becomes 0, which the widget takes as no limit.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::MaxLengthSy))
        FMaxLength = std::max(0, T->AsInteger());
    if (const TAttribute* T = FindAttr(L, TAttrSymb::PlaceholderSy))
        FPlaceholder = T->AsString();
    // Only the word "false", in any letter case, turns the flag off; other values turn it on.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::SpellCheckSy))
        FSpellCheck = T->AsString().toLower() != QLatin1String("false");
    if (Prop) {
        CodePage = Prop->CodePage();
        if (const ThtFont* F = const_cast<TProperties*>(Prop)->GetFont())
            FFont = *F;
    }
}

TEditBaseFormControlObj::TEditBaseFormControlObj(TCellBasic* Parent, const TEditBaseFormControlObj& Source)
    : TTypedFormControlObj(Parent, Source),
      FFont(Source.FFont),
      FPlaceholder(Source.FPlaceholder),
      FSpellCheck(Source.FSpellCheck),
      FMaxLength(Source.FMaxLength)
{
}

// --- single-line field

TEditFormControlObj::TEditFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                         const TProperties* Prop)
    : TEditBaseFormControlObj(Parent, Position, L, Prop)
{
    // Sizes below 1 keep the default, and larger ones stop at 10000 so that the width computed
    // from EditSize stays bounded.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::SizeSy)) {
        if (T->AsInteger() >= 1)
            EditSize = std::min(T->AsInteger(), 10000);
    }
    CreateWidget(ThtFormWidget::TKind::fwEdit);
    // A provisional width; SetHeightWidth replaces it.
    FWidget->SetWidth(120);
    FWidget->SetOwnBorder(!HasBorderStyle(Prop));
    FWidget->SetFont(FFont);
    // Read after the font is set, since the result depends on it. SetHeightWidth uses FHeight as
    // one of its lower bounds.
    FHeight = FWidget->NaturalHeight();
    // A width stored with the font is preferred; otherwise Qt measures the average character.
    tmAveCharWidth = FFont.tmAveCharWidth > 0 ? FFont.tmAveCharWidth
                                               : QFontMetrics(MakeQFont(FFont)).averageCharWidth();
    FWidget->SetMaxLength(FMaxLength);
    FWidget->SetText(FValue);
    FWidget->SetPassword(FInputType == QLatin1String("password"));
    if (!FPlaceholder.isEmpty())
        FWidget->SetPlaceholder(FPlaceholder);
    // The handler captures this object, so the object must still exist when Enter is pressed.
    // MyForm is read at that moment and may be set after construction. The key counts as used even
    // without a form.
    FWidget->OnReturn = [this] {
        if (MyForm)
            MyForm->ControlKeyReturn();
        return true;
    };
}

TEditFormControlObj::TEditFormControlObj(TCellBasic* Parent, const TEditFormControlObj& Source)
    : TEditBaseFormControlObj(Parent, Source),
      EnterContents(Source.EnterContents),
      tmAveCharWidth(Source.tmAveCharWidth),
      EditSize(Source.EditSize)
{
}

std::unique_ptr<TSectionBase> TEditFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TEditFormControlObj>(Parent, *this);
}

QString TEditFormControlObj::Text() const { return FWidget ? FWidget->Text() : QString(); }

void TEditFormControlObj::SetText(const QString& Value)
{
    if (FWidget)
        FWidget->SetText(Value);
}

// On false S keeps its old content, so callers must check the answer before using it. The text
// comes from the widget unmasked, for password fields too.
bool TEditFormControlObj::GetSubmission(int Index, QString& S) const
{
    if (Index != 0)
        return false;
    S = FName + u'=' + Text();
    return true;
}

void TEditFormControlObj::ProcessProperties(TProperties* Prop)
{
    TFormControlObj::ProcessProperties(Prop);
    if (FWidget && BkColor != clNone)
        FWidget->SetColor(BkColor);
}

void TEditFormControlObj::ResetToValue() { SetText(FValue); }

// FValue stays as it was, so a later ResetToValue brings back the former text.
void TEditFormControlObj::SetData(int, const QString& V) { SetText(V); }

void TEditFormControlObj::SetHeightWidth(QPainter*)
{
    if (!FWidget)
        return;
    // A percentage is not resolved here, so the widget waits off screen with a token width.
    // Otherwise a given width of at least 10 wins, and without one the size attribute decides: 20
    // characters of 7 pixels give 20 * 7 + 23 = 163.
    if (PercentWidth) {
        FWidget->Move(cOffScreenLeft, FWidget->Top());
        FWidget->SetWidth(10);
    } else if (FWidth >= 10)
        FWidget->SetWidth(FWidth);
    else
        FWidget->SetWidth(tmAveCharWidth * EditSize + 23);
    // The largest value wins, so a small style height cannot cut off the text: FHeight 8 with a
    // font 15 high gives 15.
    FWidget->SetHeight(std::max({FHeight, TextHeight(FFont), 10}));
}

void TEditFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (DrawLiveControl(Canvas, X1, Y1))
        return;
    // The printed picture masks a password as the screen does.
    QString T = Text();
    // Fills a local copy, so the printed stars match the text in number while the widget keeps its
    // content.
    if (FInputType == QLatin1String("password"))
        T.fill(u'*');
    // The picture gets its own frame only when both the top and bottom border widths are 0. The
    // line height of 0 has no effect on a centered line.
    PaintTextBox(Canvas, QRect(X1, Y1, GetClientWidth(), GetClientHeight()), FFont, BkColor, BordT == 0 && BordB == 0,
                 {T}, 0, true);
}

void TEditFormControlObj::SaveContents() { EnterContents = Text(); }

// Compares whole texts, so typing something and undoing it reports no change.
void TEditFormControlObj::DoOnChange()
{
    if (Text() != EnterContents)
        ReportObjectChange();
}

// --- text area

TTextAreaFormControlObj::TTextAreaFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                                 const TProperties* Prop)
    : TEditBaseFormControlObj(Parent, Position, L, Prop)
{
    // Bounded so that a hostile page cannot ask for a giant control.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::ColsSy))
        Cols = std::clamp(T->AsInteger(), 0, 10000);
    if (const TAttribute* T = FindAttr(L, TAttrSymb::RowsSy))
        Rows = std::clamp(T->AsInteger(), 0, 10000);
    // Other values, such as "soft", leave the default wrapping in place.
    if (const TAttribute* T = FindAttr(L, TAttrSymb::WrapSy)) {
        const QString W = T->AsString().toLower();
        if (W == QLatin1String("off"))
            Wrap = TWrapType::wrOff;
        else if (W == QLatin1String("hard"))
            Wrap = TWrapType::wrHard;
    }
    CreateWidget(ThtFormWidget::TKind::fwMemo);
    FWidget->SetOwnBorder(!HasBorderStyle(Prop));
    FWidget->SetFont(FFont);
    // Lines that do not wrap can run past the right edge, so only then is a horizontal scroll bar
    // needed.
    FWidget->SetScrollBars(Wrap == TWrapType::wrOff, true);
    FWidget->SetWordWrap(Wrap != TWrapType::wrOff);
    FWidget->SetMaxLength(FMaxLength);
    FWidget->SetPlaceholder(FPlaceholder);
}

TTextAreaFormControlObj::TTextAreaFormControlObj(TCellBasic* Parent, const TTextAreaFormControlObj& Source)
    : TEditBaseFormControlObj(Parent, Source),
      EnterContents(Source.EnterContents),
      Wrap(Source.Wrap),
      Rows(Source.Rows),
      Cols(Source.Cols),
      TheText(Source.TheText)
{
}

std::unique_ptr<TSectionBase> TTextAreaFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TTextAreaFormControlObj>(Parent, *this);
}

QString TTextAreaFormControlObj::Text() const { return FWidget ? FWidget->Text() : QString(); }

// Text arrives in pieces and reaches the widget only through ResetToValue.
void TTextAreaFormControlObj::AddStr(const QString& S) { TheText += S; }

QString TTextAreaFormControlObj::GetLine(int Index) const
{
    // Fetches the displayed lines anew on each call, so an index refers to the present wrapping
    // and may name another line after a resize.
    const QStringList L = FWidget ? FWidget->DisplayedLines() : QStringList();
    return Index >= 0 && Index < L.size() ? L[Index] : QString();
}

bool TTextAreaFormControlObj::GetSubmission(int Index, QString& S) const
{
    if (Index != 0)
        return false;
    S = FName + u'=';
    // Hard wrapping submits the line breaks seen on screen: text shown as the two lines "one" and
    // "two" is sent as "one\r\ntwo". In the other modes the text goes out as the widget holds it,
    // so the width of the control has no influence.
    if (Wrap == TWrapType::wrHard && FWidget)
        S += FWidget->DisplayedLines().join(QStringLiteral("\r\n"));
    else
        S += Text();
    return true;
}

void TTextAreaFormControlObj::ProcessProperties(TProperties* Prop)
{
    TFormControlObj::ProcessProperties(Prop);
    if (FWidget && BkColor != clNone)
        FWidget->SetColor(BkColor);
}

void TTextAreaFormControlObj::ResetToValue()
{
    if (!FWidget)
        return;
    FWidget->SetText(TheText);
    // Puts the cursor at the start after the text has been replaced.
    FWidget->SetSelection(0, 0);
}

// TheText is left alone, so ResetToValue can still restore the document's text.
void TTextAreaFormControlObj::SetData(int, const QString& V)
{
    if (FWidget)
        FWidget->SetText(V);
}

void TTextAreaFormControlObj::SetHeightWidth(QPainter*)
{
    if (!FWidget)
        return;
    // A height below 10 counts as not given. Rows then decide: 4 rows of 16 pixels give 4 * 16 + 5
    // = 69.
    if (FHeight < 10)
        FWidget->SetHeight(TextHeight(FFont) * Rows + 5);
    else
        FWidget->SetHeight(FHeight);
    // The width follows the same pattern, measured in letters "s": 40 columns of 6 pixels give 40
    // * 6 + 5 = 245. A percentage gets a token width of 50 off screen.
    if (PercentWidth) {
        FWidget->Move(cOffScreenLeft, FWidget->Top());
        FWidget->SetWidth(50);
    } else if (FWidth < 10)
        FWidget->SetWidth(TextWidth(FFont, QStringLiteral("s")) * Cols + 5);
    else
        FWidget->SetWidth(FWidth);
}

void TTextAreaFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (DrawLiveControl(Canvas, X1, Y1))
        return;
    QStringList Lines = FWidget ? FWidget->DisplayedLines() : QStringList();
    // Prints at most Rows lines, counted from the first, even when a style height leaves room for
    // more.
    if (Lines.size() > Rows)
        Lines = Lines.mid(0, std::max(0, Rows));
    PaintTextBox(Canvas, QRect(X1, Y1, GetClientWidth(), GetClientHeight()), FFont, BkColor, BordT == 0 && BordB == 0,
                 Lines, TextHeight(FFont), false);
}

void TTextAreaFormControlObj::SaveContents() { EnterContents = Text(); }

void TTextAreaFormControlObj::DoOnChange()
{
    if (Text() != EnterContents)
        ReportObjectChange();
}

// --- hidden field

THiddenFormControlObj::THiddenFormControlObj(TCellBasic* Parent, const THiddenFormControlObj& Source)
    : TFormControlObj(Parent, Source)
{
}

std::unique_ptr<TSectionBase> THiddenFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<THiddenFormControlObj>(Parent, *this);
}

bool THiddenFormControlObj::GetSubmission(int Index, QString& S) const
{
    if (Index != 0)
        return false;
    S = FName + u'=' + FValue;
    return true;
}

// Overwrites the field's only value; the former one is not kept here.
void THiddenFormControlObj::SetData(int, const QString& V) { FValue = V; }
