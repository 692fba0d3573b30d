// The document builder's driver: the counting pass and the building pass,
// the preparation of parser and document, the flow loop that sends each
// symbol to its handler, the BODY and HTML elements and the services every
// handler shares (style pushes, the open section, entering and leaving
// blocks).
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/charset_names.h"
#include "html/foundation/html_log.h"
#include "html/foundation/input_buffer.h"
#include "html/foundation/link_targets.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/image_objects.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/ht_globals.h"
#include "html/style/style_attributes.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "html/style/style_values.h"

#include <algorithm>
#include <exception>


namespace {

// What the reader and tokenizer see of the document being built.
class TBuilderParserStack final : public THtmlParserStack
{
public:
    // Holds a reference to the style stack and a plain pointer to the document and owns neither,
    // so it must go before both. The document may be null, and each method that needs it checks
    // first.
    TBuilderParserStack(THtmlPropStack& aStack, ThtDocument* aDocument) : FStack(aStack), FDocument(aDocument) {}

    int32_t SIndex() const override { return FStack.SourceIndex(); }
    void SetSIndex(int32_t aIndex) override
    {
        // A fixed index also drops the buffer set through SetSIndexSource, so a caller that wants
        // a buffer as source has to set it after this call, not before.
        FStack.SIndex = aIndex;
        FStack.SIndexSource = nullptr;
    }
    void SetSIndexSource(const TBuffer* aDoc) override { FStack.SIndexSource = aDoc; }
    // An empty stack answers 0 here, and PropStackIndex below answers -1, so both can be asked
    // before the first style is pushed.
    int32_t TopCodePage() const override { return FStack.Last() ? FStack.Last()->CodePage() : 0; }
    int PropStackIndex() const override { return FStack.Count() - 1; }
    void PopProp() override { FStack.PopProp(); }
    bool HasDocument() const override { return FDocument != nullptr; }
    int32_t ProgressStart() const override { return FDocument ? FDocument->ProgressStart : 0; }
    void htProgress(int32_t aPercent) override
    {
        // A document can exist without an owning viewer, so both pointers are tested before
        // progress is passed on.
        if (FDocument && FDocument->TheOwner())
            FDocument->TheOwner()->htProgress(aPercent);
    }
    void AddChPosObjectToIDNameList(const QString& aID, int32_t aIndex) override
    {
        if (FDocument)
            FDocument->AddChPosObjectToIDNameList(aID, aIndex);
    }
    void SetDocumentNoBreak(bool aValue) override
    {
        if (FDocument)
            FDocument->SetNoBreak(aValue);
    }

private:
    THtmlPropStack& FStack;
    ThtDocument* FDocument;
};

// The limit itself is still allowed: 400 links keep their tab stops, and the 401st trips it.
constexpr int cMaxCountedLinks = 400;

// Both ends count as inside. The test rests on the order in which TElemSymb declares its symbols,
// so a symbol moved or added between two range ends changes what the predicates below accept.
bool InRange(TElemSymb aSy, TElemSymb aFirst, TElemSymb aLast) { return aSy >= aFirst && aSy <= aLast; }

// Flow symbols that the inline handler takes.
bool IsInlineFlowSymbol(TElemSymb S)
{
    using E = TElemSymb;
    // StringSy is left out on purpose of the flow loop: ParseBlockContent tests for text earlier,
    // because text must not set off the waiting HTML attributes.
    return InRange(S, E::StyleSy, E::BaseFontSy) || InRange(S, E::HRSy, E::MapSy) || S == E::PageSy ||
           S == E::ObjectSy || S == E::ObjectEndSy || InRange(S, E::SpanSy, E::AEndSy) ||
           InRange(S, E::H1Sy, E::H6EndSy) || S == E::PreSy || S == E::PreEndSy || S == E::TableSy ||
           InRange(S, E::LabelSy, E::SelectSy) || InRange(S, E::ButtonSy, E::TextAreaEndSy);
}

bool IsBlockContainerSymbol(TElemSymb S)
{
    using E = TElemSymb;
    return S == E::DivSy || S == E::CenterSy || InRange(S, E::ArticleSy, E::AsideSy) ||
           InRange(S, E::HGroupSy, E::BlockQuoteSy) || S == E::FormSy || S == E::FieldsetSy || S == E::LegendSy;
}

bool IsListSymbol(TElemSymb S)
{
    using E = TElemSymb;
    // Start tags only. A list's end tag that reaches the flow loop falls through to its last
    // branch and is skipped.
    return S == E::OLSy || S == E::ULSy || S == E::DirSy || S == E::MenuSy || S == E::DLSy;
}

} // namespace

