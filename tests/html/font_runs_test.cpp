// Font runs of text sections, the document's link list and link focus.
#include "html/layout/font_runs.h"
#include "html/viewer/link_tab_control.h"
#include "platform/vesk_error.h"

#include "cell_metrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// Counts its living instances in a counter it only refers to, so a test can tell from the number
// alone whether a run freed its control. The counter has to outlive the controls.
class TFakeFocusControl : public ThtLinkFocusControl
{
public:
    explicit TFakeFocusControl(TFontObj* Run, int& Alive) : Bound(Run), FAlive(Alive) { ++FAlive; }
    ~TFakeFocusControl() override { --FAlive; }
    void BindTo(TFontObj* Run) override { Bound = Run; }
    TFontObj* Bound;

private:
    int& FAlive;
};

// The document side: a link list, a tab order and a record of what the runs asked.
class TRunHost : public ThtFontRunHost
{
public:
    // Matches the 96 that Font() passes to the font cache, so a size in points becomes pixels by
    // 96 / 72 on both paths: 12 pt gives 16 px.
    int32_t RunPixelsPerInch() const override { return 96; }
    TLinkList& LinkList() override { return Links; }
    bool StopTab() const override { return false; }
    std::unique_ptr<ThtLinkFocusControl> CreateLinkFocusControl(TFontObj* Run) override
    {
        // The kind of control is picked at the moment of creation, so a test that wants the real
        // widget has to set Panel before it calls CreateTabControl. AliveControls counts just the
        // fakes.
        if (Panel)
            return CreateLinkTabControl(Panel, Run);
        return std::make_unique<TFakeFocusControl>(Run, AliveControls);
    }
    // ExtraTabStops raises the count without real entries, which lets a test reach a given
    // sequence number with an empty map.
    int TabOrderCount() const override { return int(TabOrder.size()) + ExtraTabStops; }
    void AddToTabOrder(const QString& Key, ThtLinkFocusControl* Control) override { TabOrder[Key] = Control; }
    void RemoveFromTabOrder(ThtLinkFocusControl* Control) override
    {
        // The map is keyed by order string, so a control has to be searched by value. Erasing
        // invalidates the iterator, hence the immediate return. A control that was never listed,
        // as with tab index 0, changes nothing.
        for (auto It = TabOrder.begin(); It != TabOrder.end(); ++It)
            if (It->second == Control) {
                TabOrder.erase(It);
                return;
            }
    }
    void ControlEnterEvent(TFontObj* Sender) override { Entered = Sender; }
    void InvalidatePanel() override { ++Invalidated; }
    void FollowLink(const TUrlTarget& Target) override { Followed.push_back(Target.URL); }
    void ViewerKeyDown(int& Key, Qt::KeyboardModifiers) override { PassedKeys.push_back(Key); }

    TLinkList Links;
    QWidget* Panel = nullptr;
    int AliveControls = 0;
    int ExtraTabStops = 0;
    // Borrowed pointers: the control belongs to its run's TabControl, so an entry must go before
    // the run frees it.
    std::map<QString, ThtLinkFocusControl*> TabOrder;
    TFontObj* Entered = nullptr;
    int Invalidated = 0;
    QStringList Followed;
    std::vector<int> PassedKeys;
};

ThtFontInfo Info(double Size, ThtFontStyles Style = 0)
{
    ThtFontInfo FI;
    FI.iName = QStringLiteral("Arial");
    FI.iSize = Size;
    FI.iStyle = Style;
    return FI;
}

class FontRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache is emptied right after the swap, because fonts carry their measured values
        // with them and one measured earlier would bring foreign metrics into the tests.
        Old = SetFontMetricsProvider(std::make_shared<TCellMetrics>(1, 7));
        GetFontCache().Clear();
    }
    void TearDown() override
    {
        // Runs leave the host's lists as they go; free them while it lives.
        Runs.Clear();
        // Emptied once more before the old provider returns, so that no font measured with the
        // fake cells is left for later tests.
        GetFontCache().Clear();
        SetFontMetricsProvider(Old);
    }

    ThtFont Font(double Size, ThtFontStyles Style = 0)
    {
        ThtFontInfo FI = Info(Size, Style);
        // Returns a copy, so a test may change fields such as tmHeight without touching the cached
        // font.
        return *GetFontCache().GetFontLike(FI, 96);
    }

    // A run at Pos; with a URL it is a link run registered like the section does.
    TFontObj* AddRun(int32_t Pos, const QString& Url = {}, int32_t LinkID = 0)
    {
        auto Run = std::make_unique<TFontObj>(nullptr, &Host, Font(12), Pos);
        // Taken before the move empties Run. Runs owns the object from then on, and R is valid
        // until the list drops it.
        TFontObj* R = Run.get();
        Runs.Add(std::move(Run));
        if (!Url.isEmpty()) {
            R->UrlTarget->URL = Url;
            R->UrlTarget->ID = LinkID;
            R->CreateFIArray();
            // Each link state gets its own size, 20, 30, 40 and 50 pt for indexes 0 to 3, so the
            // height of the current font tells which state was chosen.
            for (int I = 0; I < 4; ++I)
                R->FIArray->Ar[size_t(I)] = Info(20 + 10 * I);
            R->ConvertFont(R->FIArray->Ar[0]);
            // The link list gets a bare pointer while Runs stays the owner. The order of adding is
            // also the order of a link's runs, which decides which of them counts as the first.
            Host.Links.Add(R);
        }
        return R;
    }

    // Declared before Runs and therefore destroyed after it, since runs call back into the host
    // when they go.
    TRunHost Host;
    TFontList Runs;
    std::shared_ptr<ThtFontMetricsProvider> Old;
};

} // namespace

TEST_F(FontRuns, MetricsComeFromTheFontAndItalicsOverhang)
{
    // 19 pt at 96 dpi is 25 px em height; the fake cell is 29 px.
    TFontObj Upright(nullptr, &Host, Font(19), 0);
    EXPECT_EQ(Upright.tmHeight(), 29);
    EXPECT_EQ(Upright.FontHeight(), 30);
    int32_t Desc = 0;
    EXPECT_EQ(Upright.GetHeight(Desc), 30);
    EXPECT_EQ(Desc, 3);
    EXPECT_EQ(Upright.Overhang, 0);

    TFontObj Italic(nullptr, &Host, Font(19, fsItalic), 0);
    EXPECT_EQ(Italic.GetOverhang(), 2);

    ThtFont Cell25 = Font(19, fsItalic);
    // The height is changed after the fetch, so the 25 seen below can only come from the font
    // handed to ReplaceFont, not from a new lookup. The overhang has to be worked out again too,
    // going from 0 to 2 as the run turns italic.
    Cell25.tmHeight = 25;
    Upright.ReplaceFont(Cell25);
    EXPECT_EQ(Upright.Overhang, 2);
    EXPECT_EQ(Upright.tmHeight(), 25);
}

// Runs of equal fonts share one, whichever way it was found: among the last
// fonts handed out or in the pool behind them, also after many others, and
// a font that only differs late in its fields is a font of its own.
TEST_F(FontRuns, RunsOfEqualFontsShareOneFont)
{
    std::vector<std::unique_ptr<TFontObj>> Made;
    // Made keeps every run alive, and with it the font behind the returned pointer. If a run were
    // freed, a new font could land on the same address and the pointer comparisons would prove
    // nothing.
    auto Run = [&](const ThtFont& F) {
        Made.push_back(std::make_unique<TFontObj>(nullptr, &Host, F, 0));
        return Made.back()->TheFont.get();
    };
    const ThtFont* First = Run(Font(12));
    EXPECT_EQ(First, Host.ShareFont(Font(12)).get());
    for (int Size = 13; Size < 30; ++Size) {
        const ThtFont* Sized = Run(Font(Size));
        EXPECT_EQ(Run(Font(12)), First) << Size;  // just used
        EXPECT_EQ(Run(Font(Size)), Sized) << Size;
    }
    for (int Size = 13; Size < 30; ++Size)
        EXPECT_EQ(Run(Font(Size)), Host.ShareFont(Font(Size)).get()) << Size;  // from the pool
    ThtFont Wider = Font(12);
    // Name, size and style stay equal and only the average width differs, so a comparison that
    // stopped at the first fields would wrongly share First.
    Wider.tmAveCharWidth += 1;
    const ThtFont* W = Run(Wider);
    EXPECT_NE(W, First);
    EXPECT_EQ(W->tmAveCharWidth, Wider.tmAveCharWidth);
    EXPECT_EQ(Run(Font(12)), First);
    EXPECT_EQ(Run(Wider), W);

    // Link fonts alike, the four states compared.
    auto Links = [](double Size, double Hover) {
        // Index 2 is the state for hovered but not visited. Plain and Big below are alike in the
        // other three, so all four have to be compared to tell them apart.
        TFontInfoArray A;
        for (int I = 0; I < 4; ++I)
            A.Ar[size_t(I)] = Info(I == 2 ? Hover : Size);
        return A;
    };
    TFontInfoArray* Plain = Host.ShareLinkFonts(Links(10, 10));
    TFontInfoArray* Big = Host.ShareLinkFonts(Links(10, 14));
    EXPECT_NE(Plain, Big);
    // Ten other sets come between, so the lookups that follow can't succeed merely because their
    // set was the last one asked for.
    for (int Size = 20; Size < 30; ++Size)
        Host.ShareLinkFonts(Links(Size, Size));
    EXPECT_EQ(Host.ShareLinkFonts(Links(10, 14)), Big);
    EXPECT_EQ(Host.ShareLinkFonts(Links(10, 10)), Plain);
    EXPECT_EQ(Host.ShareLinkFonts(Links(10, 14)), Big);
    EXPECT_EQ(Big->Ar[2].iSize, 14);
}

