// Block containers (DIV and its kin, CENTER, ADDRESS, FORM, FIELDSET,
// LEGEND), paragraphs and lists, the ALIGN attribute, the end of a link and
// image maps.
#include "html/foundation/attributes.h"
#include "html/foundation/link_targets.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/image_maps.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"

#include <limits>

namespace {

using E = TElemSymb;

bool InRange(TElemSymb aSy, TElemSymb aFirst, TElemSymb aLast) { return aSy >= aFirst && aSy <= aLast; }

// Character 160, the no-break space, is not among them, so it survives where leading white space
// is skipped.
bool IsWhiteChar(char16_t C) { return C == 9 || C == 10 || C == 12 || C == 13 || C == ' '; }

// ADDRESS is missing although ParseList handles it too: it does not raise the list level, and a P
// ends its items.
bool IsListStart(TElemSymb S)
{
    return S == E::OLSy || S == E::ULSy || S == E::DirSy || S == E::MenuSy || S == E::DLSy;
}

// What may stay inside a P; anything else ends it.
bool InParagraph(TElemSymb S)
{
    // The end tag of P is not named here: it ends the loop in ParseParagraph, which then skips it.
    return S == E::CommandSy || S == E::StringSy || InRange(S, E::StyleSy, E::BaseFontSy) ||
           InRange(S, E::BRSy, E::MeterEndSy) || S == E::MapSy || S == E::PageSy || S == E::ObjectSy ||
           S == E::ObjectEndSy || InRange(S, E::SpanSy, E::AEndSy) || InRange(S, E::LabelSy, E::SelectSy) ||
           InRange(S, E::ButtonSy, E::TextAreaEndSy);
}

// Added to the terminators of a container inside a list, so that an unclosed DIV ends at the next
// item or list end tag instead of swallowing the rest of the list.
const TElemSymbSet cListBreakSet{E::EofSy,     E::LISy,      E::DDSy,       E::DTSy,     E::OLEndSy,
                                 E::ULEndSy,   E::DirEndSy,  E::MenuEndSy,  E::DLEndSy};

// Text and inline elements directly inside a list, outside any item.
bool IsListInline(TElemSymb S)
{
    return S == E::StringSy || InRange(S, E::StyleSy, E::ScriptSy) || S == E::BaseFontSy ||
           InRange(S, E::HRSy, E::MapSy) || InRange(S, E::PageSy, E::ObjectEndSy) ||
           InRange(S, E::SpanSy, E::DfnEndSy) || S == E::MarkSy || S == E::TimeSy ||
           InRange(S, E::MarkEndSy, E::AEndSy) || InRange(S, E::H1Sy, E::H6EndSy) || S == E::PreSy || S == E::TableSy ||
           InRange(S, E::LabelSy, E::SelectSy) || InRange(S, E::ButtonSy, E::TextAreaEndSy);
}

// A wider or narrower range here changes where an item ends: ParseListItem stops at the first
// symbol that neither this test nor one of its own branches takes.
bool IsItemInline(TElemSymb S)
{
    return S == E::StringSy || InRange(S, E::StyleSy, E::BaseFontSy) || InRange(S, E::BRSy, E::MapSy) ||
           S == E::PageSy || S == E::ObjectSy || S == E::ObjectEndSy || InRange(S, E::SpanSy, E::AEndSy) ||
           InRange(S, E::H1Sy, E::H6Sy) || InRange(S, E::LabelSy, E::SelectSy) ||
           InRange(S, E::ButtonSy, E::TextAreaEndSy);
}

// The containers that share one path in ParseBlockElement. CENTER, ADDRESS, FORM, FIELDSET and
// LEGEND each have their own.
bool IsDivLike(TElemSymb S)
{
    return S == E::DivSy || InRange(S, E::ArticleSy, E::AsideSy) || S == E::HGroupSy || S == E::HeaderSy ||
           S == E::FooterSy || S == E::BlockQuoteSy;
}

} // namespace