// The result refers to aStack and aDocument without owning them. EndParse detaches it from the
// parser and destroys it before letting go of the stack.
std::unique_ptr<THtmlParserStack> MakeBuilderParserStack(THtmlPropStack& aStack, ThtDocument* aDocument)
{
    return std::make_unique<TBuilderParserStack>(aStack, aDocument);
}

// Null once EndParse has dropped the stack, so handlers may use the result unchecked only between
// InitParse and EndParse.
TProperties* THtmlParser::TopProp() const { return FHtmlPropStack ? FHtmlPropStack->Last() : nullptr; }

void THtmlParser::PushElementProps(TElemSymb aSym, const QString& aPseudo)
{
    // Takes the attributes of the tag read last. Call it before Next(), which moves on to another
    // symbol and its attributes.
    PushProps(aSym, Attributes.get(), aPseudo);
}

// Pushes one style level for an element. A STYLE attribute is parsed into a property set of its
// own, which is handed to the stack beside the attributes; without one the stack gets null. Every
// push needs a matching PopAProp, except for HTML and BODY, whose levels stay until EndParse
// clears the stack.
void THtmlParser::PushProps(TElemSymb aSym, TAttributeList* aAttributes, const QString& aPseudo)
{
    std::unique_ptr<TProperties> StyleProp;
    TAttribute* T = nullptr;
    if (aAttributes && aAttributes->Find(TAttrSymb::StyleAttrSy, T)) {
        StyleProp = std::make_unique<TProperties>(FUseQuirksMode, FPixelsPerInch);
        ParseStyleAttribute(T->Name, StyleProp.get());
    }
    FHtmlPropStack->PushNewProp(aSym, std::move(StyleProp), aAttributes, aPseudo);
}

void THtmlParser::FlushSection()
{
    // With no open section this does nothing, so handlers can flush without asking first.
    if (!Section)
        return;
    std::unique_ptr<TSection> S(Section);
    // Cleared before Add. If Add throws, the section is freed during unwinding, and a pointer left
    // here would make EndParse use and delete it a second time.
    Section = nullptr;
    SectionList->Add(std::move(S), TagIndex);
}

void THtmlParser::OpenSection(const TAttributeList* aAttributes, bool aFirstItem)
{
    // Section is a raw owning pointer that FlushSection or EndParse takes back. It is overwritten
    // without a look, so an open section has to be flushed first or it leaks. The new section
    // belongs to the cell that SectionList points to now, which is why blocks are entered before
    // their section is opened.
    Section = MakeNode<TSection>(SectionList, aAttributes, TopProp(), CurrentURLTarget, aFirstItem).release();
}

// Gives the block to the current cell and makes the block's own cell the current one. The cell
// owns the block from here on; the caller's pointer stays good for the matching CloseBlock.
void THtmlParser::EnterBlock(TBlock* aBlock)
{
    SectionList->Add(std::unique_ptr<TSectionBase>(aBlock), TagIndex);
    SectionList = aBlock->MyCell.get();
}

