// Viewer settings with write rules and the callbacks the parser and the
// document make into the viewer, with real widgets offscreen.
#include "html/image/image_cache.h"
#include "html/layout/html_document.h"
#include "html/style/style_types.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test a shown viewer of 300 by 200 without a border. The media query and scrolling
// tests take their expected values from that size.
class HtmlPaneProps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is a static member shared by all viewers, so it is set before each pane is built
        // and does not depend on what an earlier test left.
        THtmlPane::VScrollPrediction = 0;
        Pane = std::make_unique<THtmlPane>();
        Pane->SetBorderStyle(htNone);
        Pane->resize(300, 200);
        Pane->show();
        // Lets the pending show and resize events arrive before the test body starts.
        QApplication::processEvents();
    }

    // Checked by single tests and not in SetUp, because several tests call the viewer's callbacks
    // directly and can run without the parser.
    static bool HasParser() { return THtmlPane::HasParser(); }

    std::unique_ptr<THtmlPane> Pane;
};

// Builds one condition of a media query. V stays empty for a feature that is asked for without a
// value, as the moIs cases do.
ThtMediaExpression Expr(ThtMediaFeature F, ThtMediaOperator O, const QString& V = QString())
{
    ThtMediaExpression E;
    E.Feature = F;
    E.Oper = O;
    E.Expression = V;
    return E;
}

} // namespace

TEST(HtmlPanePropsDefaults, FreshViewerDefaultsAndClampedWrites)
{
    // A viewer of its own, without the fixture, so that no setting made in SetUp can hide a
    // default.
    THtmlPane Pane;
    EXPECT_EQ(Pane.DefFontSize(), 12);
    EXPECT_EQ(Pane.VisitedMaxCount(), 50);
    EXPECT_EQ(Pane.HistoryMaxCount(), 0);
    EXPECT_EQ(Pane.ImageCacheCount(), 5);
    EXPECT_DOUBLE_EQ(Pane.PrintScale(), 1.0);
    EXPECT_EQ(Pane.PrintMaxHPages(), 2);
    EXPECT_DOUBLE_EQ(Pane.PrintMarginTop(), 2.0);
    EXPECT_EQ(Pane.DocumentCodePage(), Pane.CodePage());
    EXPECT_TRUE(Pane.ShowFocusRect());

    // The count is kept within 0 to 20: 25 is stored as 20 and -3 as 0, while both ends are stored
    // as written.
    struct
    {
        int32_t Written, Stored;
    } const CacheCases[] = {{25, 20}, {-3, 0}, {7, 7}, {20, 20}, {0, 0}};
    for (const auto& C : CacheCases) {
        Pane.SetImageCacheCount(C.Written);
        EXPECT_EQ(Pane.ImageCacheCount(), C.Stored) << C.Written;
    }
    // The scale is kept within 0.125 to 8, so both 0.1 and -1 end up as 0.125 and 10 becomes 8.
    struct
    {
        double Written, Stored;
    } const ScaleCases[] = {{10, 8}, {0.1, 0.125}, {2.5, 2.5}, {-1, 0.125}};
    for (const auto& C : ScaleCases) {
        Pane.SetPrintScale(C.Written);
        EXPECT_DOUBLE_EQ(Pane.PrintScale(), C.Stored) << C.Written;
    }

    // Outer blanks and the closing slash are both dropped.
    Pane.SetServerRoot(QStringLiteral("  /srv/www/ "));
    EXPECT_EQ(Pane.ServerRoot(), QStringLiteral("/srv/www"));

    // One option switches on two flags of the document, for tables and for the page.
    // PrintMonoBlack is off because its option is not in the set, and htNoFocusRect works in
    // reverse: setting it makes ShowFocusRect false.
    Pane.SetHtOptions(THtmlPaneOptions(htPrintBackground) | htNoFocusRect);
    EXPECT_TRUE(Pane.SectionList()->PrintTableBackground);
    EXPECT_TRUE(Pane.SectionList()->PrintBackground);
    EXPECT_FALSE(Pane.SectionList()->PrintMonoBlack);
    EXPECT_FALSE(Pane.ShowFocusRect());
}