// Returns a value in lower case that can be used as text-align, or an empty string for a missing
// or unknown one: MIDDLE gives "center", "top" gives an empty string.
QString THtmlParser::GetAlignAttribute() const
{
    TAttribute* T = nullptr;
    if (!Attributes->Find(TAttrSymb::AlignSy, T))
        return QString();
    const QString V = T->Name.toLower();
    if (V == QLatin1String("left") || V == QLatin1String("center") || V == QLatin1String("right") ||
        V == QLatin1String("justify"))
        return V;
    if (V == QLatin1String("middle"))
        return QStringLiteral("center");
    return QString();
}

// Writes to the top style, so it belongs after the element's push and before its block is made
// from that style. Without a usable value the alignment stays as the push left it.
void THtmlParser::ApplyAlignAttribute()
{
    const QString Align = GetAlignAttribute();
    if (!Align.isEmpty())
        TopProp()->Assign(Align, ThtPropertyIndex::TextAlign);
}

void THtmlParser::EndAnchor()
{
    if (InHref) {
        // The end index has to reach the document's links before Clear() empties the target.
        CurrentURLTarget->SetLast(FDocument->Links.LinkList(), SourceIndex());
        CurrentURLTarget->Clear();
        InHref = false;
    }
    // Popped even when no HREF was open, because an A with only a name has a style level too. The
    // section is told afterwards, so that text after the link takes the style outside it.
    FHtmlPropStack->PopAProp(E::ASy);
    if (Section)
        Section->HRef(false, CurrentURLTarget, TopProp());
}

void THtmlParser::ParseMap()
{
    auto Map = std::make_unique<TMapItem>();
    TAttribute* T = nullptr;
    // The name is stored in upper case, so a lookup has to use upper case as well.
    if (Attributes->Find(TAttrSymb::NameSy, T))
        Map->MapName = T->Name.toUpper();
    Next();
    int Others = 0;
    // Text between the areas is passed over without being counted; other tags are. Without that
    // limit a missing end tag would swallow the page up to its end.
    while (Sy != E::MapEndSy && Sy != E::EofSy && Others < 3) {
        if (Sy == E::AreaSy)
            Map->AddArea(*Attributes);
        else if (Sy != E::StringSy)
            ++Others;  // three foreign tags before the end tag drop the map
        Next();
    }
    // What counts is where the reading stopped: only at the end tag does the document take over
    // the map. Otherwise it is freed when the method returns.
    if (Sy == E::MapEndSy)
        FDocument->MapList.Add(std::move(Map));
    Next();
}

// Called with the container's start tag in Sy and its attributes still current. Styles and blocks
// are therefore made before Next() reads on.
void THtmlParser::ParseBlockElement(TElemSymb aSym, const TElemSymbSet& aTermSet)
{
    if (IsDivLike(aSym)) {
        const TElemSymb EndSym = ElemSymbToEndSymb(aSym);
        FlushSection();
        PushElementProps(aSym);
        ApplyAlignAttribute();
        auto Block = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp());
        TBlock* B = Block.release();
        EnterBlock(B);
        OpenSection(nullptr, true);
        Next();
        // The outer terminators stay in the set. In a CENTER that holds an unclosed DIV, the
        // centre's end tag stops this loop, the DIV is closed, and the tag is left for ParseCenter
        // to consume.
        ParseBlockContent(aTermSet + TElemSymbSet{EndSym});
        FlushSection();
        // A link still open at the end of the block ends with it, before CloseBlock removes the
        // block's style.
        if (InHref)
            EndAnchor();
        CloseBlock(B, aSym);
        if (Sy == EndSym)
            Next();
    } else if (aSym == E::CenterSy)
        ParseCenter(aTermSet);
    else if (aSym == E::AddressSy) {
        FlushSection();
        // ADDRESS runs through the list code, with its end tag as a terminator as well, so nested
        // content stops there too.
        ParseList(E::AddressSy, aTermSet + TElemSymbSet{E::AddressEndSy});
        if (Sy == E::AddressEndSy)
            Next();
    } else if (aSym == E::FormSy)
        ParseForm(aTermSet);
    else if (aSym == E::FieldsetSy)
        ParseFieldset(aTermSet);
    else if (aSym == E::LegendSy)
        ParseLegend(aTermSet);
    else if (aSym == E::StyleSy) {
        QChar C(LCh);
        ParseStyleElement(C, Doc, QString(), QString(), false);
        LCh = C.unicode();
        Next();
    } else
        Next();
}

