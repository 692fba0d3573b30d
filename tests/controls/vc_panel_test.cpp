/*
 * Checks a custom panel from the outside: the rectangle its borders leave, the pixels it paints,
 * and how it reacts to children, alignment, a frame controller and docking. Tests of painted
 * pixels first fix the look with SetStyleServicesEnabled, then set properties, render through Grab
 * or into an image, and compare single pixels with exact colours. For that reason flat colours are
 * mostly tested with an adjustment of 0. Children and dependent objects are stack objects declared
 * after their parent, so they are destroyed first and the parent never deletes them.
 */
#include "controls/control_props.h"
#include "controls/vc_custom_panel.h"
#include "vc_test_support.h"

#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Vc;
using VcTest::Rgb;

namespace {

// Renders the widget without needing it on screen. The conversion to RGB32 makes each pixel
// opaque, so pixel() can be compared directly with qRgb and Rgb values.
QImage Grab(QWidget& aWidget)
{
    return aWidget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

using VcPanel = VcTest::DistinctPalette;

// Each row gives the client rectangle left of a 40 x 30 panel. Right and bottom are exclusive, so
// an inset of 1 on all sides reads {1, 1, 39, 29}.
TEST_F(VcPanel, BorderAdjustmentPerStyleAndSide)
{
    struct Case
    {
        TFrameStyleEx outer, inner;
        int borderWidth, bevelWidth;
        TSides sides;
        TRect client; // of a 40 x 30 panel
    };
    // The inset of a side is the outer frame plus the inner frame plus the border width. Groove
    // and bump at bevel 1 take 2 pixels each, giving 4. Raised and lowered with a border width of
    // 2 on the top side give 2 + 2 + 2 = 6 there, but only the border width of 2 on the other
    // three sides.
    const Case cases[] = {
        {fsFlat, fsNone, 0, 1, sdAllSides, {1, 1, 39, 29}},
        {fsFlat, fsNone, 0, 1, sdTop, {0, 1, 40, 30}},
        {fsNone, fsNone, 0, 1, sdAllSides, {0, 0, 40, 30}},
        {fsStatus, fsNone, 0, 3, sdAllSides, {3, 3, 37, 27}},
        {fsPopup, fsFlat, 0, 2, sdLeft | sdRight, {3, 0, 37, 30}},
        {fsGroove, fsBump, 0, 1, sdAllSides, {4, 4, 36, 26}},
        {fsFlatRounded, fsNone, 0, 1, sdBottom, {0, 0, 40, 28}},
        // The border width is given up on every side, whatever the sides.
        {fsRaised, fsLowered, 2, 1, sdTop, {2, 6, 38, 28}},
        {fsButtonUp, fsFlatBold, 1, 1, sdAllSides, {5, 5, 35, 25}},
    };
    for (const Case& c : cases) {
        // A new panel for each row keeps settings of the previous row from leaking into the next.
        TVcCustomPanel panel;
        panel.resize(40, 30);
        panel.SetBorderOuter(c.outer);
        panel.SetBorderInner(c.inner);
        panel.SetBorderWidth(c.borderWidth);
        panel.SetBevelWidth(c.bevelWidth);
        panel.SetBorderSides(c.sides);
        EXPECT_EQ(panel.ClientRect(), c.client) << int(c.outer) << " " << int(c.inner);
        // With false, AdjustBorderRect takes off the frames but not the border width. For the
        // raised and lowered row that leaves {0, 4, 40, 30}, which is the client rectangle grown
        // by 2 on each side.
        TRect without = panel.ControlRect();
        panel.AdjustBorderRect(without, false);
        EXPECT_EQ(without, c.client.Inflated(c.borderWidth, c.borderWidth));
        // Child controls fill what the border leaves.
        QWidget child(&panel);
        SetControlAlign(&child, alClient);
        panel.AlignControls();
        EXPECT_EQ(TRect::FromQRect(child.geometry()), c.client);
    }
}

TEST_F(VcPanel, FlatBorderOnTopOnlyTakesOnePixel)
{
    SetStyleServicesEnabled(false);
    TVcCustomPanel panel;
    // The panel is 20 pixels wide, so x = 0 and x = 19 prove that the line runs from edge to edge.
    panel.resize(20, 10);
    panel.SetBorderOuter(fsFlat);
    panel.SetBorderSides(sdTop);
    panel.SetFlatColor(RGB(100, 50, 0));
    panel.SetFlatColorAdjustment(0);
    panel.SetColor(RGB(0, 120, 0));
    const QImage image = Grab(panel);
    for (int x : {0, 10, 19})
        EXPECT_EQ(image.pixel(x, 0), Rgb(RGB(100, 50, 0))) << x;
    // These points touch the left, right and bottom edges. They must show the fill, because a side
    // that is not selected gets neither a line nor an inset.
    for (const QPoint p : {QPoint(0, 1), QPoint(19, 5), QPoint(10, 9), QPoint(0, 9)})
        EXPECT_EQ(image.pixel(p), Rgb(RGB(0, 120, 0))) << p.x() << "," << p.y();
    // The adjustment shifts the luminance of the flat colour.
    panel.SetFlatColorAdjustment(40);
    EXPECT_EQ(Grab(panel).pixel(5, 0), Rgb(LightenColor(RGB(100, 50, 0), 40)));
    // An adjustment out of range is refused before anything is stored, so the 40 set above is
    // still in place afterwards.
    EXPECT_THROW(panel.SetFlatColorAdjustment(300), EVeskError);
    EXPECT_EQ(panel.FlatColorAdjustment(), 40);

    // Under the visual style the style fills the client area, unless the
    // panel keeps its client out of the style.
    SetStyleServicesEnabled(true);
    EXPECT_EQ(Grab(panel).pixel(10, 5), qRgb(210, 215, 220));
    // These elements leave out the client area, so the panel goes back to filling it with its own
    // Color while the style stays enabled.
    panel.SetStyleElements(seFont | seBorder);
    EXPECT_EQ(Grab(panel).pixel(10, 5), Rgb(RGB(0, 120, 0)));
}

TEST_F(VcPanel, RoundedLookGradientAndGrid)
{
    SetStyleServicesEnabled(false);
    // The parent gets a colour used nowhere else here, so a pixel of 7, 7, 7 can only have come
    // from it.
    TVcCustomPanel parent;
    parent.SetColor(RGB(7, 7, 7));
    TVcCustomPanel panel(&parent);
    panel.resize(24, 16);
    panel.SetBorderOuter(fsFlatRounded);
    panel.SetFlatColor(clBlue);
    panel.SetFlatColorAdjustment(0);
    panel.SetColor(RGB(0, 120, 0));
    // The outline is cut at the corner: (0, 0) is outside, (1, 1) is the diagonal step, and the
    // straight top line starts at (2, 0).
    QImage image = Grab(panel);
    EXPECT_EQ(image.pixel(0, 0), Rgb(RGB(7, 7, 7))); // the cut corner shows the parent's colour
    EXPECT_EQ(image.pixel(1, 1), Rgb(clBlue));
    EXPECT_EQ(image.pixel(2, 0), Rgb(clBlue));
    EXPECT_EQ(image.pixel(2, 1), Rgb(RGB(0, 120, 0))); // the fill reaches under the outline
    EXPECT_EQ(image.pixel(12, 8), Rgb(RGB(0, 120, 0)));

    // Without a border the gradient covers the full height, so the first row must hold the start
    // colour exactly and row 15, the last of 16, the stop colour.
    panel.SetBorderOuter(fsNone);
    panel.SetVisualStyle(vsGradient);
    panel.SetGradientColorStyle(gcsCustom);
    panel.SetGradientColorStart(RGB(255, 0, 0));
    panel.SetGradientColorStop(RGB(0, 0, 255));
    image = Grab(panel);
    EXPECT_EQ(image.pixel(3, 0), Rgb(RGB(255, 0, 0)));
    EXPECT_EQ(image.pixel(3, 15), Rgb(RGB(0, 0, 255)));

    // Dots at Left + i * size - 1; a size of 0 draws none in that direction.
    panel.SetVisualStyle(vsClassic);
    panel.SetShowGrid(true);
    panel.SetGridColor(RGB(255, 255, 0));
    // With 24 x 16 pixels the dots fall on columns 4, 9, 14 and 19 and on rows 3, 7, 11 and 15.
    panel.SetGridXSize(5);
    panel.SetGridYSize(4);
    image = Grab(panel);
    const QRgb dot = Rgb(RGB(255, 255, 0));
    int dots = 0;
    // Each dot found must lie on the raster, and the count afterwards must be 16. Together the two
    // checks rule out both stray and absent dots.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            if (image.pixel(x, y) == dot) {
                ++dots;
                EXPECT_EQ((x + 1) % 5, 0) << x;
                EXPECT_EQ((y + 1) % 4, 0) << y;
            }
    EXPECT_EQ(dots, 4 * 4); // 24 div 5 columns, 16 div 4 rows
    // A dot needs a column and a row, so a size of 0 in one direction alone removes all of them.
    panel.SetGridXSize(0);
    image = Grab(panel);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_NE(image.pixel(x, y), dot);
    // Solid lines use the same offsets: column 5 for a size of 6, and row 3 for the Y size of 4
    // still set. Pixel (4, 9) lies on neither line.
    panel.SetGridXSize(6);
    panel.SetGridStyle(gsSolidLines);
    image = Grab(panel);
    EXPECT_EQ(image.pixel(5, 0), dot);
    EXPECT_EQ(image.pixel(5, 9), dot);
    EXPECT_EQ(image.pixel(0, 3), dot);
    EXPECT_NE(image.pixel(4, 9), dot);
}

// The panel records the enabled state of its children when it is disabled and puts it back when it
// is enabled. The label b was disabled beforehand and must stay so through both rounds.
TEST_F(VcPanel, DisableAndEnableRestoreEachChild)
{
    TVcCustomPanel panel;
    QLabel a(&panel), b(&panel), c(&panel);
    b.setEnabled(false);
    panel.setEnabled(false);
    EXPECT_FALSE(a.isEnabled());
    EXPECT_FALSE(c.isEnabled());
    panel.setEnabled(true);
    EXPECT_TRUE(a.isEnabled());
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(c.isEnabled());
    // A child added while disabled is not recorded: enabling enables it.
    panel.setEnabled(false);
    QLabel late(&panel);
    // Plain Qt would keep a child disabled after an explicit setEnabled(false). Here the panel
    // enables it, since there is no record that says otherwise.
    late.setEnabled(false);
    panel.setEnabled(true);
    EXPECT_TRUE(late.isEnabled());
    EXPECT_FALSE(b.isEnabled());
}

TEST_F(VcPanel, AlignedPanelKeepsItsFarEdge)
{
    QWidget host;
    TVcCustomPanel bottom(&host), right(&host), plain(&host);
    for (TVcCustomPanel* p : {&bottom, &right, &plain})
        p->setGeometry(10, 50, 100, 30);
    SetControlAlign(&bottom, alBottom);
    SetControlAlign(&right, alRight);
    // The lower edge lies at 50 + 30 = 80. Growing to a height of 45 therefore moves the top up to
    // 80 - 45 = 35.
    bottom.SetBounds(10, 50, 100, 45);
    EXPECT_EQ(bottom.geometry(), QRect(10, 35, 100, 45));
    // The right edge stays at 10 + 100 = 110, so a width of 130 puts the left at -20. The
    // unaligned panel below keeps its left and top instead.
    right.SetBounds(10, 50, 130, 30);
    EXPECT_EQ(right.geometry(), QRect(-20, 50, 130, 30));
    plain.SetBounds(10, 50, 130, 45);
    EXPECT_EQ(plain.geometry(), QRect(10, 50, 130, 45));
}

TEST_F(VcPanel, FrameControllerCoupling)
{
    TVcFrameController controller;
    controller.SetFrameStyle(fsGroove);
    controller.SetFrameSides(sdLeft | sdTop);
    controller.SetFrameColor(RGB(1, 2, 3));
    controller.SetColor(RGB(100, 100, 100));
    {
        TVcCustomPanel panel;
        panel.SetFrameController(&controller);
        EXPECT_EQ(controller.ControlCount(), 1);
        EXPECT_EQ(panel.BorderOuter(), fsRaised); // the controller's frame is not visible yet
        controller.SetFrameVisible(true);
        EXPECT_EQ(panel.BorderOuter(), fsGroove);
        EXPECT_EQ(panel.BorderSides(), sdLeft | sdTop);
        EXPECT_EQ(panel.FlatColor(), RGB(1, 2, 3));
        // The controller's frame colour is meant to appear unchanged, so the panel's own luminance
        // shift drops to 0.
        EXPECT_EQ(panel.FlatColorAdjustment(), 0);
        EXPECT_EQ(panel.Color(), RGB(100, 100, 100));
        // The bevel colours are derived from the colour the panel just took over: highlight
        // lightened by 100, shadow darkened by 50.
        EXPECT_EQ(panel.BorderHighlight(), LightenColor(RGB(100, 100, 100), 100));
        EXPECT_EQ(panel.BorderShadow(), DarkenColor(RGB(100, 100, 100), 50));
        // Only what the panel accepts.
        panel.SetFrameControllerNotifications(fcpFrameSides);
        controller.SetFrameStyle(fsBump);
        controller.SetFrameSides(sdBottom);
        EXPECT_EQ(panel.BorderOuter(), fsGroove);
        EXPECT_EQ(panel.BorderSides(), TSides(sdBottom));
    }
    EXPECT_EQ(controller.ControlCount(), 0); // a destroyed panel leaves the list
    {
        TVcFrameController* temporary = new TVcFrameController;
        TVcCustomPanel panel;
        panel.SetFrameController(temporary);
        delete temporary;
        EXPECT_EQ(panel.FrameController(), nullptr);
    }
}

TEST_F(VcPanel, TransparentPanelShowsItsParent)
{
    SetStyleServicesEnabled(false); // the panel paints its own Color
    QWidget parent;
    parent.resize(60, 40);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(200, 30, 30));
    parent.setPalette(pal);
    TVcCustomPanel panel(&parent);
    // The panel covers x from 10 to 39 and y from 10 to 29 of the parent, so the parent's pixel
    // (20, 20) lies inside it.
    panel.setGeometry(10, 10, 30, 20);
    panel.SetBorderOuter(fsNone);
    panel.SetColor(RGB(0, 0, 200));
    panel.show();
    QImage image = Grab(parent);
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 200));
    panel.SetTransparent(true);
    image = Grab(parent);
    EXPECT_EQ(image.pixel(20, 20), qRgb(200, 30, 30));
    // Qt does not paint the parent behind a widget that declares opaque painting, so the attribute
    // has to be off for transparency to work.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_OpaquePaintEvent));

    // The parent's background drawn into the panel's own canvas.
    QImage under(30, 20, QImage::Format_RGB32);
    // Black differs from the parent's red, so the red pixel below proves that something was really
    // drawn.
    under.fill(Qt::black);
    {
        QPainter p(&under);
        DrawParentBackground(&panel, p, false);
    }
    EXPECT_EQ(under.pixel(5, 5), qRgb(200, 30, 30));
}

