#include "html/style/ht_globals.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

uint8_t ScreenColorDepth = 24;
QVector<QRgb> SharedPalette;
ThtColor PaletteRelative = 0;
bool OnWindows9x = false;
bool OnWindows95 = false;

namespace {
bool gInitialised = false;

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
                if (R == 5 && G == 5 && B == 5)
                    continue;
                P[N++] = qRgb(cLevels[R], cLevels[G], cLevels[B]);
            }
    for (int J = 1; J <= 24; ++J) {
        if (J == 7 || J == 15 || J == 21)
            continue;
        const int Grey = 5 * J + 130;
        P[N++] = qRgb(Grey, Grey, Grey);
    }
    P[245] = qRgb(255, 255, 254);
    return P;
}
} // namespace

void InitHtmlGlobals(int BitsPerPixel)
{
    const uint8_t Depth = static_cast<uint8_t>(BitsPerPixel);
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
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* S = QGuiApplication::primaryScreen())
            Depth = S->depth();
    InitHtmlGlobals(Depth);
}

bool FileExistsHt(const ThtString& Name)
{
    return QFileInfo(Name).exists();
}
