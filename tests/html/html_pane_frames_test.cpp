// Inline frames in the viewer control: the child viewer draws its document
// into the page, from its own scroll position; a copy shows its own child.
#include "html/layout/html_document.h"
#include "html/style/ht_globals.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html_pane_fixture.h"

#include <QImage>
#include <vector>

namespace {

class HtmlPaneFrames : public THtmlPaneFixture
{
protected:
    HtmlPaneFrames() : THtmlPaneFixture(QSize(600, 400)) {}

    static int Count(const QImage& Image, QRgb Color)
    {
        int N = 0;
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                N += Image.pixel(X, Y) == Color;
        return N;
    }

    QImage Screen() const
    {
        QImage Image(Pane->PaintPanel()->size(), QImage::Format_RGB32);
        Pane->PaintPanel()->render(&Image);
        return Image;
    }

    THtmlPane* Child() const
    {
        return Pane->PaintPanel()->findChild<THtmlPane*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

} // namespace

TEST_F(HtmlPaneFrames, ChildDocumentIsDrawnFromItsScrollPosition)
{
    // Red at the top of the child's page, green further down.
    const QString Inner = WriteFile("<body style=\"margin:0\" bgcolor=#ff0000><div style=\"height:400px\"></div>"
                                    "<div style=\"height:400px;background:#00ff00\"></div></body>",
                                    QStringLiteral("inner.htm"));
    Pane->LoadFromString(
        QStringLiteral("<body style=\"margin:0\"><iframe src=\"%1\" width=120 height=60 frameborder=0></iframe>")
            .arg(Inner));
    ASSERT_NE(Child(), nullptr);
    const int Area = 120 * 60;

    QImage Image = Screen();
    EXPECT_GT(Count(Image, qRgb(255, 0, 0)), Area * 9 / 10);
    EXPECT_EQ(Count(Image, qRgb(0, 255, 0)), 0);

    // The picture is the child's own drawing: scrolled, and without the
    // scroll bar its window would show.
    Child()->SetVScrollBarPosition(500);
    Image = Screen();
    EXPECT_EQ(Count(Image, qRgb(255, 0, 0)), 0);
    EXPECT_EQ(Count(Image, qRgb(0, 255, 0)), Area);
    EXPECT_LT(Child()->x(), -1000);

    // A copy (a rendering of the page) has a child that loaded nothing.
    std::unique_ptr<QImage> Copy = Pane->MakeBitmap(0, 600, 600, 400);
    ASSERT_TRUE(Copy);
    EXPECT_EQ(Count(*Copy, qRgb(0, 255, 0)), 0);
    EXPECT_EQ(Count(*Copy, qRgb(255, 0, 0)), 0);
}

TEST_F(HtmlPaneFrames, FrameThatShowsItsOwnPageStopsNesting)
{
    const QString Path = Dir.filePath(QStringLiteral("self.htm"));
    WriteFile(QStringLiteral("<p>self <iframe src=\"%1\"></iframe>").arg(Path).toUtf8(), QStringLiteral("self.htm"));
    Pane->LoadFromFile(Path);
    // Eight frame viewers deep; the last one loads nothing.
    std::vector<THtmlPane*> Frames;
    for (THtmlPane* P = Child(); P; P = P->PaintPanel()->findChild<THtmlPane*>(QString(), Qt::FindDirectChildrenOnly))
        Frames.push_back(P);
    ASSERT_EQ(Frames.size(), 8u);
    EXPECT_GT(Frames[6]->SectionList()->Count(), 0);
    EXPECT_EQ(Frames[7]->SectionList()->Count(), 0);
    EXPECT_FALSE(Screen().isNull());  // painting the nest ends too
}