TEST_F(FontRuns, LinkStatesPickTheirFontAndPlainRunsKeepTheirs)
{
    TFontObj* Link = AddRun(0, QStringLiteral("a.htm"), 11);
    const int32_t Plain = Link->tmHeight();
    // Each step changes one flag, starting from neither. The last case returns to the plain state,
    // which the tmHeight check after the loop relies on.
    struct Case { bool Visited, Hover; double Size; } Cases[] = {
        {true, false, 30}, {true, true, 50}, {false, true, 40}, {false, false, 20}};
    for (const Case& C : Cases) {
        Link->SetVisited(C.Visited);
        Link->SetHover(C.Hover);
        // Height is the negated pixel size, rounded to the nearest: 30 pt * 96 / 72 is 40, giving
        // -40, and 20 pt is 26.67, giving -27.
        EXPECT_EQ(Link->TheFont->Height, -int32_t(C.Size * 96 / 72 + 0.5)) << C.Visited << C.Hover;
    }
    EXPECT_EQ(Link->tmHeight(), Plain);

    TFontObj* Text = AddRun(5);
    const int32_t Height = Text->TheFont->Height;
    // A run without link fonts has nothing to switch to, so hovering must leave its font as it is.
    Text->SetHover(true);
    EXPECT_EQ(Text->TheFont->Height, Height);
}

TEST_F(FontRuns, RunLookupByPosition)
{
    AddRun(0);
    AddRun(5);
    AddRun(9);
    // Count is the number of characters from Posn to the end of its run. Position 4 has 1 left
    // before the run at 5 starts, and position 9 has 3, as the last run reaches to the text length
    // of 12.
    struct Case { int32_t Posn; int Run; int32_t Count; } Cases[] = {
        {0, 0, 5}, {4, 0, 1}, {5, 1, 4}, {9, 2, 3}, {11, 2, 1}};
    for (const Case& C : Cases) {
        TFontObj* Obj = nullptr;
        EXPECT_EQ(Runs.GetFontObjAt(C.Posn, 12, Obj), C.Count) << C.Posn;
        EXPECT_EQ(Obj, Runs.GetFont(C.Run)) << C.Posn;
        int32_t OHang = -1;
        EXPECT_EQ(Runs.GetFontAt(C.Posn, OHang), Runs.GetFont(C.Run)->TheFont.get());
        EXPECT_EQ(OHang, 0);
    }

    TFontList Late;
    Late.Add(std::make_unique<TFontObj>(nullptr, nullptr, Font(12), 2));
    // Obj starts non-null to show that the lookup clears it. Positions 0 and 1 lie before the
    // first run, so the answer is no run and the 2 characters up to it.
    TFontObj* Obj = Late.GetFont(0);
    EXPECT_EQ(Late.GetFontObjAt(0, 12, Obj), 2);
    EXPECT_EQ(Obj, nullptr);
    TFontList Empty;
    int32_t OHang = -1;
    EXPECT_EQ(Empty.GetFontAt(3, OHang), nullptr);
    // With no runs the whole rest of the text is one stretch: 12 - 3 = 9.
    EXPECT_EQ(Empty.GetFontObjAt(3, 12, Obj), 9);
}

