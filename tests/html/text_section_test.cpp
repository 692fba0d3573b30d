// Text sections: collecting characters, font and link runs, white-space clean-up.
#include "html/foundation/char_collection.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/text_section.h"

#include "cell_metrics.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for the control that gives a link keyboard focus. Bound starts as the run the control
// was made for and follows every later BindTo, so a test can read it to see which run holds the
// control now.
class TTestFocusControl : public ThtLinkFocusControl, public ThtTabOrderItem
{
public:
    explicit TTestFocusControl(TFontObj* Run) : Bound(Run) {}
    void BindTo(TFontObj* Run) override { Bound = Run; }
    bool SetTabOrder(int) override { return true; }
    TFontObj* Bound;
};

class TextSection : public ::testing::Test
{
protected:
    // The provider is swapped before the cache is cleared, so fonts cached under the earlier
    // metrics can't be reused. The root properties must be on the stack before a test calls Top(),
    // which takes the last entry.
    void SetUp() override
    {
        Old = SetFontMetricsProvider(std::make_shared<TCellMetrics>());
        GetFontCache().Clear();
        auto Root = std::make_unique<TProperties>(D.PropStack(), false, 96);
        Root->Props[FontFamily] = QStringLiteral("Arial");
        Root->Props[FontSize] = 12.0;
        D.PropStack()->Add(std::move(Root));
        // Links get their controls from here, one new control per call, owned by whoever receives
        // it. The widget argument is ignored, so no real child widgets are needed.
        D.Links.FocusControlFactory = [](QWidget*, TFontObj* Run) {
            return std::make_unique<TTestFocusControl>(Run);
        };
        D.Links.OnFollowLink = [this](const TUrlTarget& T) { Followed << T.URL; };
    }
    // The document is emptied while the test metrics are still in place. The cache goes next, so
    // no font measured with them is left when the earlier provider returns.
    void TearDown() override
    {
        D.Clear();
        GetFontCache().Clear();
        SetFontMetricsProvider(Old);
    }

    // The entry on top changes with each PushNewProp and PopProp, so tests call this again rather
    // than keep the pointer. After a push it is the new entry that gets edited.
    TProperties* Top() { return D.PropStack()->Last(); }

    // A section of D in the given mode holding Text (one source position per character from 10).
    std::unique_ptr<TSection> Section(const QString& Text, ThtWhiteSpaceStyle WS = ThtWhiteSpaceStyle::wsNormal)
    {
        // The caller owns the section, which goes at the end of the test body, before TearDown
        // clears D. It is returned unprocessed: spaces are cleaned up and the final space is added
        // only when the caller runs ProcessText.
        auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
        S->WhiteSpaceStyle = WS;
        S->AddText(Text, 10);
        return S;
    }

    // Writes each break class as the digit of its enum value, so a whole list compares as one
    // string: classes 1, 2, 1 give "121". This works while the values stay below 10.
    static QString Brks(const TSection& S)
    {
        QString R;
        for (ThtTextWrap W : S.Brk)
            R += QChar(u'0' + int(W));
        return R;
    }

    // Assign is given no tab index, so that is set separately. Tests that don't pass one get 0.
    TUrlTarget Link(const QString& Url, int TabIndex = 0)
    {
        TUrlTarget T;
        T.Assign(Url, QString(), nullptr, 0);
        T.TabIndex = TabIndex;
        return T;
    }

    // Focus controls come from the test factory; the panel only gets repaints.
    QWidget Panel;
    // Declared after Panel because it is built with Panel's address: members are constructed in
    // this order and destroyed in reverse, so the widget outlives the document.
    ThtDocument D{nullptr, &Panel};
    QStringList Followed;
    std::shared_ptr<ThtFontMetricsProvider> Old;
};

} // namespace

