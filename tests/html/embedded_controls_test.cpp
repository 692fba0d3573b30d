// Panels, inline frames, progress bars and meters in parsed pages: the widgets
// they make, their sizes in the flow, OBJECT elements and painting into copies.
#include "html/layout/embedded_controls.h"
#include "html/layout/html_document.h"
#include "html/viewer/embedded_widgets.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/meter_panel.h"
#include "html/viewer/paint_panel.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads small pages into a viewer and inspects the controls they produce, both as widgets under
// the paint panel and as objects in the document's panel list. Show runs load, layout and one
// paint in that order, because the paint is what moves the widgets to their places. Host callbacks
// are installed before Show, since panels are created and OBJECT elements offered while the page
// loads. The last test paints a copy of the document, where controls appear as drawn boxes or as
// the host's picture and the widgets on screen stay as they are.
QString AllText(ThtDocument* D)
{
    D->SelB = 0;
    D->SelE = 100000;
    std::vector<char16_t> B(8192);
    const int32_t N = D->GetSelTextBuf(B.data(), int32_t(B.size()));
    // The count is clamped to 0 to 8191, so neither a negative result nor one larger than the
    // buffer makes fromUtf16 read outside it.
    return QString::fromUtf16(B.data(), std::max(0, std::min<int32_t>(N, int32_t(B.size()) - 1)));
}

class EmbeddedControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!THtmlPane::HasParser())
            GTEST_SKIP() << "the parser's document builders are not linked in";
        // Each test gets its own pane, so callbacks set by one test do not reach the next. The
        // pane is never shown, and painting goes through render into an image.
        Pane = std::make_unique<THtmlPane>();
        Pane->resize(600, 400);
    }

    // Loads Html, lays it out and paints it once so the controls are placed.
    void Show(const QString& Html)
    {
        Pane->LoadFromString(Html);
        Pane->LayoutDocument();
        QImage Screen(Pane->PaintPanel()->size(), QImage::Format_RGB32);
        Pane->PaintPanel()->render(&Screen);
    }

    template <class W>
    QList<W*> Widgets() const
    {
        // Only direct children count: an inline frame is itself a THtmlPane with a paint panel of
        // its own, and a recursive search would mix its controls with those of the page. The tests
        // index the result in document order.
        return Pane->PaintPanel()->findChildren<W*>(QString(), Qt::FindDirectChildrenOnly);
    }

    QList<QProgressBar*> Bars() const
    {
        QList<QProgressBar*> Result;
        // The cast leaves out meters, which the search would also return where they derive from
        // QProgressBar.
        for (QProgressBar* B : Widgets<QProgressBar>())
            if (!qobject_cast<ThvMeter*>(B))
                Result << B;
        return Result;
    }

    std::unique_ptr<THtmlPane> Pane;
};

TEST_F(EmbeddedControls, DefaultAndSpecifiedSizes)
{
    Show(QStringLiteral("<p>a <panel> b <progress value=40></progress> c <meter value=3 max=10></meter>"
                        " d <progress width=150 height=12></progress> e <panel width=50 height=40></panel>"));
    const QList<ThvPanel*> Panels = Widgets<ThvPanel>();
    ASSERT_EQ(Panels.size(), 2);
    EXPECT_EQ(Panels[0]->size(), QSize(30, 20));
    EXPECT_EQ(Panels[1]->size(), QSize(50, 40));
    const QList<QProgressBar*> B = Bars();
    ASSERT_EQ(B.size(), 2);
    EXPECT_EQ(B[0]->size(), QSize(100, 20));
    EXPECT_EQ(B[1]->size(), QSize(150, 12));
    const QList<ThvMeter*> Meters = Widgets<ThvMeter>();
    ASSERT_EQ(Meters.size(), 1);
    EXPECT_EQ(Meters[0]->size(), QSize(100, 20));
    // Placed into the page by the paint, left to right on one line.
    EXPECT_GT(Panels[0]->x(), 0);
    // 30 is the first panel's width and 100, below, the bar's, so these checks prove that the
    // controls do not overlap, not just that they are in order.
    EXPECT_GT(B[0]->x(), Panels[0]->x() + 30);
    EXPECT_GT(Meters[0]->x(), B[0]->x() + 100);
    EXPECT_GE(Panels[0]->y(), 0);
    // isHidden tells whether the widget itself was hidden; isVisible would be false here in any
    // case, because the pane is not shown.
    EXPECT_FALSE(Panels[0]->isHidden());
    EXPECT_FALSE(B[0]->isHidden());
}

