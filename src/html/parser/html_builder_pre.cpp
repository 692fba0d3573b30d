// Preformatted text: PRE elements read character by character, one section
// per source line, and whole plain-text documents.
#include "html/foundation/attributes.h"
#include "html/foundation/html_log.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/link_targets.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"

#include <exception>

namespace {

using E = TElemSymb;

bool InRange(TElemSymb aSy, TElemSymb aFirst, TElemSymb aLast) { return aSy >= aFirst && aSy <= aLast; }

bool IsPrePhraseStart(TElemSymb S)
{
    // These ranges too depend on the order of TElemSymb. FONT is absent because ParseFontElement
    // opens it with the PRE sizes.
    return S == E::SpanSy || InRange(S, E::BSy, E::TTSy) || InRange(S, E::EmSy, E::DfnSy) ||
           InRange(S, E::DelSy, E::TimeSy) || S == E::LabelSy || S == E::ButtonSy;
}

// FONT's end is handled on its own: it may close only a FONT opened inside.
bool IsPrePhraseEnd(TElemSymb S)
{
    return S == E::SpanEndSy || InRange(S, E::BEndSy, E::TTEndSy) || InRange(S, E::EmEndSy, E::DfnEndSy) ||
           InRange(S, E::DelEndSy, E::TimeEndSy) || S == E::LabelEndSy || S == E::ButtonEndSy;
}

bool IsReplaced(TElemSymb S)
{
    return S == E::ImageSy || S == E::PanelSy || S == E::IFrameSy || S == E::ProgressSy || S == E::MeterSy ||
           S == E::TextAreaSy || S == E::SelectSy || S == E::InputSy;
}

// Tested with ">", so a piece is handed over when it reaches 201 characters.
constexpr int cPlainTextPiece = 200;

} // namespace