// Makes no block, only a style level, and passes no attributes on. The flushes on both sides keep
// centred text out of the sections before and after it.
void THtmlParser::ParseCenter(const TElemSymbSet& aTermSet)
{
    FlushSection();
    FHtmlPropStack->PushNewProp(E::CenterSy, nullptr, nullptr, QString());
    Next();
    ParseBlockContent(aTermSet + TElemSymbSet{E::CenterEndSy});
    FlushSection();
    FHtmlPropStack->PopAProp(E::CenterSy);
    if (Sy == E::CenterEndSy)
        Next();
}

void THtmlParser::ParseForm(const TElemSymbSet& aTermSet)
{
    // Each turn handles one form. When a second FORM tag arrives before the end tag, the first
    // turn closes its block and its form, finds FormSy in Sy and goes round again with the new
    // tag's attributes.
    do {
        FlushSection();
        PushElementProps(E::FormSy);
        StartForm();
        TBlock* B = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
        EnterBlock(B);
        Next();
        // A FORM start tag inside ends this form: forms do not nest.
        ParseBlockContent(aTermSet + TElemSymbSet{E::FormSy, E::FormEndSy});
        FlushSection();
        CloseBlock(B, E::FormSy);
        // EndForm comes after the last flush, so that everything inside has been added while the
        // form was still the current one.
        EndForm();
        if (Sy == E::FormEndSy)
            Next();
    } while (Sy == E::FormSy);
}

void THtmlParser::ParseFieldset(const TElemSymbSet& aTermSet)
{
    FlushSection();
    PushElementProps(E::FieldsetSy);
    ApplyAlignAttribute();
    TBlock* B = NewFieldsetBlock(SectionList, Attributes.get(), TopProp()).release();
    EnterBlock(B);
    OpenSection(nullptr, true);
    Next();
    ParseBlockContent(aTermSet + TElemSymbSet{E::FieldsetEndSy});
    FlushSection();
    CloseBlock(B, E::FieldsetSy);
    // CloseBlock has already gone back to the outer cell, so this section takes the text that
    // follows the fieldset.
    OpenSection(nullptr, true);
    if (Sy == E::FieldsetEndSy)
        Next();
}

// Inside a fieldset the legend goes into the fieldset's legend cell; anywhere
// else it is laid out in place like a block of text.
void THtmlParser::ParseLegend(const TElemSymbSet& aTermSet)
{
    FlushSection();
    PushElementProps(E::LegendSy);
    ApplyAlignAttribute();
    // The owner block alone is not enough: the legend must stand directly in the fieldset's
    // content cell. Inside a DIV within the fieldset it is laid out in place.
    auto* Fieldset = dynamic_cast<TFieldsetBlock*>(SectionList->OwnerBlock());
    if (Fieldset && SectionList == Fieldset->MyCell.get())
        SectionList = Fieldset->Legend();
    else
        Fieldset = nullptr;
    OpenSection(nullptr, true);
    Next();
    ParseBlockContent(aTermSet + TElemSymbSet{E::LegendEndSy});
    FlushSection();
    FHtmlPropStack->PopAProp(E::LegendSy);
    // Fieldset is non-null here only if the cell was switched above. The content after the legend
    // goes back into the fieldset's main cell.
    if (Fieldset)
        SectionList = Fieldset->MyCell.get();
    OpenSection(nullptr, true);
    if (Sy == E::LegendEndSy)
        Next();
}