// Undoes both the style push and EnterBlock. The caller flushes first: an open section flushed
// afterwards would land in the outer cell, behind the block instead of inside it.
void THtmlParser::CloseBlock(TBlock* aBlock, TElemSymb aSym)
{
    FHtmlPropStack->PopAProp(aSym);
    // The fallback bottom margin is set before the nested margins are collapsed, so that the
    // collapse works with the final value.
    if (aBlock->MyCell->CheckLastBottomMargin()) {
        aBlock->MarginBottom() = 14;
        aBlock->BottomAuto = true;
    }
    aBlock->CollapseNestedMargins();
    // The way back comes from the block itself, so no caller has to save the previous SectionList.
    SectionList = aBlock->OwnerCell();
}

// Called once the style stack has been changed: the open section takes over whatever style is on
// top now. Without an open section there is nothing to change.
void THtmlParser::FontSwitch()
{
    if (Section)
        Section->ChangeFont(TopProp());
    Next();
}

// Brings parser and document to a known start: one root style on the stack, an empty body block in
// the document and an open section in that block. ParseHtml calls it once for both passes and
// resets the reading state itself in between.
void THtmlParser::InitParse(ThtDocument* aDocument, const TIncludeType& aIncludeEvent)
{
    FDocument = aDocument;
    FHtmlPropStack = aDocument->PropStack();
    // Attached before the old one goes, which may still take its last index.
    auto BuilderStack = MakeBuilderParserStack(*FHtmlPropStack, aDocument);
    SetPropStack(BuilderStack.get());
    FBuilderStack = std::move(BuilderStack);

    // Only for the moment; further down the body block's cell takes its place, and all content
    // goes there.
    SectionList = aDocument;
    FUseQuirksMode = aDocument->UseQuirksMode();
    FPixelsPerInch = aDocument->PixelsPerInch();
    FHtmlPropStack->Document = aDocument;
    CallingObject = aDocument->TheOwner();
    IncludeEvent = aIncludeEvent;

    // Styles left on the stack must go before the root is added, because the root has to be the
    // lowest level, the one all later pushes build on.
    FHtmlPropStack->Clear();
    auto Root = std::make_unique<TProperties>(FHtmlPropStack, FUseQuirksMode, FPixelsPerInch);
    if (const TProperties* Def = aDocument->Styles().DefProp())
        Root->CopyDefault(*Def);
    FHtmlPropStack->Add(std::move(Root));
    SetSourceIndex(-1);
    if (CallingObject)
        CallingObject->SetCodePage(TopProp()->CodePage());

    // This body has no attributes and serves pages that never bring a BODY tag. ParseBody replaces
    // it when the tag arrives before any content.
    auto Body = MakeNode<TBodyBlock>(aDocument, nullptr, TopProp());
    BodyBlock = Body.get();
    aDocument->Add(std::unique_ptr<TSectionBase>(std::move(Body)), 0);
    SectionList = BodyBlock->MyCell.get();

    // The target has to exist before OpenSection below, which hands it to the new section.
    delete CurrentURLTarget;
    CurrentURLTarget = new TUrlTarget;
    InHref = false;
    BaseFontSize = 3;
    FBase.clear();
    FBaseTarget.clear();

    OpenSection(nullptr, true);
    Attributes->Clear();
    InScript = false;
    SetNoBreak(false);
    InComment = false;
    LinkSearch = false;
    ListLevel = 0;
    TableLevel = 0;
}