TEST_F(TextSection, WhiteSpaceCleanUp)
{
    using WS = ThtWhiteSpaceStyle;
    // U+0008 loses the spaces on both sides, gives way to the final space when it ends the text,
    // and stays without a final space when it is all there is. The last row has a soft hyphen
    // between its two spaces: it goes, and the spaces then fold into one.
    struct Case { const char16_t* In; WS Mode; const char16_t* Out; } Cases[] = {
        {u"  a  b ", WS::wsNormal, u"a b "},
        {u"  a  b ", WS::wsNoWrap, u"a b "},
        {u"  a  b ", WS::wsPre, u"  a  b  "},
        // pre-wrap keeps its spaces as pre does; only its lines wrap.
        {u"  a  b", WS::wsPreWrap, u"  a  b "},
        {u"word\u0008", WS::wsNormal, u"word "},
        {u"\u0008", WS::wsNormal, u"\u0008"},
        {u" \u0008 x", WS::wsNormal, u"\u0008x "},
        {u"a \u0008 b", WS::wsPreLine, u"a\u0008b "},
        {u"   ", WS::wsNormal, u""},
        // Nothing inside to clean: only the ends change.
        {u"a b", WS::wsNormal, u"a b "},
        {u" a b ", WS::wsNormal, u"a b "},
        {u"x", WS::wsPreLine, u"x "},
        {u" a b", WS::wsPreWrap, u" a b "},
        {u"a ­ b", WS::wsNormal, u"a b "},
    };
    for (const Case& C : Cases) {
        auto S = Section(QString::fromUtf16(C.In), C.Mode);
        S->ProcessText(0);
        EXPECT_EQ(S->BuffS, QString::fromUtf16(C.Out)) << QString::fromUtf16(C.In).toStdString();
        EXPECT_EQ(S->Len, S->BuffS.size());
        // Text cleaned down to nothing has no final space to carry the closing break, and back()
        // on an empty list would be undefined, so such a row checks only the text and its length.
        if (S->Len > 0) {
            EXPECT_TRUE(S->XP.empty());
            // One class per character plus the closing entry, unless the final space took it.
            EXPECT_TRUE(S->Brk.size() == size_t(S->Len) || S->Brk.size() == size_t(S->Len) + 1);
            EXPECT_EQ(S->Brk.back(), ThtTextWrap::twYes);
        }
    }
}

TEST_F(TextSection, SoftHyphenMarksTheLetterBeforeItUnlessItMayNotBreak)
{
    auto S = Section(QStringLiteral(u"ab\u00ADcd"));
    S->ProcessText(0);
    EXPECT_EQ(S->BuffS, QStringLiteral("abcd "));
    // The hyphen itself is gone, and its mark sits on "b" as class 2. Five digits stand for "abcd"
    // and the final space.
    EXPECT_EQ(Brks(*S), QStringLiteral("12111"));

    D.SetNoBreak(true);
    // Built by hand because Section() would overwrite the mode with wsNormal, and the mode the
    // document's no-break state gives is what is checked here. With it only the last entry allows
    // a break.
    auto N = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    N->AddText(QStringLiteral(u"ab\u00ADcd"), 10);
    EXPECT_EQ(N->WhiteSpaceStyle, ThtWhiteSpaceStyle::wsNoWrap);
    N->ProcessText(0);
    EXPECT_EQ(Brks(*N), QStringLiteral("00001"));
    D.SetNoBreak(false);

    auto O = Section(QStringLiteral("ab"));
    O->AddOpBrk();
    O->AddText(QStringLiteral("cd"), 20);
    O->ProcessText(0);
    // AddOpBrk adds no character. It raises the class of the letter before it, "b", to 3, and the
    // text stays "abcd ".
    EXPECT_EQ(Brks(*O), QStringLiteral("13111"));
}

