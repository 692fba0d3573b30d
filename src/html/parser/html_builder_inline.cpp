// Running text and the elements that may stand wherever text may: font and
// phrase elements, links, line breaks, headings, rules, page breaks.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/input_buffer.h"
#include "html/foundation/link_targets.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/html_fonts.h"
#include "html/style/ht_globals.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "html/style/style_values.h"

#include <algorithm>

namespace {

bool InRange(TElemSymb aSy, TElemSymb aFirst, TElemSymb aLast) { return aSy >= aFirst && aSy <= aLast; }

bool IsWhiteChar(char16_t C) { return C == 9 || C == 10 || C == 12 || C == 13 || C == ' '; }

// Elements that only change the style of the text inside them.
bool IsPhraseStart(TElemSymb S)
{
    using E = TElemSymb;
    // The ranges follow the declaration order of TElemSymb, so a symbol inserted between BSy and
    // TTSy, say, becomes a phrase element here without any edit to this test.
    return S == E::SpanSy || InRange(S, E::BSy, E::TTSy) || InRange(S, E::EmSy, E::DfnSy) ||
           InRange(S, E::DelSy, E::TimeSy) || S == E::LabelSy || S == E::ButtonSy;
}

bool IsPhraseEnd(TElemSymb S)
{
    using E = TElemSymb;
    // The first range begins at FontEndSy although no FONT start counts as a phrase:
    // ParseFontElement opens a FONT, but its end tag is closed like a phrase end, by popping its
    // property set.
    return S == E::SpanEndSy || InRange(S, E::FontEndSy, E::TTEndSy) || InRange(S, E::EmEndSy, E::DfnEndSy) ||
           InRange(S, E::DelEndSy, E::TimeEndSy) || S == E::LabelEndSy || S == E::ButtonEndSy;
}

bool IsReplacedElement(TElemSymb S)
{
    using E = TElemSymb;
    return S == E::ImageSy || S == E::PanelSy || S == E::IFrameSy || S == E::ProgressSy || S == E::MeterSy ||
           S == E::TextAreaSy || S == E::SelectSy || S == E::InputSy;
}

// Symbols a heading's content may hold; any other ends the heading.
bool IsHeadingInline(TElemSymb S)
{
    using E = TElemSymb;
    return S == E::StringSy || InRange(S, E::StyleSy, E::BaseFontSy) || InRange(S, E::HRSy, E::PanelSy) ||
           InRange(S, E::ProgressSy, E::MeterEndSy) || S == E::ObjectSy || S == E::ObjectEndSy ||
           InRange(S, E::SpanSy, E::AEndSy) || InRange(S, E::LabelSy, E::SelectSy) ||
           InRange(S, E::ButtonSy, E::TextAreaEndSy);
}

// ParseHeading hands these to ParseBlockElement together with the heading's end symbol as
// terminator.
bool IsHeadingBlock(TElemSymb S)
{
    using E = TElemSymb;
    return S == E::DivSy || InRange(S, E::ArticleSy, E::AsideSy) || InRange(S, E::HGroupSy, E::FooterSy);
}

} // namespace

// Works on the property set on top of the stack, so it has to follow the push of the element whose
// border is meant; called earlier it would test the enclosing element.
void THtmlParser::OpenInlineBorder()
{
    TProperties* Top = TopProp();
    if (Top->HasBorderStyle())
        FDocument->ProcessInlines(SourceIndex(), Top, true);
}