TEST_F(HtmlPaneProps, CacheCountReachesTheDocumentsCache)
{
    Pane->LoadFromString(QStringLiteral("<p>x</p>"));
    ASSERT_NE(Pane->SectionList()->ImageCache, nullptr);
    // The flag says that the viewer made the cache itself and has to free it.
    EXPECT_TRUE(Pane->ViewerState().testFlag(vsLocalImageCache));
    Pane->SetImageCacheCount(3);
    EXPECT_EQ(Pane->ImageCacheCount(), 3);

    // An outside cache is used and no longer the viewer's to free.
    ThtImageCache Outside;
    Pane->SetImageCache(&Outside);
    EXPECT_EQ(Pane->SectionList()->ImageCache, &Outside);
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsLocalImageCache));
    // Another load must go on using the outside cache and not put a local one in its place.
    Pane->LoadFromString(QStringLiteral("<p>y</p>"));
    EXPECT_EQ(Pane->SectionList()->ImageCache, &Outside);
    // Outside is a local variable while the pane belongs to the fixture and would outlive it. The
    // pane is destroyed here so that it goes while the cache still exists.
    Pane.reset();  // must not touch Outside's entries twice
}

TEST_F(HtmlPaneProps, DocumentEventsAreHandedToTheDocument)
{
    int Bitmaps = 0;
    // The viewer's handler is passed on to the document's own callback, so calling the document's
    // GetBitmap directly must reach it.
    Pane->SetOnBitmapRequest([&](QObject*, const QString&, QImage&, ThtColor&) { ++Bitmaps; });
    ASSERT_TRUE(bool(Pane->SectionList()->GetBitmap));
    QImage Img;
    ThtColor C = 0;
    Pane->SectionList()->GetBitmap(nullptr, QString(), Img, C);
    EXPECT_EQ(Bitmaps, 1);
    // Clearing the handler must empty the document's callback as well, so that testing the
    // callback still tells whether anyone listens.
    Pane->SetOnBitmapRequest(nullptr);
    EXPECT_FALSE(bool(Pane->SectionList()->GetBitmap));

    Pane->SetOnBitmapRequested([](QObject*, const QString&, QImage&, ThtColor&) {});
    EXPECT_TRUE(bool(Pane->SectionList()->GottenBitmap));
    Pane->SetOnImageRequested([](QObject*, const QString&, QIODevice*&) {});
    EXPECT_TRUE(bool(Pane->SectionList()->GottenImage));

    // The expand-name event lives only in the document.
    Pane->SetOnExpandName([](QObject*, const QString& Src, QString& Result) { Result = Src + QLatin1String("!"); });
    QString R;
    // The getter hands back the document's callback, and calling it with "a" runs the handler set
    // above.
    Pane->OnExpandName()(nullptr, QStringLiteral("a"), R);
    EXPECT_EQ(R, QStringLiteral("a!"));
    EXPECT_TRUE(bool(Pane->SectionList()->OnExpandName));
}

TEST_F(HtmlPaneProps, TextWriteReloadsOnceWithTheStrongestRequest)
{
    if (!HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QTemporaryDir Dir;
    const QString File = Dir.path() + QStringLiteral("/p.htm");
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("<p>from the file</p>");
    }
    // Text writes are carried out from the event loop. Running it here finishes this write before
    // the file is loaded, so that it cannot replace the file's page later.
    Pane->SetText(QStringLiteral("<p>stored</p>"));
    QApplication::processEvents();
    Pane->LoadFromFile(File);
    // Reading gives the page's own source, not the stored value.
    EXPECT_EQ(Pane->Text(), QStringLiteral("<p>from the file</p>"));

    int Parses = 0;
    Pane->SetOnParseBegin([&](QObject*, TBuffer*&) { ++Parses; });
    // The weaker request comes first and the new text second. Only the stronger one stays pending,
    // so the event loop parses once and not twice.
    Pane->Relayout();
    Pane->SetText(QStringLiteral("<p>new</p>"));
    EXPECT_EQ(Pane->PendingRetext(), ThtRetextMode::rtmNewText);
    QApplication::processEvents();
    EXPECT_EQ(Parses, 1);
    EXPECT_EQ(Pane->Text(), QStringLiteral("<p>new</p>"));
    // The pending request is reset once it has been carried out; otherwise later events could
    // reload the page again.
    EXPECT_EQ(Pane->PendingRetext(), ThtRetextMode::rtmNone);

    // The same text again requests nothing.
    Pane->SetText(QStringLiteral("<p>new</p>"));
    QApplication::processEvents();
    EXPECT_EQ(Parses, 1);
}