TEST_F(FontRuns, SplitLinkHasOneFocusControlAndFocusMarksEveryRun)
{
    TFontObj* Before = AddRun(0, QStringLiteral("x.htm"), 20);
    // The three runs of the split link share URL and ID, while Before differs in both and must
    // stay untouched throughout.
    TFontObj* A = AddRun(3, QStringLiteral("a.htm"), 21);
    TFontObj* B = AddRun(6, QStringLiteral("a.htm"), 21);
    TFontObj* C = AddRun(9, QStringLiteral("a.htm"), 21);
    for (TFontObj* R : {A, B, C})
        R->CreateTabControl(0);
    EXPECT_TRUE(A->TabControl);
    EXPECT_FALSE(B->TabControl);
    EXPECT_FALSE(C->TabControl);
    EXPECT_EQ(Host.AliveControls, 1);
    EXPECT_TRUE(Host.TabOrder.empty());  // no explicit tab index

    A->FocusGained();
    EXPECT_TRUE(A->Active && B->Active && C->Active);
    EXPECT_FALSE(Before->Active);
    EXPECT_EQ(Host.Entered, A);
    A->FocusLost();
    EXPECT_FALSE(A->Active || B->Active || C->Active);
    // The count covers gaining and losing focus together: one repaint request in all, not one for
    // each of the three runs.
    EXPECT_EQ(Host.Invalidated, 1);

    // Hover spreads over the whole link, not to its neighbour.
    B->SetAllHovers(Host.Links, true);
    EXPECT_TRUE(A->Hover() && B->Hover() && C->Hover());
    EXPECT_FALSE(Before->Hover());

    // Line layout records the Y of any run of the link on the first one.
    C->SetYValue(140);
    EXPECT_EQ(A->YValue(), 140);
    EXPECT_EQ(C->YValue(), 0);
}

TEST_F(FontRuns, TabIndexOrdersFocusControlsAfterThoseAlreadyListed)
{
    // The key is the tab index in five digits followed by the count in three, 00003 and 012. The
    // zero padding makes the map's string order agree with numeric order as long as both numbers
    // fit their digits.
    EXPECT_EQ(LinkTabOrderKey(3, 12), QStringLiteral("00003012"));
    Host.ExtraTabStops = 12;
    TFontObj* Link = AddRun(0, QStringLiteral("a.htm"), 30);
    Link->CreateTabControl(3);
    // Checked with count first, because operator[] on the next line would insert an empty entry
    // for a missing key.
    ASSERT_EQ(Host.TabOrder.count(QStringLiteral("00003012")), 1u);
    EXPECT_EQ(Host.TabOrder[QStringLiteral("00003012")], Link->TabControl.get());

    // Freeing the run takes its control out of the tab order and the link list.
    Runs.Delete(0);
    EXPECT_TRUE(Host.TabOrder.empty());
    EXPECT_EQ(Host.Links.Count(), 0);
    EXPECT_EQ(Host.AliveControls, 0);
}

TEST_F(FontRuns, EmptiedLinkRunHandsItsFocusControlOn)
{
    // "a" link runs at 0 and 1 (a one-character first run), plain text at 4.
    TFontObj* First = AddRun(0, QStringLiteral("a.htm"), 40);
    TFontObj* Second = AddRun(1, QStringLiteral("a.htm"), 40);
    TFontObj* Text = AddRun(4);
    First->CreateTabControl(2);
    ASSERT_TRUE(First->TabControl);
    // The cast holds because Host.Panel is null here, so the host made a fake. The pointer is kept
    // to prove later that the same control moved on, not a new one.
    auto* Control = static_cast<TFakeFocusControl*>(First->TabControl.get());

    // Removing a character shifts the later runs down by one: Second goes from 1 to 0 and Text
    // from 4 to 3. First is freed by this call and must not be used afterwards.
    Runs.Decrement(0, &Host);  // the first run's only character goes
    ASSERT_EQ(Runs.Count(), 2);
    EXPECT_EQ(Runs.GetFont(0), Second);
    EXPECT_EQ(Second->Pos, 0);
    EXPECT_EQ(Text->Pos, 3);
    EXPECT_EQ(Second->TabControl.get(), Control);
    EXPECT_EQ(Control->Bound, Second);
    EXPECT_EQ(Host.TabOrder.size(), 1u);
    EXPECT_EQ(Host.Links.Count(), 1);

    int Key = Qt::Key_Return;
    Second->KeyPressed(Key, Qt::NoModifier);
    // A key the link has used is set to 0, which tells the caller that it is done with.
    EXPECT_EQ(Key, 0);
    EXPECT_EQ(Host.Followed, QStringList{QStringLiteral("a.htm")});

    // A control whose link ends with the emptied run is freed with it.
    Runs.Decrement(0, &Host);
    Runs.Decrement(0, &Host);
    Runs.Decrement(0, &Host);
    // Second covered three characters, 0 to 2, with Text at 3. Three removals empty it, and Text
    // moves to 0.
    ASSERT_EQ(Runs.Count(), 1);
    EXPECT_EQ(Runs.GetFont(0), Text);
    EXPECT_EQ(Host.AliveControls, 0);
    EXPECT_TRUE(Host.TabOrder.empty());
    EXPECT_EQ(Host.Links.Count(), 0);
}