// Handles the one symbol in Sy. Callers such as ParseHeading loop on Sy, so a branch that left the
// symbol in place would make them spin; a symbol without a branch of its own is therefore skipped
// at the end.
void THtmlParser::ParseInlineElement()
{
    using E = TElemSymb;
    // A copy, because the parsing below replaces Sy while the branch may still need the symbol it
    // began with.
    const E S = Sy;
    if (S == E::StringSy) {
        AddFlowText(*LCToken);
        Next();
    } else if (S == E::StyleSy) {
        // The style reader takes the look-ahead character by reference as a QChar. What it leaves
        // there goes back into LCh before Next, or reading would resume with a stale character.
        QChar C(LCh);
        ParseStyleElement(C, Doc, QString(), QString(), false);
        LCh = C.unicode();
        Next();
    } else if (S == E::StyleEndSy || S == E::ObjectEndSy || S == E::TextAreaEndSy || InRange(S, E::H1EndSy, E::H6EndSy))
        Next();
    else if (S == E::ScriptSy) {
        ParseScript(ViewerScriptEvent());
        Next();
    } else if (S == E::BaseFontSy || S == E::FontSy) {
        ParseFontElement(S, false);
        FontSwitch();
    } else if (S == E::HRSy)
        ParseHorzLine();
    else if (S == E::BRSy)
        ParseLineBreak(TElemSymbSet());
    else if (IsReplacedElement(S))
        ParseReplacedElement();
    else if (S == E::MapSy)
        ParseMap();
    else if (S == E::PageSy)
        ParsePage();
    else if (S == E::ObjectSy)
        ParseObjectElement();
    else if (IsPhraseStart(S)) {
        // The push comes first, since the background, the border and the font switch all refer to
        // the element's own set on top of the stack.
        PushElementProps(S);
        TopProp()->SetFontBG();
        OpenInlineBorder();
        FontSwitch();
    } else if (IsPhraseEnd(S)) {
        FHtmlPropStack->PopAProp(ElemSymbToStartSymb(S));
        FontSwitch();
    } else if (S == E::NoBrSy || S == E::NoBrEndSy) {
        SetNoBreak(S == E::NoBrSy);
        Next();
    } else if (S == E::WbrSy) {
        // A break opportunity needs text to stand in; with no section open a WBR has no effect.
        if (Section)
            Section->AddOpBrk();
        Next();
    } else if (S == E::ASy) {
        // ParseAnchor leaves the tag current because ParsePreformatted calls it too and must go on
        // with characters rather than symbols. The step to the next symbol is therefore made here,
        // as it is for EndAnchor below.
        ParseAnchor();
        Next();
    } else if (S == E::AEndSy) {
        EndAnchor();
        Next();
    } else if (InRange(S, E::H1Sy, E::H6Sy))
        ParseHeading();
    else if (S == E::PreSy) {
        TAttribute* T = nullptr;
        if (Attributes->Find(TAttrSymb::WrapSy, T)) {
            // A wrapping PRE is ordinary flow under the PRE style, its
            // lines wrapped.
            FlushSection();
            // This set stays on the stack after the branch ends; the PRE end tag below pops it.
            // ParsePreformatted, by contrast, removes its own set before it returns.
            PushElementProps(E::PreSy);
            TopProp()->Assign(QStringLiteral("pre-wrap"), piWhiteSpace);
            Next();
        } else
            ParsePreformatted();
    } else if (S == E::PreEndSy) {
        FHtmlPropStack->PopAProp(E::PreSy);
        Next();
    } else if (S == E::TableSy)
        ParseTable();
    else
        Next();
}

// The document's two tables of seven sizes, scaled to the default font size.
double THtmlParser::FontSizeOf(int aSize, bool aInPre) const
{
    // Sizes outside the table take its nearest end: 0 gives step 1 and 9 gives step 7. Entry 0 of
    // the tables is not read here.
    const int I = std::clamp(aSize, 1, 7);
    return aInPre ? PreFontSizeSteps[I] : FontSizeSteps[I];
}