TEST_F(HtmlPaneProps, MediaQueriesMatchAScreenOfTheControlsSize)
{
    using F = ThtMediaFeature;
    using O = ThtMediaOperator;
    // The expected results below are worked out for exactly this size, so any other size stops the
    // test here.
    ASSERT_EQ(Pane->width(), 300);
    ASSERT_EQ(Pane->height(), 200);
    // Matches is the answer expected when the flag starts as false. Name only labels a failure.
    struct Case
    {
        const char* Name;
        ThtMediaType Type;
        bool Negated;
        ThtMediaExpressions Exprs;
        bool Matches;
    };
    // With a width of 300, "<=200px" fails and "<=600px" holds. The limits are not rounded:
    // cutting 300.5 to 300 would make ">=300.5px" true, and rounding 299.9 up would make
    // "<=299.9px" true. Grid with 2 fails although 0 <= 2, so that value is refused and not merely
    // compared. 300 by 200 is landscape, and the keyword may be in any case. All conditions must
    // hold: in "second fails" the width passes but the resolution does not.
    const Case Cases[] = {
        {"all", ThtMediaType::mtAll, false, {}, true},
        {"print", ThtMediaType::mtPrint, false, {}, false},
        {"not print", ThtMediaType::mtPrint, true, {}, true},
        {"not screen", ThtMediaType::mtScreen, true, {}, false},
        {"width<=600px", ThtMediaType::mtScreen, false, {Expr(F::mfWidth, O::moLe, "600px")}, true},
        {"width<=200px", ThtMediaType::mtScreen, false, {Expr(F::mfWidth, O::moLe, "200px")}, false},
        {"width>=50%", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moGe, "50%")}, true},
        {"height=200", ThtMediaType::mtAll, false, {Expr(F::mfHeight, O::moEq, "200px")}, true},
        {"negative length", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moLe, "-5px")}, false},
        {"color", ThtMediaType::mtAll, false, {Expr(F::mfColor, O::moIs)}, true},
        // A colour screen: no bits of a monochrome one.
        {"monochrome=0", ThtMediaType::mtAll, false, {Expr(F::mfMonochrome, O::moEq, "0")}, true},
        {"monochrome", ThtMediaType::mtAll, false, {Expr(F::mfMonochrome, O::moIs)}, false},
        {"monochrome>=1", ThtMediaType::mtAll, false, {Expr(F::mfMonochrome, O::moGe, "1")}, false},
        // Fractions of a pixel count.
        {"width>=300.5px", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moGe, "300.5px")}, false},
        {"width<=299.9px", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moLe, "299.9px")}, false},
        {"width>=299.9px", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moGe, "299.9px")}, true},
        {"color>=4", ThtMediaType::mtAll, false, {Expr(F::mfColor, O::moGe, "4")}, true},
        {"color bad", ThtMediaType::mtAll, false, {Expr(F::mfColor, O::moGe, "x")}, false},
        {"grid=2", ThtMediaType::mtAll, false, {Expr(F::mfGrid, O::moLe, "2")}, false},
        {"grid=0", ThtMediaType::mtAll, false, {Expr(F::mfGrid, O::moEq, "0")}, true},
        {"landscape", ThtMediaType::mtAll, false, {Expr(F::mfOrientation, O::moEq, "Landscape")}, true},
        {"portrait", ThtMediaType::mtAll, false, {Expr(F::mfOrientation, O::moEq, "portrait")}, false},
        {"aspect", ThtMediaType::mtAll, false, {Expr(F::mfAspectRatio, O::moEq, "1")}, false},
        {"second fails",
         ThtMediaType::mtAll,
         false,
         {Expr(F::mfWidth, O::moGe, "10px"), Expr(F::mfResolution, O::moIs)},
         false},
        {"unknown operator", ThtMediaType::mtAll, false, {Expr(F::mfWidth, O::moUnknown, "10px")}, false},
    };
    for (const Case& C : Cases) {
        ThtMediaQuery Q;
        Q.MediaType = C.Type;
        Q.Negated = C.Negated;
        Q.Expressions = C.Exprs;
        // The result flag is only ever raised by a match, so it has to start as false to show a
        // failing query.
        bool M = false;
        Pane->MatchMediaQuery(nullptr, Q, M);
        EXPECT_EQ(M, C.Matches) << C.Name;
        // A failing query never clears an earlier match.
        bool Kept = true;
        Pane->MatchMediaQuery(nullptr, Q, Kept);
        EXPECT_TRUE(Kept) << C.Name;
    }
}