TEST_F(FontRuns, CopiesKeepTheLinkButNoStatesOrControls)
{
    TFontObj* Link = AddRun(0, QStringLiteral("a.htm"), 50);
    Link->SetTitle(QStringLiteral("Tip"));
    Link->SetHover(true);
    Link->CreateTabControl(0);
    AddRun(4);

    TFontList Copy(nullptr, nullptr, Runs);
    ASSERT_EQ(Copy.Count(), 2);
    TFontObj* C = Copy.GetFont(0);
    EXPECT_EQ(C->GetURL(), QStringLiteral("a.htm"));
    EXPECT_EQ(C->UrlTarget->ID, 50);
    // The source is hovered and so stands at 40 pt, or -53. The copy's -27 shows that it was not
    // taken from the current font.
    EXPECT_EQ(C->TheFont->Height, -27);  // the plain link font, 20 pt
    EXPECT_FALSE(C->FIArray || C->TabControl || C->Hover());
    EXPECT_TRUE(C->Title().isEmpty());
    EXPECT_EQ(Copy.GetFont(1)->Pos, 4);
}

TEST_F(FontRuns, ALinkListDoesNotOwnOrTakeRuns)
{
    TLinkList List;
    EXPECT_THROW(List.Add(std::make_unique<TFontObj>(nullptr, nullptr, Font(12), 0)), EVeskError);
}

TEST_F(FontRuns, FocusControlWidgetFollowsLinksAndPassesOtherKeys)
{
    QWidget Panel;
    Panel.resize(200, 100);
    // Set before CreateTabControl so that the host makes the real widget.
    Host.Panel = &Panel;
    TFontObj* A = AddRun(0, QStringLiteral("a.htm"), 60);
    TFontObj* B = AddRun(3, QStringLiteral("a.htm"), 60);
    A->CreateTabControl(0);
    auto* Holder = dynamic_cast<ThtTabControlHolder*>(A->TabControl.get());
    ASSERT_NE(Holder, nullptr);
    ThtTabControl* W = Holder->Control();
    EXPECT_EQ(W->parentWidget(), &Panel);
    // Placed far outside the panel, the widget can hold keyboard focus without being seen.
    EXPECT_EQ(W->geometry(), QRect(-4000, 0, 1, 1));

    Panel.show();
    Panel.activateWindow();
    // A widget only has focus while its window is active, so the test waits for activation before
    // it goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Panel));
    W->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(W->hasFocus());
    EXPECT_TRUE(A->Active && B->Active);
    EXPECT_EQ(Host.Entered, A);

    QTest::keyClick(W, Qt::Key_Down);
    QTest::keyClick(W, Qt::Key_Return);
    // Down means nothing to the link and reaches the viewer, while Return follows the link and is
    // not passed on. Comparing the whole list proves both.
    EXPECT_EQ(Host.PassedKeys, std::vector<int>{Qt::Key_Down});
    EXPECT_EQ(Host.Followed, QStringList{QStringLiteral("a.htm")});

    // The focused control goes with its run; focus stays on the panel.
    Runs.Clear();
    // Clearing the runs here also frees the widget while Panel still exists. TearDown would come
    // too late, as Panel is local to this test.
    EXPECT_TRUE(Panel.hasFocus());
}