// Collects the attributes first and then pushes one set, assigning just what was given, so
// anything absent or unusable leaves the new set as the push made it. It reads no further symbol;
// the callers switch the font themselves.
void THtmlParser::ParseFontElement(TElemSymb aSym, bool aInPre)
{
    QString Face;
    ThtColor Color = 0;
    bool HaveColor = false;
    // Zero means that no SIZE was seen, which works because a SIZE that is read is clamped to 1 to
    // 7.
    int Size = 0;
    uint8_t CharSet = 0;
    bool HaveCharSet = false;
    for (int I = 0; I < Attributes->Count(); ++I) {
        const TAttribute& A = *(*Attributes)[I];
        switch (A.Which) {
        case TAttrSymb::CharSetSy:
            if (SetCharset(A.Name)) {
                // Read from the set that is on top before the push below, and assigned to the new
                // set at the end.
                CharSet = TopProp()->CharSet();
                HaveCharSet = true;
            }
            break;
        case TAttrSymb::ColorSy:
            if (ParseAttributeColor(A.Name, Color))
                HaveColor = true;
            break;
        case TAttrSymb::FaceSy:
            if (aSym == TElemSymb::FontSy && !A.Name.isEmpty())
                Face = A.Name;
            break;
        case TAttrSymb::SizeSy: {
            const QString V = A.Name.trimmed();
            int64_t N = A.Value;
            // A sign followed by something makes the size relative to BaseFontSize. With a base of
            // 3 and a Value of 2, "+2" gives 5; a Value of -4 gives -1, clamped to 1. A lone "+"
            // is not relative. Adding in 64 bits keeps a value near the int limit from overflowing
            // before the clamp.
            if (V.length() > 1 && (V.startsWith(QLatin1Char('+')) || V.startsWith(QLatin1Char('-'))))
                N += BaseFontSize;
            Size = int(std::clamp<int64_t>(N, 1, 7));
            // BASEFONT moves the base for the relative sizes that follow. Its own relative size
            // has already been worked out from the old base.
            if (aSym == TElemSymb::BaseFontSy)
                BaseFontSize = Size;
            break;
        }
        default:
            break;
        }
    }
    // BASEFONT takes a FONT set, so that the next FONT end tag closes it.
    PushElementProps(TElemSymb::FontSy);
    TProperties* Top = TopProp();
    Top->SetFontBG();
    OpenInlineBorder();
    if (HaveColor)
        Top->Assign(int(Color | PaletteRelative), ThtPropertyIndex::Color);
    if (Size > 0)
        Top->Assign(FontSizeOf(Size, aInPre), ThtPropertyIndex::FontSize);
    if (!Face.isEmpty()) {
        const QString Installed = FirstInstalledFont(Face);
        // When no face is installed the family is left unassigned, so the text keeps the font the
        // set already had.
        if (!Installed.isEmpty())
            Top->Assign(Installed, ThtPropertyIndex::FontFamily);
    }
    if (HaveCharSet)
        Top->AssignCharSetAndCodePage(CharSet, -1);
}

// Shared by ordinary flow and PRE text. It opens the style set, makes sure a section exists, and
// then marks that section as a name target, a link or both.
void THtmlParser::ParseAnchor()
{
    // Links do not nest: any new anchor, even one with just a NAME, first closes a link that is
    // still open.
    if (InHref)
        EndAnchor();
    QString Pseudo;
    TAttribute* Href = nullptr;
    const bool HasHref = Attributes->Find(TAttrSymb::HrefSy, Href);
    if (HasHref) {
        InHref = true;
        TAttribute* T = nullptr;
        const QString Target = Attributes->Find(TAttrSymb::TargetSy, T) ? T->Name : QString();
        // CurrentURLTarget is shared state: the section gets it through HRef below, and lines
        // opened later inside a PRE are created with it. It has to be filled before either
        // happens.
        CurrentURLTarget->Assign(Href->Name, Target, Attributes.get(), SourceIndex());
        if (Attributes->Find(TAttrSymb::TabIndexSy, T))
            CurrentURLTarget->TabIndex = T->Value;
        // Link styles apply to anchors with an HREF alone; a plain name target is pushed with an
        // empty pseudo class.
        Pseudo = QStringLiteral("link");
    }
    PushElementProps(TElemSymb::ASy, Pseudo);
    TopProp()->SetFontBG();
    OpenInlineBorder();
    // After this step Section is not null, which the NAME and HREF parts below rely on when they
    // use it unchecked.
    if (Section)
        Section->ChangeFont(TopProp());
    else
        OpenSection(nullptr, true);

    TAttribute* Name = nullptr;
    if (Attributes->Find(TAttrSymb::NameSy, Name)) {
        // Names are stored in upper case and without one leading "#", so "#top" is entered as
        // "TOP". A lookup has to use the same form.
        QString Id = Name->Name.toUpper();
        if (Id.startsWith(QLatin1Char('#')))
            Id.remove(0, 1);
        FDocument->AddChPosObjectToIDNameList(Id, SourceIndex());
        Section->AnchorName = true;
    }
    if (HasHref)
        Section->HRef(true, CurrentURLTarget, TopProp());
    // A self-closed anchor has no end tag to wait for; left open, it would turn the text after it
    // into part of the link.
    if (IsXhtmlEndSy)
        EndAnchor();
}