// Settles the code page, prepares the document, counts links in a first pass, rewinds and builds
// in a second. Standard exceptions in either pass are logged and not passed on, so EndParse still
// runs and the document keeps what was built.
void THtmlParser::ParseHtml(ThtDocument* aDocument, const TIncludeType& aIncludeEvent, const TSoundType& aSoundEvent,
                            const TMetaType& aMetaEvent, const TLinkType& aLinkEvent,
                            const ThtMediaQueryEvent& aMatchMediaQuery)
{
    // The page is decoded in one code page from start to end: an XHTML
    // page's XML declaration decides, then what browsers take.
    int32_t Declared = -1;
    // The scan reports nothing itself, so a changed code page is the sign that the declaration
    // decided. If it names the code page already in use, Declared stays -1 and
    // ApplyDeclaredCharset is asked as well.
    if (FIsXHTML) {
        const int32_t Before = Doc->CodePage();
        try {
            ScanXmlEncoding();
        } catch (const std::exception& E) {
            // The page is read in the code page it has; the parse meets the
            // same fault and keeps what it can.
            LogHtmlSkipped("THtmlParser.ParseHtml", QStringLiteral("the XML encoding declaration"), E);
        }
        if (Doc->CodePage() != Before)
            Declared = Doc->CodePage();
    }
    if (Declared == -1)
        Declared = ApplyDeclaredCharset();
    InitParse(aDocument, aIncludeEvent);
    // References and fonts of the whole page follow its declared code page.
    if (Declared != -1)
        TopProp()->SetCodePage(Declared);
    // Both are taken after InitParse and after the code page is settled, so the rewind returns to
    // exactly the state the counting pass started from.
    const int32_t SavedSIndex = SourceIndex();
    const int32_t SavedPosition = Doc->Position();

    // Counting pass: more than 400 links make no link a tab stop.
    LinkSearch = true;
    // The handlers are taken away for the count, or sounds, meta data and links would be reported
    // twice. The include handler set by InitParse stays, so links inside included text are counted
    // too.
    SoundEvent = nullptr;
    MetaEvent = nullptr;
    LinkEvent = nullptr;
    int LinkCount = 0;
    try {
        GetCh();
        Next();
        while (Sy != TElemSymb::EofSy) {
            TAttribute* T = nullptr;
            // Only A tags with an HREF count; named anchors do not. Because && stops early, the
            // counter moves only when both tests hold. The 401st link ends the pass, since the
            // answer can no longer change.
            if (Sy == TElemSymb::ASy && Attributes->Find(TAttrSymb::HrefSy, T) && ++LinkCount > cMaxCountedLinks)
                break;
            Next();
        }
    } catch (const std::exception& E) {
        // The building pass meets the same fault and keeps what it can.
        LogHtmlSkipped("THtmlParser.ParseHtml", QStringLiteral("the link count after the fault"), E);
    }
    // If a fault ended the count, the links seen up to there decide.
    aDocument->StopTab = LinkCount > cMaxCountedLinks;

    // Rewind. Includes still open when the count stopped early are dropped:
    // the building pass reads them again from their directives.
    FreeIncludedBuffers();
    // Index and read position go back together; with only one restored, the source indexes stored
    // in sections would no longer match the text.
    SetSourceIndex(SavedSIndex);
    Doc->SetPosition(SavedPosition);
    LastChar = TLastChar::lcOther;
    Sy = TElemSymb::OtherChar;
    // The counting pass runs through the whole tokenizer and can leave any of this changed, so the
    // values InitParse set are set again. State added to InitParse that reading can change has to
    // be reset here as well.
    InHref = false;
    BaseFontSize = 3;
    FBase.clear();
    FBaseTarget.clear();
    InScript = false;
    SetNoBreak(false);
    InComment = false;
    LinkSearch = false;
    ListLevel = 0;
    TableLevel = 0;
    IncludeEvent = aIncludeEvent;
    SoundEvent = aSoundEvent;
    MetaEvent = aMetaEvent;
    LinkEvent = aLinkEvent;
    MatchMediaQuery = aMatchMediaQuery;

    try {
        // Only the first character is read here. Sy is still OtherChar, and the flow loop fetches
        // the first symbol itself.
        GetCh();
        // With an empty set no end tag stops the loop, only the end of the input.
        ParseBlockContent(TElemSymbSet());
    } catch (const std::exception& E) {
        // The document keeps what was built up to the fault, the text run
        // that was being read when it happened included.
        LogHtmlSkipped("THtmlParser.ParseHtml", QStringLiteral("the rest of the page"), E);
        // A try of its own, so that a second fault while saving the text still leads on to
        // EndParse.
        try {
            if (LCToken->Count() > 0 && SectionList) {
                if (!Section)
                    OpenSection(Attributes.get(), true);
                AddFlowText(*LCToken);
            }
        } catch (const std::exception& E2) {
            LogHtmlSkipped("THtmlParser.ParseHtml", QStringLiteral("the text read before the fault"), E2);
        }
    }
    EndParse();
}

