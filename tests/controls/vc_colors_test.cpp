/*
 * Checks the colour arithmetic, the lookup of style and theme colours and the reading of the
 * colour scheme from the registry. The arithmetic tests need no setup, while the lookups run on a
 * fixture whose palette has known, distinct values, so an expected RGB tells which system colour
 * was used. Style services are a global switch, so each lookup test sets it before asking. The
 * registry test removes its key and refreshes the scheme at the end.
 */
#include "controls/vc_colors.h"
#include "platform/registry.h"
#include "platform/vesk_error.h"
#include "vc_test_support.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace Vc;

TEST(VcColors, HueLuminanceSaturation)
{
    struct Case
    {
        TColor color;
        int h, l, s;
    };
    // Hue, luminance and saturation run up to 240. A hue is a share of that circle, so green at a
    // third is 80 and blue at two thirds 160. Luminance is the mean of the largest and smallest
    // channel: for red 255 * 240 / 510 = 120. Greys have neither hue nor saturation and give 0 for
    // both.
    const Case cases[] = {
        {RGB(255, 0, 0), 0, 120, 240},
        {RGB(0, 0, 255), 160, 120, 240},
        {RGB(0, 255, 0), 80, 120, 240},
        {RGB(255, 255, 255), 0, 240, 0},
        {RGB(0, 0, 0), 0, 0, 0},
        {RGB(128, 128, 128), 0, 120, 0}, // 120.47 rounds down
    };
    for (const Case& c : cases) {
        const THlsValues hls = ColorToHlsValues(c.color);
        EXPECT_EQ(hls.H, c.h) << std::hex << c.color;
        EXPECT_EQ(hls.L, c.l) << std::hex << c.color;
        EXPECT_EQ(hls.S, c.s) << std::hex << c.color;
    }
    // The hue position divides by 239: a hue of 160 is not quite pure blue.
    EXPECT_EQ(HlsValuesToColor(160, 120, 240), RGB(4, 0, 255));
    // Hue 0 is not touched by the divisor, so red comes back exactly. Above, 160 / 239 of a full
    // turn is about 241 degrees, one past blue, which adds 255 / 60, about 4, of red.
    EXPECT_EQ(HlsValuesToColor(0, 120, 240), RGB(255, 0, 0));
    EXPECT_EQ(HlsValuesToColor(0, 0, 240), clBlack);
}

TEST(VcColors, DarkenLightenAndShift)
{
    // White has luminance 240; less 20 that is 220, and 220 * 255 / 240 = 233.75 rounds to 234.
    EXPECT_EQ(DarkenColor(clWhite, 20), RGB(234, 234, 234));
    EXPECT_EQ(DarkenColor(clWhite, 255), clBlack); // not below 0
    EXPECT_EQ(LightenColor(clBlack, 255), clWhite);
    EXPECT_EQ(LightenColor(RGB(255, 0, 0), 60), HlsValuesToColor(0, 180, 240));

    // A shift of 0 hands the colour back as it is. The sign picks the direction: positive
    // lightens, negative darkens by the absolute amount.
    EXPECT_EQ(ShiftColorLuminance(RGB(10, 20, 30), 0), RGB(10, 20, 30));
    EXPECT_EQ(ShiftColorLuminance(clBtnFace, 0), clBtnFace); // a system colour stays one
    EXPECT_EQ(ShiftColorLuminance(RGB(10, 20, 30), 40), LightenColor(RGB(10, 20, 30), 40));
    EXPECT_EQ(ShiftColorLuminance(RGB(100, 120, 130), -30), DarkenColor(RGB(100, 120, 130), 30));
    EXPECT_EQ(ShiftColorLuminance(clBlack, 255), clWhite);
    // The shift may run from -255 to 255; one beyond either end throws instead of being clamped.
    EXPECT_THROW(ShiftColorLuminance(clBlack, 256), EVeskError);
    EXPECT_THROW(ShiftColorLuminance(clBlack, -256), EVeskError);
}

using VcStyleLookups = VcTest::DistinctPalette;

TEST_F(VcStyleLookups, VisualStyleMapsSystemColoursSystemLookKeepsThem)
{
    SetStyleServicesEnabled(true);
    EXPECT_EQ(StyleSystemColor(nullptr, clBtnFace), RGB(200, 200, 200));
    EXPECT_EQ(StyleSystemColor(nullptr, clBtnShadow), RGB(120, 120, 120));
    EXPECT_EQ(StyleSystemColor(nullptr, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_NE(StyleElementColor(nullptr, scButtonDisabled), clNone);
    QWidget noClient;
    // The widget's set of style elements leaves out the client area, so the style's client colour
    // does not apply while its font colour does. With style services off the property no longer
    // counts, as the last check on this widget shows.
    noClient.setProperty("StyleElements", int(seFont | seBorder));
    EXPECT_FALSE(StyleUsesClientColor(&noClient));
    EXPECT_TRUE(StyleUsesFontColor(&noClient));

    SetStyleServicesEnabled(false);
    EXPECT_EQ(StyleSystemColor(nullptr, clBtnFace), clBtnFace);
    EXPECT_EQ(StyleElementColor(nullptr, scButtonNormal), clNone);
    EXPECT_EQ(StyleFontColor(nullptr, sfButtonTextNormal), clNone);
    EXPECT_TRUE(StyleUsesClientColor(&noClient));
    // The system colour itself still draws in the palette's colour.
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(200, 200, 200));
}

TEST_F(VcStyleLookups, ThemeOffGivesButtonFaceAndStyleGradientColours)
{
    SetStyleServicesEnabled(true);
    for (int index : {0, 3, 7, 12})
        EXPECT_EQ(ThemeColor(nullptr, index), clBtnFace);
    TColor start = clNone, stop = clNone;
    SchemeGradientColors(nullptr, gcsColorScheme, start, stop);
    EXPECT_EQ(start, RGB(255, 255, 240));
    EXPECT_EQ(stop, DarkenColor(RGB(200, 200, 200), 10));
    EXPECT_EQ(SchemeFrameColor(nullptr, gcsSystem), LightenColor(RGB(120, 120, 120), 30));
}

TEST(VcColors, ColorSchemeFromTheRegistry)
{
    const QString key = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager");
    vesk::platform::TRegistry reg;
    // Starts without the key, to show that a missing value reads as scheme 0.
    reg.DeleteKey(key);
    EXPECT_EQ(ReadColorScheme(), 0);
    ASSERT_TRUE(reg.OpenKey(key, true));
    // Upper case is accepted for a scheme name, and an empty name gives 0.
    const std::pair<const char*, int> cases[] = {{"Homestead", 1}, {"METALLIC", 2}, {"NormalColor", 0}, {"", 0}};
    for (const auto& [name, scheme] : cases) {
        ASSERT_TRUE(reg.WriteString(QStringLiteral("ColorName"), QString::fromLatin1(name)));
        EXPECT_EQ(ReadColorScheme(), scheme) << name;
    }
    reg.WriteString(QStringLiteral("ColorName"), QStringLiteral("metallic"));
    // ReadColorScheme looks the value up itself; ColorScheme is asked after a refresh has taken in
    // the new value.
    RefreshColorScheme();
    EXPECT_EQ(ColorScheme(), 2);
    reg.CloseKey();
    reg.DeleteKey(key);
    RefreshColorScheme();
    EXPECT_EQ(ColorScheme(), 0);
}