// A BR takes one of two forms: a node of its own when CLEAR is in play, otherwise a marker
// character at the end of the current section. Page breaks from its style may follow either form.
void THtmlParser::ParseLineBreak(const TElemSymbSet& aTermSet)
{
    // The caller wants to see the BR itself, so the symbol is left unread.
    if (aTermSet.Contains(TElemSymb::BRSy))
        return;
    PushElementProps(TElemSymb::BRSy);
    TAttribute* T = nullptr;
    std::unique_ptr<TLineBreak> Break;
    // The node is built while the BR's set is still on top, because it takes its properties from
    // there. The same holds for the page breaks read next, which is why the pop comes after both.
    if (Attributes->Find(TAttrSymb::ClearSy, T) || (*TopProp())[ThtPropertyIndex::Clear].typeId() == QMetaType::QString)
        Break = MakeNode<TLineBreak>(SectionList, Attributes.get(), TopProp());
    bool Before = false, After = false, Intact = false;
    TopProp()->GetPageBreaks(Before, After, Intact);
    FHtmlPropStack->PopAProp(TElemSymb::BRSy);

    if (Break) {
        FlushSection();
        SectionList->Add(std::unique_ptr<TSectionBase>(std::move(Break)), TagIndex);
        // Without a page break no section is opened here; the text that follows opens its own.
        if (!Before && !After) {
            Next();
            return;
        }
        SectionList->Add(std::unique_ptr<TSectionBase>(MakeNode<TPage>(SectionList, nullptr, TopProp())), TagIndex);
    } else {
        // A BR with no text before it still needs a section to carry its marker.
        if (!Section)
            OpenSection(Attributes.get(), false);
        Section->AddChar(cBreakMarker, TagIndex);
        FlushSection();
        if (Before || After)
            SectionList->Add(std::unique_ptr<TSectionBase>(MakeNode<TPage>(SectionList, nullptr, TopProp())),
                             TagIndex);
    }
    // No first-line indent after a break.
    OpenSection(Attributes.get(), false);
    Next();
}

// The heading becomes a block with its own cell, and its content is parsed into that cell until a
// symbol turns up that a heading cannot hold. A missing end tag therefore does not swallow the
// rest of the document.
void THtmlParser::ParseHeading()
{
    const TElemSymb Sym = Sy;
    const TElemSymb EndSym = ElemSymbToEndSymb(Sym);
    // The heading's own attributes: reading on replaces Attributes.
    std::unique_ptr<TAttributeList> HeadingAttributes = TAttributeList::CreateCopy(Attributes.get());
    FlushSection();
    PushElementProps(Sym);
    ApplyAlignAttribute();
    // White space directly after the tag is dropped before the first symbol is read, so it cannot
    // start the heading's text.
    while (IsWhiteChar(LCh))
        GetCh();
    Next();
    if (Sy == TElemSymb::CenterSy) {
        // The heading's own ALIGN, when given, stays: the set takes only the
        // first assignment.
        TopProp()->Assign(QStringLiteral("center"), ThtPropertyIndex::TextAlign);
        Next();
    }
    auto Block = MakeNode<TBlock>(SectionList, HeadingAttributes.get(), TopProp());
    // Ownership passes on in the next line; this pointer is kept to find the way back to the
    // surrounding cell at the end.
    TBlock* B = Block.get();
    EnterBlock(Block.release());
    OpenSection(HeadingAttributes.get(), true);
    for (;;) {
        const TElemSymb S = Sy;
        if (S == TElemSymb::CommandSy)
            Next();
        else if (IsHeadingInline(S))
            ParseInlineElement();
        else if (S == TElemSymb::PSy)
            ParseParagraph(TElemSymbSet());
        else if (IsHeadingBlock(S))
            ParseBlockElement(S, TElemSymbSet{EndSym});
        else
            break;
    }
    FlushSection();
    FHtmlPropStack->PopAProp(Sym);
    // Without this step whatever follows would be added inside the heading.
    SectionList = B->OwnerCell();
    // Just the matching end tag is consumed. Another symbol that ended the loop stays in Sy for
    // the caller to handle.
    if (Sy == EndSym)
        Next();
}