// Hands the last open section to the document and releases what InitParse set up. The document is
// finished after this; the handlers cannot run again before another InitParse.
void THtmlParser::EndParse()
{
    Attributes->Clear();
    if (Section && SectionList) {
        std::unique_ptr<TSection> S(Section);
        Section = nullptr;
        try {
            // A fault here costs only this section; the clean-up below still has to run.
            SectionList->Add(std::move(S), TagIndex);
        } catch (const std::exception& E) {
            LogHtmlSkipped("THtmlParser.EndParse", QStringLiteral("the last text section"), E);
        }
    }
    // Still set only when there was no SectionList to take it; otherwise it is null by now and the
    // delete does nothing.
    delete Section;
    Section = nullptr;
    if (FHtmlPropStack)
        FHtmlPropStack->Clear();
    delete CurrentURLTarget;
    CurrentURLTarget = nullptr;
    // The parser lets go of the adapter before the adapter is destroyed, so it never holds a
    // pointer to a dead object.
    SetPropStack(nullptr);
    FBuilderStack.reset();
    FHtmlPropStack = nullptr;
    TSection::ReleaseFillBuffers();
}

// The flow loop, which the block handlers call again for their content. It returns with a symbol
// of aTermSet still unread in Sy, so that each caller can see whether its own end tag or that of
// an outer element stopped it.
void THtmlParser::ParseBlockContent(const TElemSymbSet& aTermSet)
{
    using E = TElemSymb;
    // The attributes of an HTML tag wait for the first element that is not
    // text; only then do they make a style set.
    std::unique_ptr<TAttributeList> Pending;
    // Acts once for each stored set, because ApplyPendingHtmlAttributes empties Pending. Text and
    // the head elements do not call it.
    auto WithPending = [&] {
        if (Pending)
            ApplyPendingHtmlAttributes(Pending);
    };
    for (;;) {
        // Tested before any handler, so a terminator wins even when a branch below could take the
        // same symbol.
        if (aTermSet.Contains(Sy))
            return;
        const E S = Sy;
        if (S == E::StringSy)
            ParseInlineElement();
        else if (S == E::XmlSy) {
            ParseXmlDeclaration();
            Next();
        } else if (S == E::HtmlSy) {
            // A copy, because Next() replaces Attributes. Once the body has content, or inside a
            // table, an HTML tag is skipped and its attributes are ignored.
            if (BodyBlock->MyCell->Count() == 0 && TableLevel == 0)
                Pending = TAttributeList::CreateCopy(Attributes.get());
            Next();
        } else if (S == E::TitleElemSy)
            ParseTitleElement();
        else if (S == E::BaseSy)
            ParseBaseElement();
        else if (S == E::LinkElemSy)
            ParseLinkElement();
        else if (S == E::MetaSy)
            ParseMetaElement(CallingObject);
        else if (IsInlineFlowSymbol(S)) {
            WithPending();
            ParseInlineElement();
        } else if (S == E::BgSoundSy) {
            WithPending();
            ParseSoundElement();
        } else if (S == E::BodySy) {
            WithPending();
            ParseBody();
        } else if (S == E::PSy) {
            WithPending();
            ParseParagraph(aTermSet);
        } else if (IsBlockContainerSymbol(S)) {
            WithPending();
            ParseBlockElement(S, aTermSet);
        } else if (IsListSymbol(S)) {
            WithPending();
            ParseList(S, aTermSet);
            // ParseList stops on its own end tag without reading past it, so that tag is skipped
            // here. A symbol that ends this loop must stay for the caller.
            if (!aTermSet.Contains(Sy))
                Next();
        } else if (S == E::LISy) {
            WithPending();
            // An LI outside any list gets a list type that is no list start, which makes
            // ParseListItem stop at a P instead of taking it in.
            ParseListItem(E::liAloneSy, E::LISy, 1, u'1', false, aTermSet);
        } else if (S == E::DDSy || S == E::DTSy) {
            WithPending();
            // A DD or DT without its list is treated as if a DL surrounded it, so a P stays inside
            // the item.
            ParseListItem(E::DLSy, S, 1, u'1', false, aTermSet);
        } else
            Next();  // FormEndSy, unknown tags, misplaced end tags
        if (Sy == E::EofSy) {
            Next();
            return;
        }
    }
}