TEST_F(VcPanel, CaptionPlacementAndDockGrabber)
{
    SetStyleServicesEnabled(false);
    TVcCustomPanel panel;
    panel.resize(120, 60);
    panel.SetBorderOuter(fsNone);
    panel.SetColor(clWhite);
    panel.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    panel.SetCaption(QStringLiteral("Mitte"));
    // Returns the first and last row holding any pixel that is not white, or -1 for both when
    // nothing is drawn. It depends on the white fill and the absent border set above.
    auto inkRows = [&] {
        const QImage image = Grab(panel);
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        return std::pair {first, last};
    };
    panel.SetAlignmentVertical(avTop);
    const auto top = inkRows();
    panel.SetAlignmentVertical(avBottom);
    const auto bottom = inkRows();
    panel.SetAlignmentVertical(avCenter);
    const auto centre = inkRows();
    // A blank image would give -1 and still pass the check against 30, so the presence of ink is
    // established first.
    ASSERT_GE(top.first, 0);
    EXPECT_LT(top.second, 30);
    EXPECT_GT(bottom.first, 30);
    EXPECT_GT(centre.first, top.first);
    EXPECT_LT(centre.second, bottom.second);

    // A dock site gets a dock manager drawing a grabber in the caption colour.
    EXPECT_EQ(panel.DockManager(), nullptr);
    panel.SetDockSite(true);
    ASSERT_NE(panel.DockManager(), nullptr);
    TVcPanelDockManager& dock = *panel.DockManager();
    QWidget docked;
    docked.setWindowTitle(QStringLiteral("Werkzeuge"));
    TRect zone {0, 0, 100, 50};
    // The grabber takes 14 pixels off the top of the zone, which is adjusted in place.
    dock.AdjustDockRect(&docked, zone);
    EXPECT_EQ(zone, (TRect {0, 14, 100, 50}));
    QImage image = VcTest::Canvas(100, 50);
    {
        QPainter p(&image);
        dock.PaintDockFrame(p, &docked, {0, 0, 100, 50});
    }
    // Rows 0 to 13 belong to the grabber; row 14 must still show the untouched canvas.
    EXPECT_EQ(image.pixel(0, 7), Rgb(clInactiveCaption));
    EXPECT_EQ(image.pixel(99, 13), Rgb(clInactiveCaption));
    EXPECT_EQ(image.pixel(50, 14), VcTest::cBackground);
    EXPECT_EQ(dock.CloseBox({0, 0, 100, 50}), (TRect {85, 1, 98, 12}));
    // Panels aligned to the top or bottom get the grabber at the left.
    SetControlAlign(&panel, alTop);
    zone = {0, 0, 100, 50};
    dock.AdjustDockRect(&docked, zone);
    EXPECT_EQ(zone, (TRect {14, 0, 100, 50}));
    image = VcTest::Canvas(100, 50);
    {
        QPainter p(&image);
        dock.PaintDockFrame(p, &docked, {0, 0, 100, 50});
    }
    EXPECT_EQ(image.pixel(0, 45), Rgb(clInactiveCaption));
    EXPECT_EQ(image.pixel(14, 45), VcTest::cBackground);
    EXPECT_EQ(dock.CloseBox({0, 0, 100, 50}), (TRect {1, 1, 12, 12}));
}

TEST_F(VcPanel, LoadedKeepsTheUsersColourWhileTheStyleGovernsColor)
{
    SetStyleServicesEnabled(true);
    TVcCustomPanel panel;
    panel.SetColor(RGB(1, 2, 3));
    // Loaded must not overwrite the user's colour with the style's. PanelColor keeps the first,
    // while Color reports the second as long as the style paints the client.
    panel.Loaded();
    EXPECT_EQ(panel.PanelColor(), RGB(1, 2, 3));
    EXPECT_EQ(panel.Color(), RGB(200, 200, 200)); // the style's button face
    // Leaving the style's client painting brings the user's colour back.
    panel.SetStyleElements(seFont);
    EXPECT_EQ(panel.Color(), RGB(1, 2, 3));

    SetStyleServicesEnabled(false);
    TVcCustomPanel classic;
    classic.SetColor(RGB(4, 5, 6));
    classic.Loaded();
    EXPECT_EQ(classic.Color(), RGB(4, 5, 6));
    classic.SetColor(RGB(7, 8, 9)); // the panel colour follows under the system look
    EXPECT_EQ(classic.PanelColor(), RGB(7, 8, 9));
}