TEST_F(HtmlPaneProps, MetaRefreshIsRecordedAndAnnouncedAfterTheLoad)
{
    // A delay of 0 is raised to 1. The names "refresh" and "url" are read in any case, and the
    // address may be left out. A delay that is negative or not a number records nothing, not even
    // the address, and other header names are ignored.
    struct
    {
        const char* HttpEq;
        const char* Content;
        int Delay;
        const char* Url;
    } const Cases[] = {
        {"refresh", "0; url=Next.htm", 1, "Next.htm"},
        {"REFRESH", "5;URL=http://x/y", 5, "http://x/y"},
        {"refresh", "3", 3, ""},
        {"refresh", "soon; url=a.htm", 0, ""},
        {"refresh", "-2; url=a.htm", 0, ""},
        {"expires", "0; url=a.htm", 0, ""},
    };
    QStringList Metas;
    Pane->SetOnMeta([&](QObject*, const QString& H, const QString&, const QString&) { Metas << H; });
    Pane->SetOnMetaRefresh([](QObject*, int, const QString&) {});
    // Each case gets its own viewer, so a delay recorded by one cannot pass for the result of the
    // next.
    for (const auto& C : Cases) {
        THtmlPane P;
        // The handler does nothing but must be set, because a refresh is recorded only when
        // someone listens for it.
        P.SetOnMetaRefresh([](QObject*, int, const QString&) {});
        P.HandleMeta(nullptr, QString::fromLatin1(C.HttpEq), QString(), QString::fromLatin1(C.Content));
        EXPECT_EQ(P.RefreshDelay(), C.Delay) << C.Content;
        EXPECT_EQ(P.RefreshURL(), QString::fromLatin1(C.Url)) << C.Content;
    }
    // Without a refresh handler nothing is recorded.
    THtmlPane Quiet;
    Quiet.HandleMeta(nullptr, QStringLiteral("refresh"), QString(), QStringLiteral("2; url=a"));
    EXPECT_EQ(Quiet.RefreshDelay(), 0);

    // A plain return and not a skip, as the checks above have already run without the parser.
    if (!HasParser())
        return;
    // Starts at -1, which differs from the expected 1, so a handler that was not called would
    // show.
    int Delay = -1;
    QString Url;
    Pane->SetOnMetaRefresh([&](QObject*, int D, const QString& U) {
        Delay = D;
        Url = U;
    });
    Pane->LoadFromString(QStringLiteral(
        "<html><head><meta http-equiv=\"Refresh\" content=\"0; url=next.htm\"></head><body><p>x</p></body></html>"));
    // No event loop runs in between, so the announcement is made before LoadFromString returns. As
    // above, the delay of 0 arrives as 1.
    EXPECT_EQ(Delay, 1);
    EXPECT_EQ(Url, QStringLiteral("next.htm"));
    // The general meta event is raised for the same tag too, with the name spelled as in the page.
    EXPECT_TRUE(Metas.contains(QStringLiteral("Refresh")));
}