TEST_F(TextSection, SourceIndexKeepsOneEntryPerContiguousStretch)
{
    auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    // The jump from 12 to 20 comes at the fourth character, so a second entry starts at Pos 3. A
    // position is found by counting on from its entry: character 4 is 20 + (4 - 3) = 21.
    for (int32_t I : {10, 11, 12, 20, 21})
        S->AddChar(u'x', I);
    S->ProcessText(0);
    ASSERT_EQ(S->SIndexList.size(), 2u);
    EXPECT_EQ(S->SIndexList[0].Pos, 0);
    EXPECT_EQ(S->SIndexList[0].Index, 10);
    EXPECT_EQ(S->SIndexList[1].Pos, 3);
    EXPECT_EQ(S->SIndexList[1].Index, 20);
    EXPECT_EQ(S->SectionNumber, D.SectionCount);
    EXPECT_GE(S->SectionNumber, 1);

    // Removed characters take their source positions with them.
    auto T = Section(QStringLiteral("  a  b"));
    // The characters came from 10 to 15, so "a" is at 12 and "b" at 15. Of the two spaces between
    // them the first, 13, is kept: it continues the stretch from 12, and the next entry starts
    // only at "b", Pos 2.
    T->ProcessText(0);
    ASSERT_EQ(T->BuffS, QStringLiteral("a b "));
    ASSERT_EQ(T->SIndexList.size(), 2u);
    EXPECT_EQ(T->SIndexList[0].Index, 12);
    EXPECT_EQ(T->SIndexList[1].Pos, 2);
    EXPECT_EQ(T->SIndexList[1].Index, 15);
}

TEST_F(TextSection, HiddenInlineTextIsDroppedOnlyForInlineElements)
{
    auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    D.PropStack()->PushNewProp(TElemSymb::SpanSy, nullptr, nullptr, QString());
    // S was made with the root properties, so AddText must take the display value from the top of
    // the document's stack at the time of the call. The same value on the DivSy entry below drops
    // nothing.
    Top()->Props[piDisplay] = QStringLiteral("none");
    S->AddText(QStringLiteral("hidden"), 0);
    D.PropStack()->PopProp();
    D.PropStack()->PushNewProp(TElemSymb::DivSy, nullptr, nullptr, QString());
    Top()->Props[piDisplay] = QStringLiteral("none");
    S->AddText(QStringLiteral("shown"), 10);
    D.PropStack()->PopProp();
    EXPECT_EQ(S->BuffS, QStringLiteral("shown"));
}

TEST_F(TextSection, TextTransformAndSmallCaps)
{
    D.PropStack()->PushNewProp(TElemSymb::SpanSy, nullptr, nullptr, QString());
    Top()->Props[TextTransform] = int(ThtTextTransformStyle::txUpper);
    auto U = Section(QStringLiteral(u"straße"));
    // Full upper-casing turns "ß" into "SS" and would give seven characters, one more than there
    // are source positions.
    EXPECT_EQ(U->BuffS.size(), 6);  // one character per character
    EXPECT_TRUE(U->BuffS.startsWith(QStringLiteral("STRA")));
    D.PropStack()->PopProp();

    D.PropStack()->PushNewProp(TElemSymb::SpanSy, nullptr, nullptr, QString());
    Top()->Props[FontVariant] = QStringLiteral("small-caps");
    // Whatever AddText stacks for the small letters must be gone again when it returns, or the
    // PopProp below would remove the wrong entry.
    const int Depth = D.PropStack()->Count();
    auto S = Section(QStringLiteral("Ab 1c"));
    EXPECT_EQ(S->BuffS, QStringLiteral("AB 1C"));
    EXPECT_EQ(D.PropStack()->Count(), Depth);
    // One small run from the second character to the end: neither the space
    // nor the digit ends it; the closing run starts after the text.
    ASSERT_EQ(S->Fonts.Count(), 3);
    EXPECT_EQ(S->Fonts.GetFont(1)->Pos, 1);
    EXPECT_EQ(S->Fonts.GetFont(2)->Pos, 5);
    D.PropStack()->PopProp();
}