// Builds two nodes, a block and the line inside the block's cell. The cell owns the line, while
// MyHRule merely points to it.
void THtmlParser::ParseHorzLine()
{
    FlushSection();
    PushElementProps(TElemSymb::HRSy);
    auto Line = MakeNode<THorzLine>(SectionList, Attributes.get(), TopProp());
    auto Block = MakeNode<THRBlock>(SectionList, Attributes.get(), TopProp());
    THRBlock* B = Block.get();
    // Pointer and alignment are taken from Line before it is moved into the cell below, after
    // which the unique_ptr is empty.
    B->MyHRule = Line.get();
    B->Align = Line->Align;
    SectionList->Add(std::unique_ptr<TSectionBase>(std::move(Block)), TagIndex);
    Line->SetOwnerCell(B->MyCell.get());
    B->MyCell->Add(std::unique_ptr<TSectionBase>(std::move(Line)), TagIndex);
    FHtmlPropStack->PopAProp(TElemSymb::HRSy);
    // Text after the rule must start a new section instead of joining the one before it.
    Section = nullptr;
    Next();
}

void THtmlParser::ParsePage()
{
    // The text read so far has to be in the list first, or it would end up behind the page break.
    FlushSection();
    SectionList->Add(std::unique_ptr<TSectionBase>(MakeNode<TPage>(SectionList, nullptr, TopProp())), TagIndex);
    Next();
}

void THtmlParser::ReadTextRun(TTokenObj& aToken, ThtWhiteSpaceStyle aWhiteSpace)
{
    // pre-wrap keeps spaces and line ends as pre does (its sections wrap);
    // pre-line keeps the line ends only.
    if (aWhiteSpace == ThtWhiteSpaceStyle::wsPre || aWhiteSpace == ThtWhiteSpaceStyle::wsPreWrap)
        ReadPreText(aToken);
    else if (aWhiteSpace == ThtWhiteSpaceStyle::wsPreLine)
        ReadPreText(aToken, true);
    else
        ReadText(aToken);
}

// White space as written, or with aCollapseBlanks runs of blanks as one; a
// line end ends the run. Characters go straight into the token: a scratch
// buffer per line of preformatted text cost a fresh 300-character
// allocation each.
void THtmlParser::ReadPreText(TTokenObj& aToken, bool aCollapseBlanks)
{
    // The code page is needed to decode entities: that of the current style, else the document's,
    // else 0.
    const int32_t CodePage = PropStack() ? PropStack()->TopCodePage() : (Doc ? Doc->CodePage() : 0);
    // During a link search the characters are still consumed but not stored, so the input advances
    // the same way in both modes.
    const bool Collect = !LinkSearch;
    for (;;) {
        const char16_t C = LCh;
        // The stopping character is left in LCh for the caller. Zero, the end of input, is among
        // those up to 8.
        if (C <= 8 || C == 13 || C == '<')
            break;
        const int32_t Index = SourceIndex();
        if (C == ' ' && aCollapseBlanks) {
            // "a", three spaces and "b" become "a b", with the blank placed at the first space.
            // Tabs are not collapsed.
            if (Collect)
                aToken.AddUnicodeChar(C, Index);
            GetCh();
            while (LCh == ' ')
                GetCh();
        } else if (C == '&') {
            // Each unit the entity yields gets the position of its "&", so a selection maps back
            // to the start of the entity.
            const QString S = GetEntityStr(CodePage);
            if (Collect)
                for (const QChar Ch : S)
                    aToken.AddUnicodeChar(Ch.unicode(), Index);
        } else {
            if (Collect)
                aToken.AddUnicodeChar(C, Index);
            // The predicate refuses the characters the outer loop has to judge itself: 13 and
            // below, "<", "&" and, when blanks collapse, the space. All others can be copied as
            // one stretch.
            TakePlainChars([aCollapseBlanks](char16_t U, char16_t) {
                               return U > 13 && U != '<' && U != '&' && !(aCollapseBlanks && U == ' ');
                           },
                           [&](const char16_t* From, const char16_t* End) {
                               if (Collect)
                                   Doc->UnitPositions(From, End - From,
                                                      aToken.AppendChars(From, int32_t(End - From)));
                           });
            GetCh();
        }
    }
}

