// The viewer base control's defaults, setters, copies and reactions, and the
// meter and panel controls, as real widgets.
#include "html/viewer/meter_panel.h"
#include "html/viewer/viewer_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <limits>

namespace {

// The smallest concrete viewer: it counts layout requests instead of laying anything out, so a
// test can tell whether a setter caused work.
class TTestViewer : public THtmlPaneBase
{
public:
    using THtmlPaneBase::THtmlPaneBase;

    void Relayout() override { ++Relayouts; }
    void RescaleLayout() override { ++Rescales; }
    bool GetUseQuirksMode() const override { return false; }
    void Load(const QString&) override {}
    QString HtmlExpandFilename(const QString& Filename, const QString&) override { return Filename; }
    bool ShowFocusRect() const override { return true; }
    void ControlMouseMove(TFormControlObj*, Qt::KeyboardModifiers, int, int) override {}
    void htProgress(int) override {}

    // Overrides see the defaults as the constructor sets them.
    void SetDefFontName(const QString& Value) override
    {
        // The name is noted before the base setter stores it, so each call is listed, even one
        // that would change nothing.
        SeenFontNames << Value;
        THtmlPaneBase::SetDefFontName(Value);
    }

    int Relayouts = 0;
    int Rescales = 0;
    QStringList SeenFontNames;
};

TEST(ViewerBase, DefaultsRunThroughTheSetters)
{
    // A virtual call made in a base constructor would not reach TTestViewer's override. That the
    // override sees "Serif" shows that Create applies the defaults once the object is complete.
    std::unique_ptr<TTestViewer> V(TViewerBase::Create<TTestViewer>(nullptr));
    EXPECT_EQ(V->SeenFontNames, QStringList{"Serif"});
    EXPECT_EQ(V->PrintMarginLeft(), 2.0);
    EXPECT_EQ(V->PrintMarginBottom(), 2.0);
    EXPECT_EQ(V->PrintMaxHPages(), 2);
    EXPECT_EQ(V->PrintScale(), 1.0);
    EXPECT_EQ(V->CharSet(), 1);
    EXPECT_EQ(V->CodePage(), 0);
    EXPECT_EQ(V->MarginHeight(), 5);
    EXPECT_EQ(V->MarginWidth(), 10);
    // System colours are stored by name and not resolved to RGB, so they can follow the palette
    // later.
    EXPECT_EQ(V->DefBackground(), clBtnFace);
    EXPECT_EQ(V->DefFontColor(), clBtnText);
    EXPECT_EQ(V->DefHotSpotColor(), RGBColor(0, 0, 255));
    EXPECT_EQ(V->DefOverLinkColor(), RGBColor(0, 0, 255));
    EXPECT_EQ(V->DefVisitedLinkColor(), RGBColor(128, 0, 128));
    EXPECT_EQ(V->VisitedMaxCount(), 50);
    EXPECT_EQ(V->DefFontSize(), 12);
    EXPECT_EQ(V->DefPreFontName(), "Monospace");
    EXPECT_EQ(V->ImageCacheCount(), 5);
    EXPECT_EQ(V->HistoryMaxCount(), 0);
    EXPECT_EQ(V->QuirksMode(), THtQuirksMode::qmStandards);
    EXPECT_EQ(V->LoadCursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(V->NoSelect());
    EXPECT_GT(V->PixelsPerInch(), 0);
    EXPECT_EQ(V->StyleElements(), TViewerBase::seFont | TViewerBase::seClient | TViewerBase::seBorder);
    EXPECT_EQ(V->TablePartRec, nullptr);
    // The defaults pass through the setters without asking for a layout.
    EXPECT_EQ(V->Relayouts, 0);
}

TEST(ViewerBase, BackgroundAndServerRoot)
{
    std::unique_ptr<TTestViewer> V(TViewerBase::Create<TTestViewer>(nullptr));
    // Taking the parent's colour: stored only.
    ASSERT_TRUE(V->ParentColor());
    // While the parent's colour is taken, the new value waits in DefBackground and the colour on
    // show does not change.
    V->SetDefBackground(RGBColor(1, 2, 3));
    EXPECT_EQ(V->DefBackground(), RGBColor(1, 2, 3));
    EXPECT_EQ(V->Relayouts, 0);
    EXPECT_NE(V->Color(), RGBColor(1, 2, 3));

    V->SetParentColor(false);
    V->SetDefBackground(RGBColor(1, 2, 3));  // unchanged: nothing happens
    // The count also covers SetParentColor(false), which asks for no layout here.
    EXPECT_EQ(V->Relayouts, 0);
    V->SetDefBackground(RGBColor(10, 20, 30));
    EXPECT_EQ(V->Relayouts, 1);
    EXPECT_EQ(V->Color(), RGBColor(10, 20, 30));
    // The colour has to reach the Qt palette as well, since the widget's background is painted
    // from it.
    EXPECT_EQ(V->palette().color(QPalette::Window), QColor(10, 20, 30));

    struct Case { const char* In; const char* Out; };
    // White space is trimmed first and one backslash is then removed. In the first row the
    // backslash is last only after the trim, and a doubled one loses just one.
    const Case Cases[] = {
        {"  C:\\Help\\ \t", "C:\\Help"},
        {"C:\\Help\\\\", "C:\\Help\\"},
        {"", ""},
        {"\\", ""},
    };
    for (const Case& C : Cases) {
        V->SetServerRoot(C.In);
        EXPECT_EQ(V->ServerRoot(), C.Out) << C.In;
    }
}

TEST(ViewerBase, ParentColourFontAndScaleReactions)
{
    QWidget Parent;
    QPalette P = Parent.palette();
    P.setColor(QPalette::Window, QColor(200, 100, 50));
    Parent.setPalette(P);
    // The parent widget owns this viewer and deletes it, so no unique_ptr may hold it.
    auto* V = TViewerBase::Create<TTestViewer>(&Parent);

    // Taking the parent's colour: a new parent colour relayouts once.
    V->Relayouts = 0;
    P.setColor(QPalette::Window, QColor(1, 2, 3));
    // Qt passes the palette on to child widgets within this call, so the result can be checked
    // without running the event loop.
    Parent.setPalette(P);
    EXPECT_EQ(V->Color(), RGBColor(1, 2, 3));
    EXPECT_EQ(V->Relayouts, 1);
    // The same colour again: no relayout.
    V->ParentColorChanged();
    EXPECT_EQ(V->Relayouts, 1);

    // Own colour: a parent change leaves the themed colour equal.
    V->SetParentColor(false);
    V->SetDefBackground(RGBColor(9, 9, 9));
    // SetDefBackground has just asked for a layout of its own, so the count starts again before
    // the parent changes.
    V->Relayouts = 0;
    P.setColor(QPalette::Window, QColor(7, 7, 7));
    Parent.setPalette(P);
    // Called by hand as well, so the check does not depend on the palette change reaching the
    // viewer.
    V->ParentColorChanged();
    EXPECT_EQ(V->Relayouts, 0);
    EXPECT_EQ(V->Color(), RGBColor(9, 9, 9));

    V->Relayouts = 0;
    QFont F = Parent.font();
    F.setPointSize(F.pointSize() + 3);
    Parent.setFont(F);
    // The check asks for at least one layout because one font change may be reported more than
    // once.
    EXPECT_GE(V->Relayouts, 1);

    // Equal numbers mean a factor of 1 and nothing to rescale; 144 to 96 is 1.5 and rescales once.
    V->ChangeScale(96, 96);
    EXPECT_EQ(V->Rescales, 0);
    V->ChangeScale(144, 96, true);
    EXPECT_EQ(V->Rescales, 1);

    for (auto E : {ThtStyleElement::htseFont, ThtStyleElement::htseClient, ThtStyleElement::htseBorder}) {
        // ThemedColor hands a system colour back by name; ThemedColorToRGB leaves plain RGB alone
        // and resolves names.
        EXPECT_EQ(V->ThemedColor(clBtnFace, E), clBtnFace);
        EXPECT_EQ(V->ThemedColorToRGB(RGBColor(4, 5, 6), E), RGBColor(4, 5, 6));
    }
    // The expected value is read from the application's palette because the button colour depends
    // on the style in use.
    const QColor Face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(V->ThemedColorToRGB(clBtnFace, ThtStyleElement::htseClient),
              RGBColor(Face.red(), Face.green(), Face.blue()));
}

TEST(ViewerBase, CopyTakesEverythingButBitmapRequested)
{
    // The settings below differ from the defaults tested above, so one that the copy missed would
    // show up as its default.
    std::unique_ptr<TTestViewer> Src(TViewerBase::Create<TTestViewer>(nullptr));
    Src->SetParentColor(false);
    Src->SetCharSet(0);
    Src->SetCodePage(65001);
    Src->SetDefBackground(RGBColor(1, 1, 1));
    Src->SetDefFontColor(RGBColor(2, 2, 2));
    Src->SetDefFontName("Sans");
    Src->SetDefFontSize(9);
    Src->SetDefHotSpotColor(RGBColor(3, 3, 3));
    Src->SetDefOverLinkColor(RGBColor(4, 4, 4));
    Src->SetDefPreFontName("Courier");
    Src->SetDefVisitedLinkColor(RGBColor(5, 5, 5));
    Src->SetLoadCursor(QCursor(Qt::BusyCursor));
    Src->SetNoSelect(true);
    Src->SetServerRoot("/srv");
    Src->SetMarginHeight(-1);  // not checked
    Src->SetMarginWidth(0);
    Src->SetPrintMarginBottom(1.5);
    Src->SetPrintMarginLeft(1.25);
    Src->SetPrintMarginRight(0.5);
    Src->SetPrintMarginTop(3.0);
    Src->SetPrintMaxHPages(7);
    Src->SetPrintScale(0.75);
    Src->SetQuirksMode(THtQuirksMode::qmQuirks);
    Src->SetHistoryMaxCount(20);
    Src->SetImageCacheCount(9);
    Src->SetVisitedMaxCount(3);
    Src->setCursor(Qt::PointingHandCursor);
    // The handlers share this counter by reference. Copied handlers still count here, which lets
    // calls made through the copy be seen.
    int Calls = 0;
    // Set so that its absence in the copy means something: this is the one handler that must not
    // be taken over.
    Src->SetOnBitmapRequested([&](QObject*, const ThtString&, QImage&, ThtColor&) { ++Calls; });
    Src->SetOnParseEnd([&](QObject*) { ++Calls; });
    Src->SetOnSoundRequest([&](QObject*, const ThtString&, int, bool) { ++Calls; });
    QObject* DropSender = nullptr;
    Src->SetOnDragDrop([&](QObject* S, QObject*, int X, int Y) {
        DropSender = S;
        Calls += X + Y;
    });

    std::unique_ptr<TTestViewer> C(TViewerBase::CreateCopy<TTestViewer>(nullptr, *Src));
    EXPECT_EQ(C->CharSet(), 0);
    EXPECT_EQ(C->CodePage(), 65001);
    EXPECT_FALSE(C->ParentColor());
    EXPECT_EQ(C->DefBackground(), RGBColor(1, 1, 1));
    EXPECT_EQ(C->DefFontColor(), RGBColor(2, 2, 2));
    EXPECT_EQ(C->DefFontName(), "Sans");
    EXPECT_EQ(C->DefFontSize(), 9);
    EXPECT_EQ(C->DefHotSpotColor(), RGBColor(3, 3, 3));
    EXPECT_EQ(C->DefOverLinkColor(), RGBColor(4, 4, 4));
    EXPECT_EQ(C->DefPreFontName(), "Courier");
    EXPECT_EQ(C->DefVisitedLinkColor(), RGBColor(5, 5, 5));
    EXPECT_EQ(C->LoadCursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(C->NoSelect());
    EXPECT_EQ(C->ServerRoot(), "/srv");
    EXPECT_EQ(C->MarginHeight(), -1);
    EXPECT_EQ(C->MarginWidth(), 0);
    EXPECT_EQ(C->PrintMarginBottom(), 1.5);
    EXPECT_EQ(C->PrintMarginLeft(), 1.25);
    EXPECT_EQ(C->PrintMarginRight(), 0.5);
    EXPECT_EQ(C->PrintMarginTop(), 3.0);
    EXPECT_EQ(C->PrintMaxHPages(), 7);
    EXPECT_EQ(C->PrintScale(), 0.75);
    EXPECT_EQ(C->QuirksMode(), THtQuirksMode::qmQuirks);
    EXPECT_EQ(C->HistoryMaxCount(), 20);
    EXPECT_EQ(C->ImageCacheCount(), 9);
    EXPECT_EQ(C->VisitedMaxCount(), 3);
    EXPECT_EQ(C->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(C->OnBitmapRequested());
    // ASSERT rather than EXPECT, because the handlers are called right after and an empty one
    // cannot be.
    ASSERT_TRUE(C->OnParseEnd());
    ASSERT_TRUE(C->OnSoundRequest());
    C->OnParseEnd()(C.get());
    C->OnSoundRequest()(C.get(), "a.wav", 1, false);
    EXPECT_EQ(Calls, 2);

    // The drag forwarders raise the viewer's events with the viewer as sender.
    QObject Surface;
    // The drag arrives from Surface, but the handler must see the viewer as sender. It adds 3 + 4
    // to the 2 calls so far, which makes 9.
    C->HtmlDragDrop(&Surface, nullptr, 3, 4);
    EXPECT_EQ(DropSender, C.get());
    EXPECT_EQ(Calls, 9);
    bool Accept = false;
    C->HtmlDragOver(&Surface, nullptr, 0, 0, TDragState::dsDragMove, Accept);  // no handler: nothing
    EXPECT_FALSE(Accept);
    // The handler answers through the reference, so its true has to travel back through
    // HtmlDragOver to the caller's variable.
    C->SetOnDragOver([](QObject*, QObject*, int, int, TDragState, bool& A) { A = true; });
    C->HtmlDragOver(&Surface, nullptr, 0, 0, TDragState::dsDragMove, Accept);
    EXPECT_TRUE(Accept);
}

TEST(MeterPanel, MeterColoursByItsLimits)
{
    ThvMeter M;
    // For a double, min() is the smallest positive normal value and not the most negative one.
    // Position 0 therefore lies below the default low limit and turns the bar red.
    EXPECT_EQ(M.Low(), std::numeric_limits<double>::min());
    EXPECT_EQ(M.High(), std::numeric_limits<double>::max());
    EXPECT_EQ(M.Optimum(), 50.0);
    EXPECT_EQ(M.LowColor(), clRed);
    EXPECT_EQ(M.HighColor(), clYellow);

    M.setRange(0, 100);
    M.SetPosition(30);
    EXPECT_EQ(M.BarColor(), clBlue);
    M.SetPosition(0);  // below the default low limit
    EXPECT_EQ(M.BarColor(), clRed);

    M.SetLow(20);
    M.SetHigh(80);
    struct Case { int Pos; ThtColor Color; };
    // Both limits belong to the middle: with 20 and 80 set, 10 is low and 90 is high, but 20 and
    // 80 themselves stay blue.
    for (const Case& C : {Case{10, clRed}, Case{50, clBlue}, Case{90, clYellow}, Case{20, clBlue}, Case{80, clBlue}}) {
        M.SetPosition(C.Pos);
        EXPECT_EQ(M.Position(), C.Pos);
        EXPECT_EQ(M.BarColor(), C.Color) << C.Pos;
    }
    // The last position was 80, so the highlight colour that Qt draws the bar with has to be blue.
    EXPECT_EQ(M.palette().color(QPalette::Highlight), QColor(0, 0, 255));

    // The same position again does not recolour.
    const int Updates = M.BarColorUpdates();
    M.SetPosition(80);
    EXPECT_EQ(M.BarColorUpdates(), Updates);

    // Limits out of range are ignored but still recolour.
    M.SetLow(0);
    // The four values refused from here on each sit on a border: 0 and 100 are the ends of the
    // range, 20 is the low limit and 80 the high one. A limit is taken when it lies strictly
    // between its neighbours.
    EXPECT_EQ(M.Low(), 20);
    EXPECT_EQ(M.BarColorUpdates(), Updates + 1);
    M.SetHigh(20);
    EXPECT_EQ(M.High(), 80);
    M.SetHigh(100);
    EXPECT_EQ(M.High(), 80);
    M.SetLow(80);
    EXPECT_EQ(M.Low(), 20);
    M.SetOptimum(70);
    EXPECT_EQ(M.Optimum(), 70);
    // One update came from SetLow(0) and three from the refused calls after it; SetOptimum adds
    // none.
    EXPECT_EQ(M.BarColorUpdates(), Updates + 4);

    M.SetPosition(100);
    EXPECT_EQ(M.Position(), 100);
    // Reaching the end must leave the range as it was set.
    EXPECT_EQ(M.Max(), 100);
    M.SetPosition(500);  // ends at the limit
    EXPECT_EQ(M.Position(), 100);
    M.SetPosition(-5);
    EXPECT_EQ(M.Position(), 0);
    M.SetLowColor(RGBColor(0, 255, 0));
    // Position 0 is below the low limit, so the new low colour shows at once, without another
    // SetPosition.
    EXPECT_EQ(M.BarColor(), RGBColor(0, 255, 0));
    M.SetHighColor(clBtnFace);  // system colour, resolved
    // The high colour does not show at position 0, so the bar is moved above 80 to bring it up.
    M.SetPosition(90);
    const QColor Face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(M.BarColor(), RGBColor(Face.red(), Face.green(), Face.blue()));

    ThvMeter Full;
    // At the largest int, going one step past the position or the maximum would overflow, so both
    // are checked here to stay exact.
    Full.setRange(0, std::numeric_limits<int>::max());
    Full.SetPosition(std::numeric_limits<int>::max());
    EXPECT_EQ(Full.Position(), std::numeric_limits<int>::max());
    EXPECT_EQ(Full.Max(), std::numeric_limits<int>::max());
}

TEST(MeterPanel, PanelVisibilityIsTheHostsWish)
{
    QWidget Host;
    // The host widget owns the panel and deletes it.
    auto* P = new ThvPanel(&Host);
    Host.show();
    EXPECT_TRUE(P->isVisible());
    // Visible() reports the panel's own flag, which starts false, while Qt shows the child
    // together with its host. The two can differ until SetVisible changes the flag.
    EXPECT_FALSE(P->Visible());
    // The flag is already false, so this call changes nothing and the panel stays on screen. It
    // takes a change from true to false, as at the end, to hide it.
    P->SetVisible(false);
    EXPECT_TRUE(P->isVisible());
    P->SetVisible(true);
    EXPECT_TRUE(P->isVisible());
    EXPECT_TRUE(P->Visible());
    P->SetVisible(false);
    EXPECT_FALSE(P->isVisible());
}

}  // namespace