void THtmlParser::ApplyPendingHtmlAttributes(std::unique_ptr<TAttributeList>& aPending)
{
    // This level is not popped by any handler; it stays below BODY and all later elements until
    // EndParse clears the stack.
    PushProps(TElemSymb::HtmlSy, aPending.get(), QString());
    aPending.reset();

    TProperties* Top = TopProp();
    QString Image;
    if (Top->GetBackgroundImage(Image) && !Image.isEmpty()) {
        PtPositionRec Pos;
        Top->GetBackgroundPos(0, 0, Pos);
        FDocument->SetBackgroundImage(Image, Pos);
    }
    const ThtColor Color = Top->GetBackgroundColor();
    // With clNone no colour was given, and the document keeps the background it has.
    if (Color != clNone)
        FDocument->SetBackground(Color | PaletteRelative);
}

// Honours a BODY tag only while nothing has been built: no content in the body cell, no open
// table, no text waiting. White space alone does not count. In all other cases, a second BODY for
// instance, the tag is skipped with its attributes.
void THtmlParser::ParseBody()
{
    // Text read before the BODY tag waits in the open section, not yet in
    // the cell; it counts as content too, or it would be thrown away here.
    const bool TextBefore = Section && Section->HasCollectedChars() && !Section->IsWhiteSpaceOnly();
    if (BodyBlock->MyCell->Count() == 0 && TableLevel == 0 && !TextBefore) {
        // This section was made for the old body's cell, which is deleted below, so it has to go
        // first.
        if (Section) {
            Section->CheckFree();
            delete Section;
            Section = nullptr;
        }
        PushElementProps(TElemSymb::BodySy);
        TProperties* Top = TopProp();
        // Without a viewer there are no viewer margins to start from.
        int32_t MarginWidth = CallingObject ? CallingObject->MarginWidth() : 0;
        int32_t MarginHeight = CallingObject ? CallingObject->MarginHeight() : 0;
        // Attributes are taken in the order of the tag, so the later of two that set the same
        // value wins: MARGINWIDTH=10 followed by LEFTMARGIN=20 gives 20.
        for (int I = 0; I < Attributes->Count(); ++I) {
            const TAttribute& A = *(*Attributes)[I];
            ThtColor C = 0;
            switch (A.Which) {
            case TAttrSymb::BackgroundSy:
                Top->Assign(QStringLiteral("url(") + A.Name + QLatin1Char(')'), BackgroundImage);
                break;
            case TAttrSymb::BGColorSy:
                // A colour that cannot be parsed leaves the value from the style in place.
                if (ParseAttributeColor(A.Name, C))
                    Top->Assign(int(C | PaletteRelative), BackgroundColor);
                break;
            case TAttrSymb::BGPropertiesSy:
                if (A.Name.compare(QLatin1String("fixed"), Qt::CaseInsensitive) == 0)
                    Top->Assign(QStringLiteral("fixed"), BackgroundAttachment);
                break;
            case TAttrSymb::LeftMarginSy:
            case TAttrSymb::MarginWidthSy:
                // Held between 0 and 200: 500 becomes 200 and -5 becomes 0.
                MarginWidth = std::clamp<int32_t>(A.Value, 0, 200);
                break;
            case TAttrSymb::TopMarginSy:
            case TAttrSymb::MarginHeightSy:
                MarginHeight = std::clamp<int32_t>(A.Value, 0, 200);
                break;
            case TAttrSymb::TextSy:
                if (ParseAttributeColor(A.Name, C))
                    Top->Assign(int(C | PaletteRelative), Color);
                break;
            case TAttrSymb::LinkSy:
                // Link colours go into the document's style list, not into the BODY's own style,
                // so they reach the link rules.
                if (ParseAttributeColor(A.Name, C))
                    FDocument->Styles().ModifyLinkColor(QStringLiteral("link"), C);
                break;
            case TAttrSymb::VLinkSy:
                if (ParseAttributeColor(A.Name, C))
                    FDocument->Styles().ModifyLinkColor(QStringLiteral("visited"), C);
                break;
            case TAttrSymb::OLinkSy:
                if (ParseAttributeColor(A.Name, C)) {
                    FDocument->Styles().ModifyLinkColor(QStringLiteral("hover"), C);
                    // Hover links are switched on here only when the hover colour could be read.
                    FDocument->LinksActive = true;
                }
                break;
            default:
                break;
            }
        }
        if (FUseQuirksMode)
            FDocument->Styles().FixupTableColor(*Top);
        // One width serves left and right, one height top and bottom. They are set before the new
        // body block is made, because it is built from this style.
        Top->Assign(MarginWidth, MarginLeft);
        Top->Assign(MarginWidth, MarginRight);
        Top->Assign(MarginHeight, MarginTop);
        Top->Assign(MarginHeight, MarginBottom);

        // The body block is made again, now with the BODY's style.
        TCellBasic* Owner = BodyBlock->OwnerCell();
        const int Index = Owner->IndexOf(BodyBlock);
        // Deleting destroys the old block and its cell. Until the lines below set them again,
        // BodyBlock and SectionList point to freed memory, so nothing may use them in between.
        if (Index >= 0)
            Owner->Delete(Index);
        auto Body = MakeNode<TBodyBlock>(Owner, Attributes.get(), Top);
        BodyBlock = Body.get();
        Owner->Add(std::unique_ptr<TSectionBase>(std::move(Body)), TagIndex);
        SectionList = BodyBlock->MyCell.get();
        OpenSection(nullptr, true);
    }
    // Runs whether the tag was honoured or not, or the flow loop would meet the same BODY again.
    Next();
}

