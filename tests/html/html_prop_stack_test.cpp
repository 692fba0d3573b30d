// The builder's property stack and the document's style list, over a small
// cascade that records what the stack asks of it.
#include "html/foundation/html_symbols.h"
#include "html/layout/html_prop_stack.h"
#include "platform/vesk_error.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks how the property stack derives, removes and re-derives entries as elements open and
// close, and how the style list talks to its document. The stack is built over a document and a
// cascade, both replaced here by small recorders: the cascade logs the calls for each push and
// each re-derived entry, the document logs closed inline boxes and the link flag. The fixture puts
// a root entry on the stack first, because a push needs a parent to inherit from. Tests then push
// and pop symbols and compare the remaining entries with the logs.
struct TRecordingDocument : ThtStyleDocument
{
    TRecordingDocument(bool AQuirks = false) : Quirks(AQuirks), StyleList(this) {}
    TStyleList& Styles() override { return StyleList; }
    bool UseQuirksMode() const override { return Quirks; }
    int32_t PixelsPerInch() const override { return 120; }
    void SetLinksActive(bool Value) override { LinksActive = Value; }
    void ProcessInlines(int32_t SIndex, TProperties* Prop, bool Start) override
    {
        // Stores the symbol rather than the Prop pointer, because the entry is being popped and
        // the record is read afterwards.
        Inlines.push_back({SIndex, Prop->PropSym, Start});
    }

    struct TInline { int32_t SIndex; TElemSymb Sym; bool Start; };
    // Members are built in declaration order, so Quirks and LinksActive are set before StyleList
    // receives the pointer to this document.
    bool Quirks;
    bool LinksActive = false;
    std::vector<TInline> Inlines;
    THtmlStyleList StyleList;
};

// Font weight and border style stand for any inherited and any box value:
// B makes bold, SPAN draws a border; Inherit copies the weight, Update
// copies what the set did not get itself.
struct TSmallCascade : ThtPropCascade
{
    void Inherit(TProperties& Prop, const QString& Tag, const TProperties& Source) override
    {
        Tags.push_back(Tag);
        // The weight is copied without marking it in Originals, so a later Update may replace it.
        // The border style is not passed on here, so an element inside a SPAN does not count as
        // bordered.
        Prop[FontWeight] = Source[FontWeight];
    }
    void Combine(TProperties& Prop, TStyleList&, TElemSymb Sym, const QString&, const QString& Pseudo,
                 TProperties*, TAttributeList*, int ParentIndexInPropStack) override
    {
        ParentIndexes.push_back(ParentIndexInPropStack);
        Pseudos.push_back(Pseudo);
        if (Sym == TElemSymb::BSy) {
            Prop[FontWeight] = QStringLiteral("bold");
            // The mark makes the value the element's own, and Update then leaves it alone.
            Prop.Originals[FontWeight] = true;
        }
        if (Sym == TElemSymb::SpanSy) {
            Prop[BorderTopStyle] = QStringLiteral("solid");
            Prop.Originals[BorderTopStyle] = true;
        }
    }
    void Update(TProperties& Prop, const TProperties& Source, TStyleList&, int I) override
    {
        Updates.push_back(I);
        // Every unmarked property is overwritten from Source, including values that came from a
        // parent no longer on the stack.
        for (int J = 0; J < cStoredPropertyCount; ++J)
            if (!Prop.Originals[J])
                Prop.Props[J] = Source.Props[J];
    }
    bool HasBorderStyle(const TProperties& Prop) const override
    {
        return Prop[BorderTopStyle].toString() == QLatin1String("solid");
    }

    std::vector<QString> Tags, Pseudos;
    std::vector<int> ParentIndexes, Updates;
};

struct HtmlPropStack : ::testing::Test
{
    HtmlPropStack() : Stack(&Doc, &Cascade)
    {
        auto Root = std::make_unique<TProperties>(&Stack, false, 120);
        Root->Props[FontWeight] = QStringLiteral("normal");
        // The root goes in through Add, which takes ownership; PushNewProp would throw on an empty
        // stack. Its "normal" weight is what elements outside any B inherit.
        Stack.Add(std::move(Root));
    }
    QString Weight(int I) const { return Stack[I]->Props[FontWeight].toString(); }
    std::vector<TElemSymb> Syms() const
    {
        std::vector<TElemSymb> R;
        // Runs from the root upwards, so expected lists begin with the root's OtherChar.
        for (int I = 0; I < Stack.Count(); ++I)
            R.push_back(Stack[I]->PropSym);
        return R;
    }

    TRecordingDocument Doc;
    TSmallCascade Cascade;
    // Declared last, so that the document and cascade it points to are built before it and
    // destroyed after it.
    THtmlPropStack Stack;
};

TEST_F(HtmlPropStack, PushInheritsFromTopAndCombinesWithTheParentIndex)
{
    Stack.PushNewProp(TElemSymb::DivSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::ASy, nullptr, nullptr, QStringLiteral("link"));
    ASSERT_EQ(Stack.Count(), 3);
    // The root is entry 0, DIV becomes 1 and A becomes 2, which gives the parent indexes 0 and 1
    // below.
    EXPECT_EQ(Cascade.Tags, (std::vector<QString>{"div", "a"}));
    EXPECT_EQ(Cascade.Pseudos, (std::vector<QString>{"", "link"}));
    // Ancestor matching starts at the parent entry, not at the element itself.
    EXPECT_EQ(Cascade.ParentIndexes, (std::vector<int>{0, 1}));
    EXPECT_EQ(Stack[2]->PropSym, TElemSymb::ASy);
    EXPECT_EQ(Stack[2]->PropStack, &Stack);
    EXPECT_EQ(Stack[2]->PixelsPerInch(), 120);
}