void THtmlParser::ParseParagraph(const TElemSymbSet& aTermSet)
{
    // Returns with the P unread. The caller has P among its own terminators and has to end first.
    if (aTermSet.Contains(E::PSy))
        return;
    FlushSection();
    PushElementProps(E::PSy);
    TBlock* B = MakeNode<TBlock>(SectionList, Attributes.get(), TopProp()).release();
    EnterBlock(B);
    OpenSection(Attributes.get(), true);
    // Drops white space between the tag and the first word before the tokenizer can turn it into
    // text.
    while (IsWhiteChar(LCh))
        GetCh();
    Next();
    // Stops at the first symbol that may not stand in a P and leaves it unread, which is how a P
    // without an end tag is closed.
    while (!aTermSet.Contains(Sy) && InParagraph(Sy)) {
        if (Sy == E::CommandSy)
            Next();
        else
            ParseInlineElement();
    }
    // A table that directly ends the paragraph follows it without a gap.
    if (Sy == E::TableSy)
        B->MarginBottom() = 0;
    FlushSection();
    if (InHref)
        EndAnchor();
    FHtmlPropStack->PopAProp(E::PSy);
    SectionList = B->OwnerCell();
    if (Sy == E::PEndSy)
        Next();
}

// Handles OL, UL, DIR, MENU, DL and ADDRESS. It normally stops with its own end tag or an outer
// terminator still in Sy; the caller decides whether to skip it.
void THtmlParser::ParseList(TElemSymb aSym, const TElemSymbSet& aTermSet)
{
    const TElemSymb EndSym = ElemSymbToEndSymb(aSym);
    int32_t Number = 1;
    char16_t IndexType = u'1';
    bool Plain = false;
    TAttribute* T = nullptr;
    if (aSym == E::OLSy) {
        // A negative START is ignored and counting begins at 1; 0 is accepted.
        if (Attributes->Find(TAttrSymb::StartSy, T) && T->Value >= 0)
            Number = T->Value;
        if (Attributes->Find(TAttrSymb::TypeSy, T) && !T->Name.isEmpty())
            IndexType = T->Name.at(0).unicode();
    } else if (aSym == E::ULSy) {
        const QString Type = Attributes->Find(TAttrSymb::TypeSy, T) ? T->Name.toLower() : QString();
        Plain = Attributes->Find(TAttrSymb::PlainSy, T) || Type == QLatin1String("none") ||
                Type == QLatin1String("plain");
        // The bullet shape travels to the items as a letter in the same variable that holds the
        // numbering type of an OL. An unknown TYPE leaves it at '1'.
        if (Type == QLatin1String("disc"))
            IndexType = u'd';
        else if (Type == QLatin1String("circle"))
            IndexType = u'c';
        else if (Type == QLatin1String("square"))
            IndexType = u's';
    }

    FlushSection();
    PushElementProps(aSym);
    TBlock* B = NewListBlock(SectionList, Attributes.get(), TopProp()).release();
    EnterBlock(B);
    Next();
    if (Sy == E::BlockQuoteEndSy || Sy == E::OLEndSy || Sy == E::ULEndSy || Sy == E::DirEndSy ||
        Sy == E::MenuEndSy || Sy == E::DLEndSy) {
        FHtmlPropStack->PopAProp(ElemSymbToStartSymb(Sy));
        SectionList = B->OwnerCell();
        return;
    }
    // Saved and written back after the loop, so that lists following this one start again from the
    // same level.
    const int32_t SavedLevel = ListLevel;
    if (IsListStart(aSym))
        ++ListLevel;
    for (;;) {
        const TElemSymb S = Sy;
        if (IsListInline(S))
            ParseInlineElement();
        else if (S == E::PSy)
            ParseParagraph(aTermSet);
        else if (S == E::DivSy || S == E::CenterSy || InRange(S, E::ArticleSy, E::AsideSy) ||
                 InRange(S, E::HGroupSy, E::FooterSy) || S == E::FormSy)
            ParseBlockElement(S, aTermSet + cListBreakSet);
        else if (S == E::AddressSy || S == E::BlockQuoteSy)
            ParseBlockElement(S, aTermSet);
        else if (IsListStart(S)) {
            // The end tag of the nested list is skipped here, unless it is one of the terminators
            // that end this list too.
            ParseList(S, aTermSet);
            if (!aTermSet.Contains(Sy))
                Next();
        } else if (S == E::LISy || S == E::DDSy || S == E::DTSy) {
            // VALUE renumbers from this item on. With START=3 the items are 3 and 4; an LI with
            // VALUE=10 is then 10 and the next one 11. A VALUE of 0 is ignored.
            if (S == E::LISy && Attributes->Find(TAttrSymb::ValueSy, T) && T->Value != 0)
                Number = T->Value;
            ParseListItem(aSym, S, Number, IndexType, Plain, aTermSet);
            // A start or value at the largest number keeps it for the items after.
            if (Number < std::numeric_limits<int32_t>::max())
                ++Number;
        } else if (!aTermSet.Contains(S))
            Next();
        // Tested after each step, since the handlers above may have stopped at a symbol that ends
        // this list as well.
        if (Sy == E::EofSy || Sy == EndSym || aTermSet.Contains(Sy))
            break;
    }
    ListLevel = SavedLevel;
    FlushSection();
    if (B->MyCell->CheckLastBottomMargin()) {
        B->MarginBottom() = 14;
        B->BottomAuto = true;
    }
    B->CollapseNestedMargins();
    if (InHref)
        EndAnchor();
    FHtmlPropStack->PopAProp(aSym);
    SectionList = B->OwnerCell();
}