TEST_F(TextSection, SplitLinkKeepsOneFocusControlAndLeavesTheLinkListWithTheSection)
{
    const TUrlTarget Url = Link(QStringLiteral("a.htm"), 3);
    auto S = MakeNode<TSection>(&D, nullptr, Top(), &Url, false);
    S->AddText(QStringLiteral("one "), 0);
    D.PropStack()->PushNewProp(TElemSymb::BSy, nullptr, nullptr, QString());
    S->ChangeFont(Top());
    S->AddText(QStringLiteral("two "), 4);
    D.PropStack()->PopProp();
    S->ChangeFont(Top());
    S->AddText(QStringLiteral("three"), 8);
    S->HRef(false, nullptr, Top());
    S->AddText(QStringLiteral(" after"), 13);

    // The runs are "one ", "two ", "three" and " after". Each font change inside the link opens
    // another link run, but only the first holds a control, so the link is a single tab stop.
    ASSERT_EQ(S->Fonts.Count(), 4);
    EXPECT_EQ(D.Links.LinkList().Count(), 3);
    EXPECT_TRUE(S->Fonts.GetFont(0)->TabControl);
    EXPECT_FALSE(S->Fonts.GetFont(1)->TabControl || S->Fonts.GetFont(2)->TabControl);
    EXPECT_EQ(D.TabOrderCount(), 1);
    EXPECT_TRUE(S->Fonts.GetFont(2)->FIArray);
    EXPECT_FALSE(S->Fonts.GetFont(3)->FIArray);
    EXPECT_TRUE(S->Fonts.GetFont(3)->GetURL().isEmpty());

    // Focus reaches the one control's run, yet all three runs of the link must become active
    // together, and the text after it must not.
    S->Fonts.GetFont(0)->FocusGained();
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(S->Fonts.GetFont(I)->Active) << I;
    EXPECT_FALSE(S->Fonts.GetFont(3)->Active);

    // CheckFree takes the runs off the link list while the section still exists. The tab order is
    // checked after the section and its control are gone.
    S->CheckFree();
    EXPECT_EQ(D.Links.LinkList().Count(), 0);
    S.reset();
    EXPECT_EQ(D.TabOrderCount(), 0);
}

// The parser ends a link by clearing its target, which keeps the link's
// attribute text, and hands that target on. The runs after the link, also
// one that began inside it (a link ending in <code>), hold no target of
// their own: a page has one such run per link.
TEST_F(TextSection, RunsAfterALinkShareTheEmptyTarget)
{
    TUrlTarget Url = Link(QStringLiteral("e.htm"));
    Url.Attr = QStringLiteral("HREF=e.htm\n");
    auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    S->AddText(QStringLiteral("see "), 0);
    S->HRef(true, &Url, Top());
    S->AddText(QStringLiteral("the "), 4);
    D.PropStack()->PushNewProp(TElemSymb::CodeSy, nullptr, nullptr, QString());
    S->ChangeFont(Top());
    S->AddText(QStringLiteral("code"), 8);
    D.PropStack()->PopProp();
    S->ChangeFont(Top());
    // Clear leaves Attr as it was, so the target handed to HRef is empty but for the attribute
    // text. The run must still count as having no link.
    Url.Clear();
    S->HRef(false, &Url, Top());  // on the run the code's end began
    S->AddText(QStringLiteral(" and "), 12);
    Url.Assign(QStringLiteral("f.htm"), QString(), nullptr, 17);
    Url.Attr = QStringLiteral("HREF=f.htm\n");
    S->HRef(true, &Url, Top());
    S->AddText(QStringLiteral("f"), 17);
    Url.Clear();
    S->HRef(false, &Url, Top());  // on a run of its own
    S->AddText(QStringLiteral(" end"), 18);

    // Runs 0 to 5 are "see ", "the ", "code", " and ", "f" and " end". ChangeFont had already
    // opened run 3 at the end of the code, so ending the link there adds no further run.
    ASSERT_EQ(S->Fonts.Count(), 6);
    const TFontObjBase NoLink;
    for (int I : {0, 3, 5}) {
        // Comparing addresses shows that the runs share one object; equal but separate empty
        // targets would not pass.
        EXPECT_EQ(&S->Fonts.GetFont(I)->Link(), &NoLink.Link()) << I;
        EXPECT_TRUE(S->Fonts.GetFont(I)->GetURL().isEmpty()) << I;
        EXPECT_FALSE(S->Fonts.GetFont(I)->FIArray) << I;
    }
    for (int I : {1, 2})
        EXPECT_EQ(S->Fonts.GetFont(I)->Link().Attr, QStringLiteral("HREF=e.htm\n")) << I;
    // Url has been cleared since this run was made, so the run must hold its own copy of the
    // target.
    EXPECT_EQ(S->Fonts.GetFont(4)->GetURL(), QStringLiteral("f.htm"));
    EXPECT_EQ(S->Fonts.GetFont(4)->Link().Attr, QStringLiteral("HREF=f.htm\n"));
    EXPECT_EQ(D.Links.LinkList().Count(), 3);
}

