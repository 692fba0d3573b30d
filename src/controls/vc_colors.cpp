/*
 * Turns colour values that may stand for system colours into concrete red, green and blue, and
 * shifts their luminance through a hue-luminance-saturation round trip. A system colour goes from
 * its number through one table to a palette group and role; the palette is the control's when one
 * is given, otherwise the application's. The style lookups test one process-wide switch first and
 * answer clNone or the unchanged colour when it is off, so callers need a fallback of their own.
 * The colour scheme number is read from the registry on first use and cached until it is
 * refreshed.
 */
#include "controls/vc_colors.h"

#include "platform/registry.h"
#include "platform/vesk_error.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Vc
{

namespace {

// Group and role are kept together because some rows share a role and differ just in the group:
// window text is Active Text, gray text is Disabled Text.
struct TPaletteEntry
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The one table that maps the system colour numbers onto a palette.
constexpr TPaletteEntry cSystemColors[31] = {
    {QPalette::Active, QPalette::Button},          // scroll bar
    {QPalette::Active, QPalette::Dark},            // background
    {QPalette::Active, QPalette::Highlight},       // active caption
    {QPalette::Inactive, QPalette::Mid},           // inactive caption
    {QPalette::Active, QPalette::Window},          // menu
    {QPalette::Active, QPalette::Base},            // window
    {QPalette::Active, QPalette::Shadow},          // window frame
    {QPalette::Active, QPalette::WindowText},      // menu text
    {QPalette::Active, QPalette::Text},            // window text
    {QPalette::Active, QPalette::HighlightedText}, // caption text
    {QPalette::Active, QPalette::Button},          // active border
    {QPalette::Inactive, QPalette::Button},        // inactive border
    {QPalette::Active, QPalette::Mid},             // application work space
    {QPalette::Active, QPalette::Highlight},       // highlight
    {QPalette::Active, QPalette::HighlightedText}, // highlight text
    {QPalette::Active, QPalette::Button},          // button face
    {QPalette::Active, QPalette::Dark},            // button shadow
    {QPalette::Disabled, QPalette::Text},          // gray text
    {QPalette::Active, QPalette::ButtonText},      // button text
    {QPalette::Disabled, QPalette::WindowText},    // inactive caption text
    {QPalette::Active, QPalette::Light},           // button highlight
    {QPalette::Active, QPalette::Shadow},          // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 3D light
    {QPalette::Active, QPalette::ToolTipText},     // info text
    {QPalette::Active, QPalette::ToolTipBase},     // info background
    {QPalette::Active, QPalette::NoRole},          // (no system colour)
    {QPalette::Active, QPalette::Link},            // hot light
    {QPalette::Active, QPalette::Highlight},       // gradient active caption
    {QPalette::Inactive, QPalette::Midlight},      // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},       // menu highlight
    {QPalette::Active, QPalette::Window},          // menu bar
};

struct TSchemeColors
{
    TColor start;
    TColor stop;
    TColor frame;
};

// Indexed by the number ColorScheme returns, so the rows must stay in the order 0, 1, 2 that
// ReadColorScheme hands out.
constexpr TSchemeColors cSchemes[3] = {
    {RGB(227, 239, 255), RGB(153, 187, 234), RGB(87, 127, 191)},
    {RGB(255, 255, 237), RGB(184, 199, 146), RGB(127, 161, 119)},
    {RGB(249, 249, 255), RGB(189, 188, 208), RGB(159, 159, 177)},
};

std::atomic<bool> gStyleServices{true};
// -1 means not read yet; ReadColorScheme yields 0 to 2, so a negative value cannot be a real
// scheme.
std::atomic<int> gColorScheme{-1};

// A null control falls back to the application's palette, and a process without a GUI application
// to a default-built one, so a lookup still has a palette to read.
QPalette PaletteOf(const QWidget* aControl)
{
    if (aControl)
        return aControl->palette();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette();
}

TColor SystemColorFrom(const QPalette& aPalette, TColor aColor)
{
    // The low byte is the row number: 15 reaches the button face row, Active and Button. Numbers
    // from 31 up, and row 25 with its NoRole, give black instead of reading past the table or
    // asking the palette for no role.
    const unsigned index = aColor & 0xFF;
    if (index >= std::size(cSystemColors) || cSystemColors[index].role == QPalette::NoRole)
        return clBlack;
    const TPaletteEntry& e = cSystemColors[index];
    return QColorToColor(aPalette.color(e.group, e.role));
}

// nearbyint follows the current rounding mode, which by default sends ties to the even neighbour:
// 2.5 becomes 2 and 3.5 becomes 4.
int RoundHalfEven(double aValue)
{
    return int(std::nearbyint(aValue));
}

} // namespace

TColor ColorToRGB(TColor aColor)
{
    if (IsSystemColor(aColor))
        return SystemColorFrom(PaletteOf(nullptr), aColor);
    return aColor & 0xFFFFFF;
}

QColor ToQColor(TColor aColor)
{
    const TColor c = ColorToRGB(aColor);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToColor(const QColor& aColor)
{
    return RGB(aColor.red(), aColor.green(), aColor.blue());
}

// Pure red has mx 1 and mn 0, so l is 0.5, s is 1 and h is 0, stored as H 0, L 120, S 240. Pure
// blue gets h = 4 / 6, stored as 160.
THlsValues ColorToHlsValues(TColor aColor)
{
    const TColor c = ColorToRGB(aColor);
    const double r = GetRValue(c) / 255.0;
    const double g = GetGValue(c) / 255.0;
    const double b = GetBValue(c) / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    // Grays keep hue and saturation 0; the test below also keeps d from being zero in the
    // divisions.
    double h = 0;
    double s = 0;
    if (mx != mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        // Up to here the hue counts sixths of the circle. A red with some blue comes out negative
        // and wraps: RGB(255, 0, 128) gives about -0.084, becomes 0.916 and is stored as 220.
        h /= 6;
        if (h < 0)
            h += 1;
    }
    return {quint8(RoundHalfEven(h * 240)), quint8(RoundHalfEven(l * 240)), quint8(RoundHalfEven(s * 240))};
}

TColor HlsValuesToColor(int aH, int aL, int aS)
{
    const double l = aL / 240.0;
    const double s = aS / 240.0;
    // For luminance up to 240, m2 is the highest channel and m1 the lowest; the hue decides which
    // channel gets which, and the third one runs between them.
    const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    if (m2 <= 0)
        return clBlack;
    const double m1 = 2 * l - m2;
    const double pos = aH / 239.0 * 6;
    // k is the sector of the hue circle and f the position inside it. Hue 239 gives pos 6, which
    // takes the default case with f 0 and closes the circle at the same red as hue 0.
    const int k = int(pos);
    const double f = pos - k;
    const double rising = m1 + f * (m2 - m1);
    const double falling = m2 - f * (m2 - m1);
    double r, g, b;
    switch (k) {
    case 1: r = falling; g = m2; b = m1; break;
    case 2: r = m1; g = m2; b = rising; break;
    case 3: r = m1; g = falling; b = m2; break;
    case 4: r = rising; g = m1; b = m2; break;
    case 5: r = m2; g = m1; b = falling; break;
    default: r = m2; g = rising; b = m1; break;
    }
    // A luminance above 240 pushes channels past 1, and without the cap they would exceed the 255
    // a colour byte can hold. LightenColor can pass up to 255, which ends as white.
    auto channel = [](double v) { return RoundHalfEven(std::min(v, 1.0) * 255); };
    return RGB(channel(r), channel(g), channel(b));
}

// The subtraction is done in int, so it can go negative and be clamped instead of wrapping in a
// byte. White darkened by 10 goes from L 240 to 230 and comes back as RGB(244, 244, 244).
TColor DarkenColor(TColor aColor, int aAmount)
{
    const THlsValues hls = ColorToHlsValues(aColor);
    return HlsValuesToColor(hls.H, std::max(0, hls.L - aAmount), hls.S);
}

TColor LightenColor(TColor aColor, int aAmount)
{
    const THlsValues hls = ColorToHlsValues(aColor);
    return HlsValuesToColor(hls.H, std::min(255, hls.L + aAmount), hls.S);
}

TColor ShiftColorLuminance(TColor aColor, int aAmount)
{
    // Returning early keeps a system colour as its number and spares the colour the rounding of
    // the round trip.
    if (aAmount == 0)
        return aColor;
    if (aAmount > 255 || aAmount < -255)
        throw EVeskError(QStringLiteral("ShiftColorLuminance: Range check error (%1)").arg(aAmount));
    return aAmount > 0 ? LightenColor(aColor, aAmount) : DarkenColor(aColor, -aAmount);
}

bool StyleServicesEnabled()
{
    return gStyleServices.load();
}

void SetStyleServicesEnabled(bool aValue)
{
    gStyleServices.store(aValue);
}

bool ThemeServicesEnabled()
{
    return false;
}

// The property is looked up by name, so the widget's class does not matter; a null control counts
// as one without the property.
TStyleElements ControlStyleElements(const QWidget* aControl)
{
    const QVariant v = aControl ? aControl->property("StyleElements") : QVariant();
    return v.isValid() ? TStyleElements(v.toInt()) : seAllElements;
}

TColor StyleSystemColor(const QWidget* aControl, TColor aColor)
{
    if (!StyleServicesEnabled() || !IsSystemColor(aColor))
        return aColor;
    // With the style on, a system colour leaves here as plain red, green and blue from the
    // control's palette. With it off it stays a system colour, which ColorToRGB resolves through
    // the application palette.
    return SystemColorFrom(PaletteOf(aControl), aColor);
}

TColor StyleElementColor(const QWidget* aControl, TStyleColor aColor)
{
    // clNone is the answer for a disabled style and for a value outside the enum alike, so callers
    // compare against it before using the colour.
    if (!StyleServicesEnabled())
        return clNone;
    const QPalette pal = PaletteOf(aControl);
    switch (aColor) {
    case scBorder: return QColorToColor(pal.color(QPalette::Active, QPalette::Dark));
    case scButtonDisabled: return QColorToColor(pal.color(QPalette::Disabled, QPalette::Button));
    case scButtonNormal: return QColorToColor(pal.color(QPalette::Active, QPalette::Button));
    case scPanel: return QColorToColor(pal.color(QPalette::Active, QPalette::Window));
    case scWindow: return QColorToColor(pal.color(QPalette::Active, QPalette::Base));
    }
    return clNone;
}

TColor StyleFontColor(const QWidget* aControl, TStyleFont aFont)
{
    if (!StyleServicesEnabled())
        return clNone;
    const QPalette pal = PaletteOf(aControl);
    switch (aFont) {
    case sfButtonTextNormal: return QColorToColor(pal.color(QPalette::Active, QPalette::ButtonText));
    case sfButtonTextDisabled: return QColorToColor(pal.color(QPalette::Disabled, QPalette::ButtonText));
    case sfPanelTextNormal: return QColorToColor(pal.color(QPalette::Active, QPalette::WindowText));
    case sfPanelTextDisabled: return QColorToColor(pal.color(QPalette::Disabled, QPalette::WindowText));
    }
    return clNone;
}

// Colours come from the Active group whatever state the control is in, so a disabled panel keeps
// its fill and edges.
TColor StylePanelColor(const QWidget* aControl, TStylePanelColor aColor)
{
    if (!StyleServicesEnabled())
        return clNone;
    const QPalette pal = PaletteOf(aControl);
    switch (aColor) {
    case spcFill: return QColorToColor(pal.color(QPalette::Active, QPalette::Window));
    case spcText: return QColorToColor(pal.color(QPalette::Active, QPalette::WindowText));
    case spcEdgeHighlight: return QColorToColor(pal.color(QPalette::Active, QPalette::Light));
    case spcEdgeShadow: return QColorToColor(pal.color(QPalette::Active, QPalette::Dark));
    }
    return clNone;
}

// Also true while the style is off, so a caller that wants to know whether the style paints the
// client area has to test StyleServicesEnabled as well.
bool StyleUsesClientColor(const QWidget* aControl)
{
    return !StyleServicesEnabled() || ControlStyleElements(aControl).testFlag(seClient);
}

bool StyleUsesFontColor(const QWidget* aControl)
{
    return !StyleServicesEnabled() || ControlStyleElements(aControl).testFlag(seFont);
}

TColor ThemeColor(const QWidget*, int)
{
    return clBtnFace;
}

int ReadColorScheme()
{
    vesk::platform::TRegistry reg;
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager")))
        return 0;
    // Upper-casing makes the comparison independent of the stored spelling. A missing key and an
    // unlisted name both give 0.
    const QString name = reg.ReadString(QStringLiteral("ColorName")).toUpper();
    if (name == QLatin1String("HOMESTEAD"))
        return 1;
    if (name == QLatin1String("METALLIC"))
        return 2;
    return 0;
}

int ColorScheme()
{
    int scheme = gColorScheme.load();
    if (scheme < 0) {
        scheme = ReadColorScheme();
        gColorScheme.store(scheme);
    }
    return scheme;
}

void RefreshColorScheme()
{
    gColorScheme.store(ReadColorScheme());
}

bool HighColorDisplay()
{
    // Without a GUI application or a screen there is nothing to measure, and the answer is true. A
    // depth of exactly 8 bits gives false.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return !screen || screen->depth() > 8;
}

// While ThemeServicesEnabled returns false, both styles end in the last two lines. The themed
// branch leaves the outputs untouched for a scheme outside 0 to 2, so the caller sets them
// beforehand.
void SchemeGradientColors(const QWidget* aControl, TVcGradientColorStyle aStyle, TColor& aStart, TColor& aStop)
{
    if (aStyle == gcsColorScheme && ThemeServicesEnabled()) {
        const int scheme = ColorScheme();
        if (scheme >= 0 && scheme <= 2) {
            aStart = cSchemes[scheme].start;
            aStop = cSchemes[scheme].stop;
        }
        return;
    }
    aStart = StyleSystemColor(aControl, clWindow);
    // Resolved against the control before darkening, because DarkenColor would look up a system
    // colour in the application palette.
    aStop = DarkenColor(StyleSystemColor(aControl, clBtnFace), 10);
}

TColor SchemeFrameColor(const QWidget* aControl, TVcGradientColorStyle aStyle)
{
    if (aStyle == gcsColorScheme && ThemeServicesEnabled()) {
        const int scheme = ColorScheme();
        return scheme >= 0 && scheme <= 2 ? cSchemes[scheme].frame : clBtnShadow;
    }
    return LightenColor(StyleSystemColor(aControl, clBtnShadow), 30);
}

} // namespace Vc
