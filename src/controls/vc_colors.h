#pragma once
// Colour arithmetic in the hue-luminance-saturation model and colour lookups
// that follow the active visual style. The program's own style is the active
// visual style: system colours resolve through one fixed table onto the
// palette of the control (or of the application). The platform theme is off.
#include "controls/vc_types.h"

#include <QColor>

class QWidget;

namespace Vc
{

// The colour as red, green and blue ($00BBGGRR); system colours through the
// application palette.
TColor ColorToRGB(TColor aColor);
QColor ToQColor(TColor aColor);
TColor QColorToColor(const QColor& aColor);

// Hue, luminance and saturation, each 0..240.
struct THlsValues
{
    quint8 H = 0;
    quint8 L = 0;
    quint8 S = 0;
};
THlsValues ColorToHlsValues(TColor aColor);
TColor HlsValuesToColor(int aH, int aL, int aS);
// Luminance lowered (raised) by aAmount (0..255), not below 0 (above 255).
TColor DarkenColor(TColor aColor, int aAmount);
TColor LightenColor(TColor aColor, int aAmount);
// 0: the colour itself; positive: lightened; negative: darkened by the
// magnitude. A magnitude above 255 raises EVeskError (a range error).
TColor ShiftColorLuminance(TColor aColor, int aAmount);

// Whether the visual style governs the controls (True: the program's own
// style); False is the platform's system look. Tests switch it.
bool StyleServicesEnabled();
void SetStyleServicesEnabled(bool aValue);
// The platform theme is off here; the themed branches are never taken.
bool ThemeServicesEnabled();

// Colours a visual style defines for its elements.
enum TStyleColor : int { scBorder, scButtonDisabled, scButtonNormal, scPanel, scWindow };
enum TStyleFont : int { sfButtonTextNormal, sfButtonTextDisabled, sfPanelTextNormal, sfPanelTextDisabled };
// Colours of the style's panel elements: the background's fill and text, the
// bevel's edge highlight and shadow.
enum TStylePanelColor : int { spcFill, spcText, spcEdgeHighlight, spcEdgeShadow };

// The control's style elements (the property "StyleElements"; all when unset).
TStyleElements ControlStyleElements(const QWidget* aControl);

TColor StyleSystemColor(const QWidget* aControl, TColor aColor);
TColor StyleElementColor(const QWidget* aControl, TStyleColor aColor);
TColor StyleFontColor(const QWidget* aControl, TStyleFont aFont);
TColor StylePanelColor(const QWidget* aControl, TStylePanelColor aColor);
bool StyleUsesClientColor(const QWidget* aControl);
bool StyleUsesFontColor(const QWidget* aControl);
// With the platform theme off every index gives button face.
TColor ThemeColor(const QWidget* aControl, int aIndex);

// The colour scheme of the platform theme: 0 default, 1 "HOMESTEAD", 2 "METALLIC".
int ReadColorScheme();
// The scheme read at start (on first use); RefreshColorScheme reads it again.
int ColorScheme();
void RefreshColorScheme();
// True when the screen shows more than 256 colours.
bool HighColorDisplay();

void SchemeGradientColors(const QWidget* aControl, TVcGradientColorStyle aStyle, TColor& aStart, TColor& aStop);
TColor SchemeFrameColor(const QWidget* aControl, TVcGradientColorStyle aStyle);

} // namespace Vc