TEST_F(EmbeddedControls, BarAndMeterValues)
{
    Show(QStringLiteral("<progress value=40 max=80></progress><progress></progress><progress value=x max=y>"
                        "</progress><meter min=2 max=20 low=5 high=15 optimum=10 value=12></meter>"
                        "<meter value=abc></meter>"));
    const QList<QProgressBar*> B = Bars();
    ASSERT_EQ(B.size(), 3);
    EXPECT_EQ(B[0]->maximum(), 80);
    EXPECT_EQ(B[0]->value(), 40);
    // Without VALUE the bar is indeterminate.
    EXPECT_EQ(B[1]->minimum(), 0);
    EXPECT_EQ(B[1]->maximum(), 0);
    // Values that are not numbers take their defaults.
    EXPECT_EQ(B[2]->maximum(), 100);
    // A VALUE that is present but unreadable counts as 0 of 100, a normal empty bar. Only a
    // missing VALUE gives the range 0 to 0, which Qt displays as busy.
    EXPECT_EQ(B[2]->value(), 0);
    const QList<ThvMeter*> M = Widgets<ThvMeter>();
    ASSERT_EQ(M.size(), 2);
    EXPECT_EQ(M[0]->Min(), 2);
    EXPECT_EQ(M[0]->Max(), 20);
    EXPECT_EQ(M[0]->Position(), 12);
    EXPECT_EQ(M[1]->Max(), 100);
    EXPECT_EQ(M[1]->Position(), 0);
}

TEST_F(EmbeddedControls, PanelAttributesAndHostCallbacks)
{
    QStringList Created;
    Pane->SetOnPanelCreate([&](QObject*, const QString& Name, const QString& Type, const QString& Src, ThvPanel* P) {
        Created << Name + u'|' + Type + u'|' + Src;
        ASSERT_NE(P, nullptr);
        P->resize(70, 33);  // the host's size becomes the natural size
    });
    int Destroyed = 0;
    Pane->SetOnPanelDestroy([&](QObject*, ThvPanel*) { ++Destroyed; });
    Show(QStringLiteral("<panel name=first type=t src=s.dat border=25 alt='Hello'> <panel name='1bad' border=0>"
                        " <panel name=first>"));
    // The host hears the names as written, even the invalid and the repeated one; only the
    // widget's object name is withheld.
    EXPECT_EQ(Created, (QStringList{QStringLiteral("first|t|s.dat"), QStringLiteral("1bad||"),
                                    QStringLiteral("first||")}));
    const std::vector<TPanelObj*>& L = PanelList(Pane->SectionList());
    ASSERT_EQ(L.size(), 3u);
    // BORDER is limited to 10, so 25 becomes 10, while 0 sets NoBorder.
    EXPECT_EQ(L[0]->BorderWidth, 10);
    EXPECT_FALSE(L[0]->NoBorder);
    EXPECT_EQ(L[0]->Title, QStringLiteral("Hello"));
    EXPECT_TRUE(L[1]->NoBorder);
    EXPECT_EQ(L[0]->SetWidth, 70);
    EXPECT_EQ(L[0]->SetHeight, 33);
    // Invalid and duplicate names leave the widget unnamed.
    EXPECT_EQ(L[0]->Panel()->objectName(), QStringLiteral("first"));
    EXPECT_TRUE(L[1]->Panel()->objectName().isEmpty());
    EXPECT_TRUE(L[2]->Panel()->objectName().isEmpty());
    Pane->Clear();
    // The destroy callback runs once for each of the three panels, including the two without an
    // object name.
    EXPECT_EQ(Destroyed, 3);
    EXPECT_TRUE(PanelList(Pane->SectionList()).empty());
    EXPECT_TRUE(Widgets<ThvPanel>().isEmpty());
}

