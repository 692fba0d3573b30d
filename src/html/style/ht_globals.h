#pragma once
// Screen facts fixed at start-up and the viewer's basic value types. Kept free
// of widget code so that the style model can read them.

#include <QString>
#include <QVector>
#include <QRgb>
#include <cstdint>

class QColor;

using ThtString = QString;

// A colour as the viewer stores it: red in the low byte, then green, then blue.
// System colours are 0xFF000000 plus the system colour index.
using ThtColor = int32_t;
constexpr ThtColor clNone = 0x1FFFFFFF;
constexpr ThtColor clSystemColor = static_cast<ThtColor>(0xFF000000u);
constexpr ThtColor clBtnFace = ThtColor(0xFF00000Fu);
constexpr ThtColor clBtnShadow = ThtColor(0xFF000010u);
constexpr ThtColor clBtnText = ThtColor(0xFF000012u);
constexpr ThtColor clBtnHighlight = ThtColor(0xFF000014u);

enum class ThtStyleElement : uint8_t { htseFont, htseClient, htseBorder };

// 4, 8 or 24.
extern uint8_t ScreenColorDepth;
// 256 entries when ScreenColorDepth is 8, else empty.
extern QVector<QRgb> SharedPalette;
// 0x02000000 on screens of 8 bits per pixel or fewer, else 0.
extern ThtColor PaletteRelative;
extern bool OnWindows9x;
extern bool OnWindows95;

// Sets the module values for a screen of the given bits per pixel. Run once at
// start with the primary screen's depth (24 when there is none); tests call it
// to simulate other screens.
void InitHtmlGlobals(int BitsPerPixel);
// Runs InitHtmlGlobals with the screen's depth unless it ran already.
void EnsureHtmlGlobals();

inline ThtString ToHtString(const QString& S) { return S; }
inline QString FromHtString(const ThtString& S) { return S; }
bool FileExistsHt(const ThtString& Name);
// The local file a reference names: the name itself when such a file exists,
// else the name without its query and fragment ("theme.css?2022.1"), which
// are no part of a file name; Name when neither is a file.
QString LocalFileOfReference(const QString& Name);

// Platform colour helpers.
inline ThtColor RGBColor(int R, int G, int B) { return ThtColor(uint32_t(R & 255) | (uint32_t(G & 255) << 8) | (uint32_t(B & 255) << 16)); }
inline int GetRValue(ThtColor C) { return uint32_t(C) & 255; }
inline int GetGValue(ThtColor C) { return (uint32_t(C) >> 8) & 255; }
inline int GetBValue(ThtColor C) { return (uint32_t(C) >> 16) & 255; }

// RGB of a colour; system colours (0xFF000000 + index) resolve through the
// application palette.
ThtColor ThtColorToRGB(ThtColor C);
QColor ThtColorToQColor(ThtColor C);