TEST_F(HtmlPaneProps, MediaRulesOfAPageFollowTheViewer)
{
    if (!HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    // The three rules set the same property, and a later one wins if it applies. The pane is a
    // screen wider than 100 pixels, so only the green rule may count; a wrong match would turn the
    // page blue or red.
    const QString Page = QStringLiteral(
        "<html><head><style>body { background: #00ff00 }"
        "@media print { body { background: #0000ff } }"
        "@media screen and (max-width: 100px) { body { background: #ff0000 } }</style></head>"
        "<body><p>x</p></body></html>");
    Pane->LoadFromString(Page);
    const QImage Img = Pane->PaintPanel()->grab().toImage();
    // Sampled near the lower right corner, away from the text.
    EXPECT_EQ(QColor(Img.pixel(Img.width() - 5, Img.height() - 5)), QColor(0, 255, 0));
}

TEST_F(HtmlPaneProps, FormSubmissionWaitsForTheEventLoop)
{
    // Without a handler nothing is kept or posted.
    Pane->FormSubmitCallback(nullptr, QStringLiteral("a"), QString(), QString(), QStringLiteral("get"),
                             QStringList{QStringLiteral("k=v")});
    QApplication::processEvents();

    QStringList Seen;
    Pane->SetOnFormSubmit([&](QObject* Sender, const QString& Action, const QString& Target, const QString& EncType,
                              const QString& Method, const QStringList& Results) {
        EXPECT_EQ(Sender, Pane.get());
        // Joins all the arguments into one line so that a single comparison checks their values
        // and their order.
        Seen << Action + u'|' + Target + u'|' + EncType + u'|' + Method + u'|' + Results.join(u',');
    });
    Pane->FormSubmitCallback(nullptr, QStringLiteral("one"), QStringLiteral("_top"), QStringLiteral("enc"),
                             QStringLiteral("post"), QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")});
    // Submitted before the loop has run, so two submissions wait at once. Both must arrive, in the
    // order they were made, and the second must not replace the first.
    Pane->FormSubmitCallback(nullptr, QStringLiteral("two"), QString(), QString(), QStringLiteral("get"),
                             QStringList{});
    EXPECT_TRUE(Seen.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(Seen, (QStringList{QStringLiteral("one|_top|enc|post|a=1,b=2"), QStringLiteral("two|||get|")}));

    // A handler removed before the loop runs raises nothing.
    Pane->FormSubmitCallback(nullptr, QStringLiteral("three"), QString(), QString(), QString(), QStringList{});
    Pane->SetOnFormSubmit(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Seen.size(), 2);
}

TEST_F(HtmlPaneProps, FocusedControlIsScrolledIntoView)
{
    if (!HasParser())
        GTEST_SKIP() << "the parser's document builders are not linked in";
    QString Lines;
    for (int I = 0; I < 100; ++I)
        Lines += QStringLiteral("<p>line %1</p>").arg(I);
    Pane->LoadFromString(Lines);
    const int H = Pane->PaintPanel()->height();
    // The document must be well over four views high, or the scroll positions expected below could
    // be cut off at its end.
    ASSERT_GT(Pane->MaxVertical(), 4 * H);
    // In view: nothing moves.
    Pane->FormControlEnter(H / 2);
    EXPECT_EQ(Pane->VScrollBarPosition(), 0);
    // Below the view: centred.
    Pane->FormControlEnter(3 * H);
    // With H = 200 the control at 600 gives 600 - 100 = 500, so the view runs from 500 to 700 with
    // the control in its middle.
    EXPECT_EQ(Pane->VScrollBarPosition(), 3 * H - H / 2);
    // Above the view: centred too.
    Pane->FormControlEnter(H);
    EXPECT_EQ(Pane->VScrollBarPosition(), H - H / 2);
}

TEST_F(HtmlPaneProps, InlineFrameChildIsACopyOrTheApplicationsControl)
{
    // A value other than the default 12, so the child can only have it by copying it from the
    // pane.
    Pane->SetDefFontSize(17);
    TViewerBase* Child = Pane->CreateIFrameControl();
    ASSERT_NE(Child, nullptr);
    EXPECT_NE(dynamic_cast<THtmlPane*>(Child), nullptr);
    // As a child widget of the paint panel it is deleted by Qt together with the panel, so the
    // test does not free it.
    EXPECT_EQ(Child->parentWidget(), Pane->PaintPanel());
    EXPECT_EQ(Child->DefFontSize(), 17);
    // The new control starts far to the left of the panel, out of sight.
    EXPECT_EQ(Child->x(), -4000);

    THtmlPane* Made = nullptr;
    // The handler only creates the control, with the owner it is given. It must be returned as it
    // is and not wrapped or copied.
    Pane->SetOnCreateIFrameControl([&](QObject* Sender, QWidget* Owner) -> TViewerBase* {
        EXPECT_EQ(Sender, Pane.get());
        Made = new THtmlPane(Owner);
        return Made;
    });
    EXPECT_EQ(Pane->CreateIFrameControl(), Made);
    // The handler does not position the control, so it is the pane that moves it out of sight,
    // just like its own child.
    EXPECT_EQ(Made->x(), -4000);
}