TEST_F(TextSection, LinkRunEmptiedByWhiteSpaceHandsOnItsFocusControl)
{
    // The link starts with a space that the clean-up removes.
    auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    const TUrlTarget Url = Link(QStringLiteral("b.htm"));
    S->HRef(true, &Url, Top());
    S->AddText(QStringLiteral(" "), 0);
    D.PropStack()->PushNewProp(TElemSymb::ISy, nullptr, nullptr, QString());
    S->ChangeFont(Top());
    D.PropStack()->PopProp();
    S->AddText(QStringLiteral("go"), 1);
    ASSERT_TRUE(S->Fonts.GetFont(0)->TabControl);
    // Removing the space leaves the first run with no characters, so it is dropped. The italic run
    // moves from 1 to 0 and takes over the control.
    S->ProcessText(0);

    ASSERT_EQ(S->BuffS, QStringLiteral("go "));
    ASSERT_EQ(S->Fonts.Count(), 1);
    TFontObj* Rest = S->Fonts.GetFont(0);
    EXPECT_EQ(Rest->Pos, 0);
    ASSERT_TRUE(Rest->TabControl);
    // Moving the pointer alone is not enough: without BindTo the control would still refer to the
    // dropped run. The cast holds because the fixture's factory makes every control.
    EXPECT_EQ(static_cast<TTestFocusControl*>(Rest->TabControl.get())->Bound, Rest);
    EXPECT_EQ(D.Links.LinkList().Count(), 1);
    int Key = 13;
    // Shows that the remaining run still leads to the link: the key press ends in OnFollowLink,
    // which notes the URL in Followed.
    Rest->KeyPressed(Key, Qt::NoModifier);
    EXPECT_EQ(Followed, QStringList{QStringLiteral("b.htm")});
}

TEST_F(TextSection, PreformattedLineInsideALinkHasOneLinkRun)
{
    const TUrlTarget Url = Link(QStringLiteral("p.htm"), 2);
    auto S = MakeNode<TPreFormated>(&D, nullptr, Top(), &Url, false);
    EXPECT_EQ(S->WhiteSpaceStyle, ThtWhiteSpaceStyle::wsPre);
    // The constructor puts the link on the section's first run instead of adding a second one, so
    // there is one list entry and one tab stop.
    ASSERT_EQ(S->Fonts.Count(), 1);
    EXPECT_TRUE(S->Fonts.GetFont(0)->FIArray);
    EXPECT_TRUE(S->Fonts.GetFont(0)->TabControl);
    EXPECT_EQ(D.Links.LinkList().Count(), 1);
    EXPECT_EQ(D.TabOrderCount(), 1);
    S->AddText(QStringLiteral("  x  "), 0);
    S->ProcessText(0);
    EXPECT_EQ(S->BuffS, QStringLiteral("  x   "));
    S->CheckFree();
    EXPECT_EQ(D.Links.LinkList().Count(), 0);
}