// Its encoding was taken before the parse when the declaration opens the
// page (ApplyDeclaredCharset); one further on switches nothing.
void THtmlParser::ParseXmlDeclaration() { FIsXHTML = true; }

int32_t THtmlParser::DeclaredCodePage(int32_t aCodePage) const
{
    if (aCodePage != 1200 && aCodePage != 1201)
        return aCodePage;
    // A page read as bytes that names UTF-16 is no UTF-16 (its declaration
    // was read byte by byte): browsers read it as UTF-8.
    const TBuffConverter* Converter = Doc ? Doc->Converter() : nullptr;
    // Without a buffer or converter this is 0, which counts as read byte by byte, so a declared
    // 1200 then comes back as 65001. Any other code page has already been returned unchanged.
    const int32_t Initial = Converter ? Converter->InitalCodePage() : 0;
    return Initial == 1200 || Initial == 1201 ? aCodePage : 65001;
}

void THtmlParser::SwitchDocCodePage(int32_t aCodePage)
{
    // A code page that was fixed for the buffer outranks whatever the page declares.
    if (Doc->State() & bsFixedCodePage)
        return;
    aCodePage = DeclaredCodePage(aCodePage);
    TBuffConverter* Converter = Doc->Converter();
    Doc->SwitchCodePage(aCodePage, Converter ? Converter->InitalCodePage() : aCodePage);
}

// ParseReplacedElement, AddReplacedObject and ParseObjectElement: html_builder_replaced.cpp.