TEST_F(EmbeddedControls, ObjectElements)
{
    struct Case
    {
        bool Want;
        QString Html;
        QStringList Params;
        bool TextShown;
    };
    // The handler's answer decides the outcome. Refused, the element leaves no panel and its
    // fallback text is shown; accepted, it keeps one panel and drops the fallback, while text
    // after the closing tag still appears. Parameters arrive as name=value, or as the bare name
    // when there is no value, and one without a name is dropped, so four PARAM tags give three
    // entries.
    const Case Cases[] = {
        {false, QStringLiteral("<object data=x.swf><param name=a value=1><param name=b> <param value=novalue>"
                               "<param name=c value=3>fallback</object>"),
         {QStringLiteral("a=1"), QStringLiteral("b"), QStringLiteral("c=3")}, true},
        {true, QStringLiteral("<object data=x.swf><param name=a value=1>fallback</object>after"),
         {QStringLiteral("a=1")}, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Html.toStdString());
        QStringList Attrs, Params;
        // Want comes in as false, so a handler that does nothing refuses the element. The panel
        // already exists at this point and has to disappear again after a refusal.
        Pane->SetOnObjectTag([&](QObject*, ThvPanel* P, const QStringList& A, const QStringList& Pr, bool& Want) {
            EXPECT_NE(P, nullptr);
            EXPECT_FALSE(Want);
            Attrs = A;
            Params = Pr;
            Want = C.Want;
        });
        Show(C.Html);
        EXPECT_EQ(Params, C.Params);
        EXPECT_TRUE(Attrs.contains(QStringLiteral("data=x.swf"), Qt::CaseInsensitive)) << Attrs.join(u',').toStdString();
        EXPECT_EQ(PanelList(Pane->SectionList()).size(), C.Want ? 1u : 0u);
        EXPECT_EQ(Widgets<ThvPanel>().size(), C.Want ? 1 : 0);
        const QString Text = AllText(Pane->SectionList());
        EXPECT_EQ(Text.contains(QStringLiteral("fallback")), C.TextShown) << Text.toStdString();
        if (C.Want) {
            EXPECT_TRUE(Text.contains(QStringLiteral("after")));
        }
    }
}

TEST_F(EmbeddedControls, ObjectWithoutHandlerIgnoresParams)
{
    Show(QStringLiteral("<object><param name=a value=1>fallback</object>"));
    EXPECT_TRUE(PanelList(Pane->SectionList()).empty());
    EXPECT_TRUE(AllText(Pane->SectionList()).contains(QStringLiteral("fallback")));
}