TEST_F(TextSection, StopTabGivesLinksNoFocusControls)
{
    // Set before the section is made, because a link run gets its control as soon as it is
    // created. The links still enter the link list.
    D.StopTab = true;
    const TUrlTarget Url = Link(QStringLiteral("c.htm"), 1);
    auto S = MakeNode<TSection>(&D, nullptr, Top(), &Url, false);
    S->AddText(QStringLiteral("c"), 0);
    S->HRef(true, &Url, Top());
    EXPECT_EQ(D.Links.LinkList().Count(), 2);
    EXPECT_FALSE(S->Fonts.GetFont(0)->TabControl || S->Fonts.GetFont(1)->TabControl);
    EXPECT_EQ(D.TabOrderCount(), 0);
}

TEST_F(TextSection, CopyTakesContentButNotPositionsOrLinkState)
{
    const TUrlTarget Url = Link(QStringLiteral("d.htm"));
    auto S = MakeNode<TSection>(&D, nullptr, Top(), &Url, false);
    S->AddText(QStringLiteral("ab\u00ADc"), 0);
    S->AnchorName = true;
    S->ProcessText(0);
    ThtDocument Copy(D);
    // Declared after Copy, so the copied section is destroyed first, while its document still
    // exists. T only looks into it and owns nothing.
    auto C = S->CreateCopy(&Copy);
    auto* T = dynamic_cast<TSection*>(C.get());
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->BuffS, S->BuffS);
    EXPECT_EQ(T->Len, S->Len);
    EXPECT_EQ(Brks(*T), Brks(*S));
    EXPECT_TRUE(T->SIndexList.empty());
    EXPECT_FALSE(T->AnchorName);
    ASSERT_EQ(T->Fonts.Count(), 1);
    EXPECT_EQ(T->Fonts.GetFont(0)->GetURL(), QStringLiteral("d.htm"));
    // The copied run keeps its URL but has no control, no FIArray and no entry in the copy's link
    // list.
    EXPECT_FALSE(T->Fonts.GetFont(0)->TabControl || T->Fonts.GetFont(0)->FIArray);
    EXPECT_EQ(Copy.Links.LinkList().Count(), 0);
}

TEST_F(TextSection, SectionsFilledInTurnKeepTheirOwnTextAtItsSize)
{
    // Sections hand their fill buffers on: a long one, an emptied one, short
    // ones, and two filled at the same time must each end with their own
    // text, breaks and positions, held without spare room.
    const QString Long = QString(3000, u'w') + u' ' + QString(6000, u'v');
    struct TCase { QString Text; QString Want; };
    const TCase Cases[] = {
        {Long, Long + u' '},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("a  b"), QStringLiteral("a b ")},
        {QString(100, u'x'), QString(100, u'x') + u' '},
        {QStringLiteral("c"), QStringLiteral("c ")},
    };
    // The second round starts with whatever buffers the first left behind. Within a round the 9001
    // characters come before the short texts, so room left over from them would show in the
    // capacity checks.
    for (int Round = 0; Round < 2; ++Round)
        for (const TCase& C : Cases) {
            auto S = Section(C.Text);
            S->ProcessText(0);
            EXPECT_EQ(S->BuffS, C.Want) << C.Text.size();
            if (C.Want.isEmpty()) {
                EXPECT_TRUE(S->HasCollectedChars());
                continue;
            }
            EXPECT_EQ(S->BuffS.capacity(), S->BuffS.size());
            EXPECT_TRUE(S->Brk.size() == size_t(S->Len) || S->Brk.size() == size_t(S->Len) + 1);
            EXPECT_EQ(S->Brk.capacity(), S->Brk.size());
            EXPECT_EQ(S->SIndexList.capacity(), S->SIndexList.size());
            EXPECT_FALSE(S->HasCollectedChars());
            ASSERT_FALSE(S->SIndexList.empty());
            EXPECT_EQ(S->SIndexList[0].Index, 10);
        }

    // Both sections are being filled at once, and B, begun last, is processed first. In A, "one "
    // takes positions 10 to 13, so the jump to 40 starts its second entry at Pos 4.
    auto A = Section(QStringLiteral("one "));
    auto B = Section(QStringLiteral("two "));
    A->AddText(QStringLiteral("three"), 40);
    B->AddText(QStringLiteral("four"), 50);
    B->ProcessText(0);
    A->ProcessText(0);
    EXPECT_EQ(A->BuffS, QStringLiteral("one three "));
    EXPECT_EQ(B->BuffS, QStringLiteral("two four "));
    ASSERT_EQ(A->SIndexList.size(), 2u);
    EXPECT_EQ(A->SIndexList[1].Pos, 4);
    EXPECT_EQ(A->SIndexList[1].Index, 40);
    ASSERT_EQ(B->SIndexList.size(), 2u);
    EXPECT_EQ(B->SIndexList[1].Index, 50);
    // The buffers belong to the class and not to one section, so they are released only when both
    // sections have been processed.
    TSection::ReleaseFillBuffers();
}