// Reads by character through LCh and calls Next at a "<", after which LCh stands right behind the
// tag. Code called from the loop must not read a further symbol, or PRE text would be tokenized as
// ordinary flow and lose its spacing.
void THtmlParser::ParsePreformatted()
{
    TTokenObj Token;
    FlushSection();
    PushElementProps(E::PreSy);
    // The index of the PRE's own set. It tells sets opened inside the PRE from those outside, for
    // the FONT end tag and for the clean-up at the end.
    const int Depth = PropStackIndex();
    TBlock* PreBlock = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
    ThtWhiteSpaceStyle WhiteSpace = ThtWhiteSpaceStyle::wsNormal;
    // A missing or unknown keyword falls back to normal. The value is settled once, so white-space
    // set on inner elements does not change how this PRE is read.
    if (!KeywordToWhiteSpaceStyle((*TopProp())[piWhiteSpace].toString(), WhiteSpace))
        WhiteSpace = ThtWhiteSpaceStyle::wsNormal;
    EnterBlock(PreBlock);

    auto OpenLine = [&](bool FirstItem) {
        Section = MakeNode<TPreFormated>(SectionList, nullptr, TopProp(), CurrentURLTarget, FirstItem).release();
    };
    // Moves the collected characters into the current line. It has to run before any change of
    // font, link or section, because the token holds text read under the old state.
    auto HandOver = [&] {
        if (Token.Count() > 0) {
            if (!Section)
                OpenLine(false);
            Section->AddTokenObj(Token);
        }
        Token.Clear();
    };
    auto SwitchFont = [&] {
        if (Section)
            Section->ChangeFont(TopProp());
    };
    // Null means not open. A paragraph may lie inside a form, so where both are closed the
    // paragraph goes first.
    TBlock* ParaBlock = nullptr;
    TBlock* FormBlock = nullptr;
    // The order matters: the last text is flushed into the paragraph's cell before SectionList
    // returns to the cell around it.
    auto CloseParagraph = [&] {
        HandOver();
        FlushSection();
        FHtmlPropStack->PopAProp(E::PSy);
        SectionList = ParaBlock->OwnerCell();
        ParaBlock = nullptr;
    };
    auto CloseForm = [&] {
        HandOver();
        FlushSection();
        FHtmlPropStack->PopAProp(E::FormSy);
        SectionList = FormBlock->OwnerCell();
        FormBlock = nullptr;
    };
    auto Page = [&] {
        SectionList->Add(std::unique_ptr<TSectionBase>(MakeNode<TPage>(SectionList, nullptr, TopProp())), TagIndex);
    };

    OpenLine(true);
    // A fault inside the PRE keeps the line read so far.
    struct TKeepLine
    {
        decltype(HandOver)& Keep;
        ~TKeepLine()
        {
            // The count is above zero while an exception unwinds the stack; on a normal exit
            // nothing is done here. The inner try is needed because an exception leaving a
            // destructor during unwinding would terminate the program.
            if (std::uncaught_exceptions() > 0)
                try {
                    Keep();
                } catch (const std::exception& E) {
                    LogHtmlSkipped("THtmlParser.ParsePre", QStringLiteral("the line read so far"), E);
                }
        }
    } KeepLine{HandOver};
    bool Done = false;
    while (!Done && LCh != 0) {
        const char16_t C = LCh;
        // ReadPreText stops at these characters without consuming them, so they are skipped here;
        // otherwise the loop would not advance.
        if (C <= 8) {
            GetCh();
            continue;
        }
        if (C == 13) {
            // Each source line is a section of its own, so an empty line becomes an empty section
            // and keeps its height in the text.
            HandOver();
            FlushSection();
            OpenLine(false);
            GetCh();
            continue;
        }
        if (C != '<') {
            ReadTextRun(Token, WhiteSpace);
            continue;
        }
        Next();
        // A MAP reads one symbol beyond its end; that symbol is handled here
        // too, so that nothing after the map is lost.
        for (bool Again = true; Again;) {
            Again = false;
            const TElemSymb S = Sy;
            if (S == E::StringSy) {
                // A "<" that starts no tag, or the text after a map.
                for (int32_t K = 1; K <= LCToken->Count(); ++K)
                    Token.AddUnicodeChar(LCToken->C[K], LCToken->I[K]);
            } else if (S == E::StyleSy) {
                HandOver();
                // Saved first, because parsing the style element may overwrite the flag of the
                // current tag.
                const bool Empty = IsXhtmlEndSy;
                QChar Ch(LCh);
                ParseStyleElement(Ch, Doc, QString(), QString(), false);
                LCh = Ch.unicode();
                if (!Empty && Sy != E::StyleEndSy)
                    Next();  // the STYLE end tag
            } else if (S == E::ScriptSy) {
                HandOver();
                ParseScript(ViewerScriptEvent());
            } else if (S == E::BaseFontSy || S == E::FontSy) {
                HandOver();
                ParseFontElement(S, true);
                SwitchFont();
            } else if (S == E::BRSy) {
                HandOver();
                FlushSection();
                PushElementProps(E::BRSy);
                bool Before = false, After = false, Intact = false;
                TopProp()->GetPageBreaks(Before, After, Intact);
                if (Before || After)
                    Page();
                FHtmlPropStack->PopAProp(E::BRSy);
                OpenLine(false);
                // The new line is already open, so a line end directly after the BR is dropped; it
                // would otherwise add an empty line.
                if (LCh == 13)
                    GetCh();
            } else if (IsReplaced(S)) {
                HandOver();
                if (!Section)
                    OpenLine(false);
                // The object is built from the top set, so its properties are on the stack just
                // for the time it is added.
                PushElementProps(S);
                AddReplacedObject(S);
                FHtmlPropStack->PopAProp(S);
                // A list ended by another element: that element is handled here.
                Again = S == E::SelectSy && Sy != S && Sy != E::EofSy && Sy != E::SelectEndSy;
            } else if (S == E::ObjectSy) {
                HandOver();
                if (!Section)
                    OpenLine(false);
                // The symbol that ended the element (fallback content, or
                // the OBJECT end tag of a kept panel) is read again as PRE
                // text from its first character.
                TSymbolStart Start;
                MarkSymbolStart(Start);
                ParseObjectElement(&Start);
                if (RewindToSymbolStart(Start) && LCh == 13)
                    GetCh();
            } else if (S == E::MapSy) {
                HandOver();
                ParseMap();
                Again = Sy != E::EofSy && Sy != E::MapEndSy;
            } else if (S == E::PageSy) {
                HandOver();
                FlushSection();
                Page();
                OpenLine(false);
            } else if (IsPrePhraseStart(S)) {
                HandOver();
                PushElementProps(S);
                TopProp()->SetFontBG();
                OpenInlineBorder();
                SwitchFont();
            } else if (IsPrePhraseEnd(S)) {
                HandOver();
                FHtmlPropStack->PopAProp(ElemSymbToStartSymb(S));
                SwitchFont();
            } else if (S == E::FontEndSy) {
                // At Depth the PRE's own set is on top and there is nothing inside to close;
                // popping then could take a FONT that was opened before the PRE.
                if (PropStackIndex() > Depth) {
                    HandOver();
                    FHtmlPropStack->PopAProp(E::FontSy);
                    SwitchFont();
                }
            } else if (S == E::ASy) {
                HandOver();
                ParseAnchor();
            } else if (S == E::AEndSy) {
                HandOver();
                EndAnchor();
            } else if (S == E::PSy) {
                // A new P ends an open one, so paragraphs follow each other instead of nesting.
                // With none open, just the current line is finished.
                if (ParaBlock)
                    CloseParagraph();
                else {
                    HandOver();
                    FlushSection();
                }
                // Dropped so that the paragraph does not begin with an empty line.
                if (LCh == 13)
                    GetCh();
                PushElementProps(E::PSy);
                ParaBlock = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
                EnterBlock(ParaBlock);
                OpenLine(true);
            } else if (S == E::PEndSy) {
                if (ParaBlock) {
                    CloseParagraph();
                    OpenLine(true);
                }
            } else if (S == E::FormSy) {
                // The paragraph has to go before the form, since closing the form moves
                // SectionList out to the form's owner.
                if (ParaBlock)
                    CloseParagraph();
                if (FormBlock)
                    CloseForm();
                else {
                    HandOver();
                    FlushSection();
                }
                PushElementProps(E::FormSy);
                StartForm();
                FormBlock = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
                EnterBlock(FormBlock);
                OpenLine(true);
            } else if (S == E::FormEndSy) {
                EndForm();
                if (ParaBlock)
                    CloseParagraph();
                if (FormBlock)
                    CloseForm();
                // Closing a block leaves no line open. If neither block was open, the current line
                // simply goes on.
                if (!Section)
                    OpenLine(true);
            } else if (S == E::PreEndSy || S == E::TableSy || S == E::THEndSy || S == E::TDEndSy ||
                       S == E::EofSy)
                Done = true;
            // every other symbol, a stray STYLE end tag among them, is ignored
        }
    }

    if (FormBlock)
        CloseForm();
    else {
        HandOver();
        FlushSection();
    }
    // An empty first or last line disappears.
    TCellBasic* Cell = SectionList;
    // The count is tested again for the last line, because a PRE consisting of one empty line
    // leaves the cell empty after the first deletion.
    if (Cell->Count() > 0 && (*Cell)[0]->Len == 0)
        Cell->Delete(0);
    if (Cell->Count() > 0 && (*Cell)[Cell->Count() - 1]->Len == 0)
        Cell->Delete(Cell->Count() - 1);
    Section = nullptr;
    // Drops the PRE's set and all that was left open inside it. With Depth 4 and two unclosed
    // elements the index goes from 6 to 3. The test against 0 keeps the bottom set in place.
    while (PropStackIndex() >= Depth && PropStackIndex() > 0)
        FHtmlPropStack->PopProp();
    // Taken from PreBlock rather than from the current cell, which may still belong to an unclosed
    // paragraph.
    SectionList = PreBlock->OwnerCell();
    // Moves past the PRE end tag or on to the end of input. A TABLE or a table cell's end tag
    // stays in Sy, since the surrounding parser has to act on it.
    if (Sy == E::PreEndSy || LCh == 0)
        Next();
}