TEST_F(HtmlPropStack, RootEntryIsNeverRemoved)
{
    Stack.PopProp();
    EXPECT_EQ(Stack.Count(), 1);
    // The root's symbol (OtherChar) is found only at entry 0: nothing happens.
    Stack.PopAProp(Stack[0]->PropSym);
    Stack.PopAProp(TElemSymb::BSy);
    EXPECT_EQ(Stack.Count(), 1);
    Stack.PushNewProp(TElemSymb::PSy, nullptr, nullptr, QString());
    // There is no B on the stack, so the search ends without removing anything and P stays.
    Stack.PopAProp(TElemSymb::BSy);
    EXPECT_EQ(Stack.Count(), 2);
    Stack.PopProp();
    // The first PopProp takes P away; this one meets the root and does nothing.
    Stack.PopProp();
    EXPECT_EQ(Stack.Count(), 1);
}

TEST_F(HtmlPropStack, MisnestedEndRederivesTheElementsAboveIt)
{
    // <p><b><i>..</b>..</i>: after </b> the I entry stands where B stood and
    // no longer carries the bold weight.
    Stack.PushNewProp(TElemSymb::PSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::ISy, nullptr, nullptr, QString());
    EXPECT_EQ(Weight(3), "bold");
    Stack.PopAProp(TElemSymb::BSy);
    EXPECT_EQ(Syms(), (std::vector<TElemSymb>{TElemSymb::OtherChar, TElemSymb::PSy, TElemSymb::ISy}));
    EXPECT_EQ(Weight(2), "normal");
    EXPECT_EQ(Cascade.Updates, (std::vector<int>{2}));
    EXPECT_TRUE(Doc.Inlines.empty());
}

TEST_F(HtmlPropStack, EndOfEntryOneRederivesNothing)
{
    Stack.PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::ISy, nullptr, nullptr, QString());
    Stack.PopAProp(TElemSymb::BSy);
    EXPECT_EQ(Syms(), (std::vector<TElemSymb>{TElemSymb::OtherChar, TElemSymb::ISy}));
    EXPECT_TRUE(Cascade.Updates.empty());
    EXPECT_EQ(Weight(1), "bold");
}

TEST_F(HtmlPropStack, InnermostOfTwoEqualElementsEnds)
{
    Stack.PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::ISy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::USy, nullptr, nullptr, QString());
    // The search runs from the top and finds the B at 3, not the one at 1. U drops from 4 to 3 and
    // is the only entry updated; those below the gap stay as they are.
    Stack.PopAProp(TElemSymb::BSy);
    EXPECT_EQ(Syms(), (std::vector<TElemSymb>{TElemSymb::OtherChar, TElemSymb::BSy, TElemSymb::ISy, TElemSymb::USy}));
    EXPECT_EQ(Cascade.Updates, (std::vector<int>{3}));
}

TEST_F(HtmlPropStack, BorderedInlineClosesItsBoxAtTheSourcePosition)
{
    Stack.PushNewProp(TElemSymb::PSy, nullptr, nullptr, QString());
    Stack.PushNewProp(TElemSymb::SpanSy, nullptr, nullptr, QString());
    // The pop reports whatever SIndex the stack holds at that moment, so it must be set before the
    // end tag is handled. The number itself is arbitrary.
    Stack.SIndex = 417;
    Stack.PopAProp(TElemSymb::PSy); // unbordered: no inline box
    EXPECT_TRUE(Doc.Inlines.empty());
    Stack.PopAProp(TElemSymb::SpanSy);
    ASSERT_EQ(Doc.Inlines.size(), 1u);
    EXPECT_EQ(Doc.Inlines[0].SIndex, 417);
    EXPECT_EQ(Doc.Inlines[0].Sym, TElemSymb::SpanSy);
    // Start is false because popping closes the box.
    EXPECT_FALSE(Doc.Inlines[0].Start);
    EXPECT_EQ(Stack.Count(), 1);
}

TEST_F(HtmlPropStack, PushWithoutRootIsRefused)
{
    THtmlPropStack Empty(&Doc, &Cascade);
    EXPECT_THROW(Empty.PushNewProp(TElemSymb::PSy, nullptr, nullptr, QString()), EVeskError);
    // The refused push leaves no partial entry behind.
    EXPECT_EQ(Empty.Count(), 0);
}

TEST(HtmlStyleList, TakesTheDocumentsQuirksAndTurnsLinkHoverOn)
{
    TRecordingDocument Quirky(true);
    EXPECT_TRUE(Quirky.StyleList.UseQuirksMode());
    TRecordingDocument Doc;
    EXPECT_FALSE(Doc.StyleList.UseQuirksMode());
    // The plain rule comes first because nothing here sets LinksActive back to false; after the
    // hover rule the first check could no longer hold.
    Doc.StyleList.AddModifyProp(QStringLiteral("a"), QStringLiteral("color"), QStringLiteral("red"), false);
    EXPECT_FALSE(Doc.LinksActive);
    Doc.StyleList.AddModifyProp(QStringLiteral("a:hover"), QStringLiteral("color"), QStringLiteral("red"), false);
    EXPECT_TRUE(Doc.LinksActive);
}

} // namespace