// True for pre, pre-wrap and pre-line. The early returns leave aCollapseBlanks untouched, so it
// means something only when the result is true.
bool THtmlParser::FlowKeepsLineEnds(bool& aCollapseBlanks) const
{
    const TProperties* Top = TopProp();
    if (!Top || InScript)
        return false;
    const QVariant& V = (*Top)[piWhiteSpace];
    ThtWhiteSpaceStyle WS = ThtWhiteSpaceStyle::wsNormal;
    // The property may hold a keyword or a number. The type test also makes the cast below valid,
    // which reads the string in place instead of copying it.
    if (V.typeId() == QMetaType::QString) {
        // Nearly every run of text is under "normal": no keyword lookup.
        const QString& Text = *static_cast<const QString*>(V.constData());
        // The three wanted keywords start with "p" and have at least three letters, so "normal"
        // and "nowrap" fail on the first letter.
        if (Text.size() < 3 || Text[0] != u'p' || !KeywordToWhiteSpaceStyle(Text, WS))
            return false;
    } else if (V.isValid()) {
        bool Ok = false;
        const int N = V.toInt(&Ok);
        if (!Ok || N < int(ThtWhiteSpaceStyle::wsNormal) || N > int(ThtWhiteSpaceStyle::wsPreLine))
            return false;
        WS = ThtWhiteSpaceStyle(N);
    }
    aCollapseBlanks = WS == ThtWhiteSpaceStyle::wsPreLine;
    return WS == ThtWhiteSpaceStyle::wsPre || WS == ThtWhiteSpaceStyle::wsPreWrap ||
           WS == ThtWhiteSpaceStyle::wsPreLine;
}

// Extends ReadPreText across line ends, turning each into a cKeptLineEnd that AddFlowText later
// makes into a break. The loop cannot stall: ReadPreText is entered just on characters it
// consumes.
void THtmlParser::ReadKeptText(TTokenObj& aToken, bool aCollapseBlanks)
{
    const bool Collect = !LinkSearch;
    for (;;) {
        const char16_t C = LCh;
        if (C <= 8 || C == '<')
            break;
        if (C == 13) {
            if (Collect)
                aToken.AddUnicodeChar(cKeptLineEnd, SourceIndex());
            GetCh();
            continue;
        }
        ReadPreText(aToken, aCollapseBlanks);
    }
}

// An empty token counts as blank; a tab does not.
bool THtmlParser::IsBlankToken(const TTokenObj& aToken)
{
    for (const QChar C : aToken.View())
        if (C != u' ' && C != cKeptLineEnd)
            return false;
    return true;
}

void THtmlParser::AddFlowText(const TTokenObj& aToken)
{
    const int32_t N = aToken.Count();
    if (N == 0)
        return;
    const QStringView Text = aToken.View();
    const int32_t FirstEnd = int32_t(Text.indexOf(cKeptLineEnd));
    if (FirstEnd < 0) {
        // A lone space does not open a section, so white space between blocks creates no empty
        // line.
        if (Section)
            Section->AddTokenObj(aToken);
        else if (Text != QLatin1String(" ")) {
            OpenSection(Attributes.get(), true);
            Section->AddTokenObj(aToken);
        }
        return;
    }
    // Each kept line end breaks the line as a BR would; what lies between
    // goes in as it is.
    int32_t From = 0;
    // K runs up to N itself, so the text after the last line end is taken too. For "ab", a line
    // end and "cd", N is 5: K = 2 adds "ab" and a break, K = 5 adds "cd". Two line ends in a row
    // give no piece but a second break, hence an empty line.
    for (int32_t K = FirstEnd; K <= N; ++K) {
        if (K < N && Text[K] != cKeptLineEnd)
            continue;
        if (K > From) {
            TTokenObj Piece(K - From);
            for (int32_t J = From; J < K; ++J)
                Piece.AddUnicodeChar(aToken.C[size_t(J + 1)], aToken.I[size_t(J + 1)]);
            if (!Section)
                OpenSection(Attributes.get(), true);
            Section->AddTokenObj(Piece);
        }
        if (K < N) {
            if (!Section)
                OpenSection(Attributes.get(), false);
            Section->AddChar(cBreakMarker, aToken.I[size_t(K + 1)]);
            FlushSection();
            OpenSection(Attributes.get(), false);
        }
        From = K + 1;
    }
}
