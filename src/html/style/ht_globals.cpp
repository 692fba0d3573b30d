/*
 * Holds the screen-dependent values and helps with colours and local file names. EnsureHtmlGlobals
 * picks a depth and hands it to InitHtmlGlobals, which derives colour depth, palette and palette
 * flag together so that they agree. The colour functions use none of these: a system colour is
 * looked up in the application palette on each call, any other is plain RGB.
 */
#include "html/style/ht_globals.h"

#include <QFileInfo>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

uint8_t ScreenColorDepth = 24;
QVector<QRgb> SharedPalette;
ThtColor PaletteRelative = 0;
bool OnWindows9x = false;
bool OnWindows95 = false;

namespace {
bool gInitialised = false;

// Layout: ten fixed colours, 215 cube colours at 10 to 224, 21 greys at 225 to 245, ten fixed
// colours.
QVector<QRgb> MakeSharedPalette()
{
    // Entries 0-9 and 246-255 are the screen's fixed colours.
    static const QRgb cFixed[20] = {
        qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128),
        qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
        qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),
        qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    QVector<QRgb> P(256, qRgb(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        P[i] = cFixed[i];
        P[246 + i] = cFixed[10 + i];
    }
    static const int cLevels[6] = {55, 115, 165, 205, 235, 255};
    int N = 10;
    for (int B = 0; B < 6; ++B)
        for (int G = 0; G < 6; ++G)
            for (int R = 0; R < 6; ++R) {
                // White is already entry 255, so the cube gives 215 colours, not 216.
                if (R == 5 && G == 5 && B == 5)
                    continue;
                P[N++] = qRgb(cLevels[R], cLevels[G], cLevels[B]);
            }
    for (int J = 1; J <= 24; ++J) {
        // These would give 165, 205 and 235, greys the cube already holds.
        if (J == 7 || J == 15 || J == 21)
            continue;
        const int Grey = 5 * J + 130;
        P[N++] = qRgb(Grey, Grey, Grey);
    }
    // N has reached 246, so this takes the place of the last grey, 250.
    P[245] = qRgb(255, 255, 254);
    return P;
}
} // namespace

void InitHtmlGlobals(int BitsPerPixel)
{
    const uint8_t Depth = static_cast<uint8_t>(BitsPerPixel);
    // Rounds up to 4 or 8; above that it is 24. So 1 gives 4, while 16 and 32 give 24.
    ScreenColorDepth = Depth <= 4 ? 4 : Depth <= 8 ? 8 : 24;
    SharedPalette = ScreenColorDepth == 8 ? MakeSharedPalette() : QVector<QRgb>();
    PaletteRelative = ScreenColorDepth <= 8 ? 0x02000000 : 0;
    OnWindows9x = false;
    OnWindows95 = false;
    gInitialised = true;
}

void EnsureHtmlGlobals()
{
    if (gInitialised)
        return;
    int Depth = 24;
    // Without a GUI application there is no screen to ask, and 24 stands until InitHtmlGlobals is
    // called directly.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* S = QGuiApplication::primaryScreen())
            Depth = S->depth();
    InitHtmlGlobals(Depth);
}

bool FileExistsHt(const ThtString& Name)
{
    // True for a directory too, unlike the isFile tests in LocalFileOfReference.
    return QFileInfo(Name).exists();
}

QString LocalFileOfReference(const QString& Name)
{
    // The whole name comes first, so a real file with "#" in its name is still found.
    if (Name.isEmpty() || QFileInfo(Name).isFile())
        return Name;
    qsizetype Cut = 0;
    while (Cut < Name.size() && Name[Cut] != u'?' && Name[Cut] != u'#')
        ++Cut;
    if (Cut == 0 || Cut == Name.size())
        return Name;
    const QString Plain = Name.left(Cut);
    return QFileInfo(Plain).isFile() ? Plain : Name;
}

namespace {

// The platform's system colour indices in the palette's terms.
QColor SystemColor(int Index)
{
    const QPalette P = QGuiApplication::palette();
    switch (Index) {
    case 5:  // window
    case 24: // info background
        return P.color(QPalette::Base);
    case 8:  // window text
    case 23: // info text
        return P.color(QPalette::Text);
    case 13:
        return P.color(QPalette::Highlight);
    case 14:
        return P.color(QPalette::HighlightedText);
    case 15: // button face
    case 22:
        return P.color(QPalette::Button);
    case 16: // button shadow
        return P.color(QPalette::Dark);
    case 17: // grey text
        return P.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return P.color(QPalette::ButtonText);
    case 20: // button highlight
        return P.color(QPalette::Light);
    case 21:
        return P.color(QPalette::Shadow);
    case 7:  // menu text
    case 9:  // caption text
    case 19:
        return P.color(QPalette::WindowText);
    default:
        return P.color(QPalette::Window);
    }
}

}  // namespace

ThtColor ThtColorToRGB(ThtColor C)
{
    // A top byte of FF marks a system colour: 0xFF00000F is index 15, the button face. Other top
    // bytes are dropped, so clNone comes out as white and has to be tested for beforehand.
    if ((uint32_t(C) & 0xFF000000u) == uint32_t(clSystemColor)) {
        const QColor Q = SystemColor(int(uint32_t(C) & 0xFF));
        return RGBColor(Q.red(), Q.green(), Q.blue());
    }
    return ThtColor(uint32_t(C) & 0x00FFFFFFu);
}

QColor ThtColorToQColor(ThtColor C)
{
    const ThtColor R = ThtColorToRGB(C);
    return QColor(GetRValue(R), GetGValue(R), GetBValue(R));
}