TEST_F(TextSection, InlineBoxOverThreeLinesGivesOpenPieces)
{
    auto S = MakeNode<TSection>(&D, nullptr, Top(), nullptr, false);
    S->StartCurs = 100;
    auto Box = std::make_unique<ThtInlineRec>();
    Box->StartBDoc = 5;
    Box->EndBDoc = 25;
    D.InlineList()->Add(std::move(Box));
    // Turned off so that the StartB and EndB written next stand as they are. They count from the
    // document's start: with StartCurs 100, 105 and 125 are 5 and 25 in the section.
    D.InlineList()->NeedsConverting = false;
    (*D.InlineList())[0]->StartB = 105;
    (*D.InlineList())[0]->EndB = 125;
    // The list has one entry, so -1 and 1 are out of range. Both give a position beyond any text
    // used here instead of failing.
    EXPECT_EQ(D.InlineList()->GetStartB(-1), 99999999);
    EXPECT_EQ(D.InlineList()->GetEndB(1), 99999999);

    struct Piece { int32_t Start; int32_t BStart, BEnd; bool OpenStart, OpenEnd; } Pieces[] = {
        {0, 5, 10, false, true}, {10, 10, 20, true, true}, {20, 20, 25, true, false}};
    for (const Piece& P : Pieces) {
        // A new line starts with FirstDraw set because the inline list has an entry. With the list
        // empty, as for Plain below, it starts cleared.
        ThtLineRec LR(&D);
        EXPECT_TRUE(LR.FirstDraw);
        LR.Start = P.Start;
        LR.Ln = 10;
        // The box 5 to 25 is cut to each line's ten characters, and a side is open where the box
        // goes on in another line. The line from 10 to 20 lies wholly inside, so both its sides
        // are open.
        S->BuildLineBorders(LR);
        ASSERT_TRUE(LR.BorderList) << P.Start;
        ASSERT_EQ(LR.BorderList->size(), 1u);
        const ThtBorderRec& B = *LR.BorderList->front();
        EXPECT_EQ(B.BStart, P.BStart) << P.Start;
        EXPECT_EQ(B.BEnd, P.BEnd) << P.Start;
        EXPECT_EQ(B.OpenStart, P.OpenStart) << P.Start;
        EXPECT_EQ(B.OpenEnd, P.OpenEnd) << P.Start;
    }
    // A line past the box gets no pieces.
    ThtLineRec After(&D);
    After.Start = 30;
    After.Ln = 5;
    // The line covers 30 to 35 and the box ends at 25. With no pieces waiting for their
    // rectangles, FirstDraw is cleared at once and BorderList stays null.
    S->BuildLineBorders(After);
    EXPECT_FALSE(After.BorderList);
    EXPECT_FALSE(After.FirstDraw);

    // Clearing the list asks for a new conversion.
    D.InlineList()->Clear();
    EXPECT_TRUE(D.InlineList()->NeedsConverting);
    ThtLineRec Plain(&D);
    EXPECT_FALSE(Plain.FirstDraw);
}