// Builds one item and returns with the symbol that ended it unread, typically the next LI or the
// end tag of the list. The number is passed by value; counting on is up to ParseList.
void THtmlParser::ParseListItem(TElemSymb aListType, TElemSymb aItemSym, int32_t aNumber, char16_t aIndexType,
                                bool aPlain, const TElemSymbSet& aTermSet)
{
    FlushSection();
    PushElementProps(aItemSym);
    auto Item = MakeNode<TBlockLI>(SectionList, Attributes.get(), TopProp(), aListType, aPlain, aIndexType, aNumber,
                                   ListLevel);
    TBlockLI* B = Item.release();
    EnterBlock(B);
    OpenSection(nullptr, true);
    // Remembered to recognise an item that stayed empty. If this section is still the open one at
    // the end and has no characters, it gets a no-break space.
    TSection* First = Section;
    while (IsWhiteChar(LCh))
        GetCh();
    Next();
    for (;;) {
        const TElemSymb S = Sy;
        // The end tag of a P is dropped here, because ending the item at it would cut off the text
        // behind it.
        if (S == E::CommandSy || S == E::PEndSy)
            Next();
        else if (IsItemInline(S))
            ParseInlineElement();
        else if (S == E::PSy) {
            if (!IsListStart(aListType))
                break;  // a P ends a lone LI
            // No terminators are passed on: the paragraph ends by itself at the first symbol that
            // may not stand in it, and this loop then judges that symbol.
            ParseParagraph(TElemSymbSet());
        } else if (S == E::DivSy || S == E::CenterSy || InRange(S, E::ArticleSy, E::AsideSy) ||
                   InRange(S, E::HGroupSy, E::BlockQuoteSy) || S == E::FormSy || S == E::FieldsetSy)
            ParseBlockElement(S, aTermSet);
        else if (IsListStart(S)) {
            ParseList(S, aTermSet);
            B->MyCell->CheckLastBottomMargin();
            // The list's end tag; a symbol that ends the caller stays.
            if (!aTermSet.Contains(Sy))
                Next();
        } else if (S == E::TableSy)
            ParseTable();
        else
            break;
    }
    // The bullet needs a line to stand on.
    if (Section && Section == First && !Section->HasCollectedChars())
        Section->AddChar(char16_t(160), TagIndex);
    // The flush comes after the space for the bullet and before the margins are looked at, so that
    // both see the complete cell.
    FlushSection();
    B->MyCell->CheckLastBottomMargin();
    B->CollapseNestedMargins();
    FHtmlPropStack->PopAProp(aItemSym);
    SectionList = B->OwnerCell();
}