void THtmlParser::ParseText(ThtDocument* aDocument)
{
    InitParse(aDocument, nullptr);
    InScript = true;  // "<" and "&" are plain characters
    // Runs EndParse when the function is left, by an exception as well.
    struct TEnd
    {
        THtmlParser& P;
        ~TEnd() { P.EndParse(); }
    } End{*this};
    // The loop in ParsePlainText tests LCh first, so the first character has to be loaded
    // beforehand.
    GetCh();
    ParsePlainText();
}

// Uses the PRE style and one section per line as ParsePreformatted does, but looks for no tags or
// entities and keeps empty first and last lines.
void THtmlParser::ParsePlainText()
{
    TTokenObj Token;
    FlushSection();
    FHtmlPropStack->PushNewProp(E::PreSy, nullptr, Attributes.get(), QString());
    TBlock* B = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
    EnterBlock(B);
    auto OpenLine = [&] {
        Section = MakeNode<TPreFormated>(SectionList, nullptr, TopProp(), CurrentURLTarget, false).release();
    };
    auto HandOver = [&] {
        // Section needs no test: a line is opened before the loop and again after each flush
        // inside it.
        if (Token.Count() > 0)
            Section->AddTokenObj(Token);
        Token.Clear();
    };
    OpenLine();
    while (LCh != 0) {
        if (LCh == 13) {
            HandOver();
            FlushSection();
            OpenLine();
        } else {
            Token.AddUnicodeChar(LCh, SourceIndex());
            // Long lines go over in pieces, so the token stays small even when a file has no line
            // ends at all.
            if (Token.Count() > cPlainTextPiece)
                HandOver();
        }
        GetCh();
    }
    // The last line may end without a line end, so what is left in the token is handed over here.
    HandOver();
    FlushSection();
    FHtmlPropStack->PopAProp(E::PreSy);
    SectionList = B->OwnerCell();
}
