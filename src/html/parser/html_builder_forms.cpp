// Forms while building: FORM elements, INPUT and TEXTAREA controls and the
// raw content of a text area.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/html_symbols.h"
#include "html/layout/form_buttons.h"
#include "html/layout/form_select.h"
#include "html/layout/form_text_fields.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/text_section.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"

namespace {

// Turns form markup into controls in the current section and reads the content that belongs to
// them. A form start tag makes the document's current form, and the end tag clears it. Text areas
// and selection lists take their content from the input right after the control is created and
// before its style properties are applied. ParseTextArea works on single characters through LCh
// and GetCh, while ParseSelect works on symbols through Next and Sy.
constexpr char16_t cCR = 13;
constexpr char16_t cTab = 9;
// Longest plain run read at once inside a text area.
constexpr int cTextAreaPiece = 100;

}  // namespace

void THtmlParser::StartForm()
{
    if (ThtDocument* D = Document())
        D->FCurrentForm = new THtmlForm(D, Attributes.get());  // the document's form list owns it
}

void THtmlParser::EndForm()
{
    // Clears only the pointer to the current form. The form object stays, as the document's form
    // list owns it.
    if (ThtDocument* D = Document())
        D->FCurrentForm = nullptr;
}

void THtmlParser::AddFormControl(TElemSymb aSym)
{
    ThtDocument* D = Document();
    if (!Section || !D)
        return;
    TProperties* Prop = TopProp();
    TFormControlObj* Ctrl = Section->AddFormControl(aSym, D, Attributes.get(), SectionList, TagIndex, Prop);
    if (auto* Area = dynamic_cast<TTextAreaFormControlObj*>(Ctrl))
        ParseTextArea(Area);
    Ctrl->ProcessProperties(Prop);
    // A file input's Browse button follows its field: it takes its place in
    // the line from the same style.
    const TFloatingObjList& Placed = Section->FormControls();
    // The MyEdit test keeps an unrelated button that happens to be last in the section from being
    // styled here.
    if (!Placed.IsEmpty())
        if (auto* Browse = dynamic_cast<TButtonFormControlObj*>(Placed[Placed.Count() - 1]);
            Browse && Browse->MyEdit == Ctrl)
            Browse->ProcessProperties(Prop);
}

// The content up to </textarea> is text: tags other than the end tag stay
// as written, character references are decoded, line ends become CR LF.
void THtmlParser::ParseTextArea(TTextAreaFormControlObj* aControl)
{
    static const QString cEnd = QStringLiteral("</textarea");
    const int32_t CodePage = TopProp() ? TopProp()->CodePage() : 0;
    QString Line;
    for (;;) {
        if (LCh == 0)
            break;
        // Each finished line goes to the control on its own: "a", CR, "b" and then the end tag
        // give AddStr("a\r\n") here and AddStr("b") after the loop.
        if (LCh == cCR) {
            aControl->AddStr(Line + QStringLiteral("\r\n"));
            Line.clear();
            GetCh();
        } else if (LCh == '&') {
            Line += GetEntityStr(CodePage);
        } else if (LCh == '<') {
            QString Piece(QChar(u'<'));
            GetCh();
            // The delimiter is left in LCh for the next round, so "<b>x" adds "<b" here and ">x"
            // as a plain run. "</TEXTAREA >" still ends the area, because the space closes the
            // piece and the compare ignores case.
            while (LCh != 0 && LCh != cTab && LCh != cCR && LCh != ' ' && LCh != '>') {
                Piece += QChar(LCh);
                GetCh();
            }
            if (Piece.compare(cEnd, Qt::CaseInsensitive) == 0)
                break;
            Line += Piece;
        } else {
            for (int N = 0; N < cTextAreaPiece && LCh != 0 && LCh != cCR && LCh != '&' && LCh != '<'; ++N) {
                Line += QChar(LCh);
                GetCh();
            }
        }
    }
    // The end tag matched without its ">", so anything left in the tag is dropped. At the end of
    // input both steps do nothing.
    while (LCh != '>' && LCh != 0)
        GetCh();
    if (LCh == '>')
        GetCh();
    if (!Line.isEmpty())
        aControl->AddStr(Line);
    aControl->ResetToValue();
}

// --- Selection lists

void THtmlParser::AddSelectControl()
{
    ThtDocument* D = Document();
    if (!Section || !D)
        return;
    TProperties* Prop = TopProp();
    TFormControlObj* Ctrl =
        Section->AddFormControl(TElemSymb::SelectSy, D, Attributes.get(), SectionList, TagIndex, Prop);
    if (auto* List = dynamic_cast<TOptionsFormControlObj*>(Ctrl))
        ParseSelect(List);
    Ctrl->ProcessProperties(Prop);
}

namespace {

// Symbols that end an option list; any other inside it is ignored.
bool EndsOptionList(TElemSymb S)
{
    using E = TElemSymb;
    switch (S) {
    case E::EofSy:
    case E::PSy:
    case E::TableEndSy:
    case E::ColGroupSy:
    case E::ColSy:
    case E::CaptionSy:
    case E::CaptionEndSy:
    case E::THeadSy:
    case E::TBodySy:
    case E::TFootSy:
    case E::THeadEndSy:
    case E::TBodyEndSy:
    case E::TFootEndSy:
    case E::TRSy:
    case E::TREndSy:
    case E::THSy:
    case E::TDSy:
    case E::THEndSy:
    case E::TDEndSy:
    case E::InputSy:
    case E::SelectEndSy: return true;
    default: return false;
    }
}

}  // namespace

// Reads options until a symbol that ends the list and leaves that symbol in Sy for the caller. An
// option is stored only when the next option tag, its end tag or the end of the list shows that
// its text is complete.
void THtmlParser::ParseSelect(TOptionsFormControlObj* aControl)
{
    using E = TElemSymb;
    const bool SaveNoBreak = NoBreak();
    SetNoBreak(false);
    const int32_t CodePage = TopProp() ? TopProp()->CodePage() : 0;
    QString Text;
    bool InOption = false;
    bool Selected = false;
    std::unique_ptr<QStringList> Attr;
    auto AddOption = [&] {
        aControl->AddStr(Text.trimmed(), Selected, std::move(Attr), CodePage);
        Attr.reset();
    };
    try {
        Next();
        while (!EndsOptionList(Sy)) {
            if (Sy == E::StringSy) {
                // Text before the first option or after an option's end tag is dropped.
                if (InOption)
                    Text += LCToken->S();
            } else if (Sy == E::OptionSy || Sy == E::OptionEndSy) {
                if (InOption)
                    AddOption();
                Text.clear();
                // With "<option>A<option selected>B</select>", the second tag first stores A as
                // unselected and then opens B, which is stored after the loop as selected.
                InOption = Sy == E::OptionSy;
                if (InOption) {
                    TAttribute* T = nullptr;
                    Selected = Attributes && Attributes->Find(TAttrSymb::SelectedSy, T);
                    // The attributes are copied now because the option is stored only after Next
                    // has moved on to later symbols.
                    Attr = std::make_unique<QStringList>(Attributes ? Attributes->CreateStringList()
                                                                    : QStringList());
                } else {
                    Selected = false;
                    Attr.reset();
                }
            }
            Next();
        }
        // Stores an option still open when the list ends, since its end tag may be omitted.
        if (InOption)
            AddOption();
    } catch (...) {
        // The options read so far stay with the control.
        aControl->ResetToValue();
        SetNoBreak(SaveNoBreak);
        throw;
    }
    aControl->ResetToValue();
    SetNoBreak(SaveNoBreak);
}