TEST_F(EmbeddedControls, InlineFrameLoadsItsDocument)
{
    QTemporaryDir Dir;
    QFile F(Dir.filePath(QStringLiteral("inner.htm")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("<body bgcolor=#00ff00><p>inner</body>");
    // Closing writes the buffered text to disk before the frame reads the file.
    F.close();
    Show(QStringLiteral("<p>x <iframe src='%1' width=120 height=60 scrolling=no marginwidth=3></iframe> y")
             .arg(F.fileName()));
    const QList<THtmlPane*> Frames = Widgets<THtmlPane>();
    ASSERT_EQ(Frames.size(), 1);
    EXPECT_EQ(Frames[0]->size(), QSize(120, 60));
    EXPECT_TRUE(AllText(Frames[0]->SectionList()).contains(QStringLiteral("inner")));
    // The frame's window stays out of view; the page paints its document.
    EXPECT_LT(Frames[0]->x(), -1000);
    QImage Screen(Pane->PaintPanel()->size(), QImage::Format_RGB32);
    Pane->PaintPanel()->render(&Screen);
    int Green = 0;
    for (int Y = 0; Y < Screen.height(); ++Y)
        for (int X = 0; X < Screen.width(); ++X)
            Green += Screen.pixel(X, Y) == qRgb(0, 255, 0);
    // The frame covers 120 * 60 = 7200 pixels, so 1000 green ones leave ample room for its text
    // and still prove that the inner background was painted.
    EXPECT_GT(Green, 1000);
    // A missing source leaves an empty frame and the page goes on.
    EXPECT_NO_THROW(Show(QStringLiteral("<iframe src='%1'></iframe>after").arg(Dir.filePath(QStringLiteral("none.htm")))));
    EXPECT_TRUE(AllText(Pane->SectionList()).contains(QStringLiteral("after")));
}

TEST_F(EmbeddedControls, CopyPaintsPlaceholdersAndPanelPictures)
{
    bool Printed = false;
    Pane->SetOnPanelPrint([&](QObject*, ThvPanel* P, QImage& Bitmap) {
        Printed = true;
        EXPECT_EQ(P->size(), Bitmap.size());
        Bitmap.fill(Qt::red);
    });
    Show(QStringLiteral("<p><progress value=5></progress> <panel width=40 height=30 alt='no picture'>"));
    const QRect BarAt = Bars().value(0)->geometry();
    const QRect PanelAt = Widgets<ThvPanel>().value(0)->geometry();
    ASSERT_EQ(PanelAt.size(), QSize(40, 30));

    // Paints a separate copy of the document into an image, as for printing. The copy is laid out
    // at the paint panel's width so that lines break as on screen; only then do BarAt and PanelAt,
    // taken from the widgets, point at the same controls in the picture. DoLogic has to precede
    // Draw, which needs the finished layout.
    auto PaintCopy = [&] {
        ThtDocument Copy(*Pane->SectionList());
        QImage Img(600, 400, QImage::Format_RGB32);
        Img.fill(Qt::white);
        QPainter Canvas(&Img);
        int32_t ScrollWidth = 0, Curs = 0;
        Copy.DoLogic(&Canvas, 0, Pane->PaintPanel()->width(), Pane->PaintPanel()->height(), 0, ScrollWidth, Curs);
        Copy.Draw(&Canvas, QRect(0, 0, 600, 400), Pane->PaintPanel()->width(), 0, 0, 0, 0);
        Canvas.end();
        return Img;
    };
    const int BarControls = Bars().size();
    QImage Img = PaintCopy();
    EXPECT_EQ(Bars().size(), BarControls);  // the copy's controls do not join the screen
    // The bar prints as a framed box in the text colour.
    EXPECT_EQ(QColor(Img.pixel(BarAt.left(), BarAt.center().y())), QColor(Qt::black));
    // The left edge is the frame and the centre its empty inside: the box does not show the bar's
    // value.
    EXPECT_EQ(QColor(Img.pixel(BarAt.center())), QColor(Qt::white));
    // The panel prints as the host's picture, at the panel's size.
    EXPECT_TRUE(Printed);
    EXPECT_EQ(QColor(Img.pixel(PanelAt.center())), QColor(Qt::red));
    // The picture was made at the panel's size, and the widget on screen keeps that size
    // afterwards.
    EXPECT_EQ(Widgets<ThvPanel>().value(0)->size(), QSize(40, 30));

    // Without the callback: the box, white inside, with its text.
    Pane->SetOnPanelPrint(nullptr);
    Img = PaintCopy();
    EXPECT_EQ(QColor(Img.pixel(PanelAt.left(), PanelAt.center().y())), QColor(Qt::black));
    EXPECT_NE(QColor(Img.pixel(PanelAt.center())), QColor(Qt::red));
}

} // namespace
