#pragma once
// The pictures of the simulated switch: six housings (three colours, two
// mounting heights) and 96 key LEDs (per colour, key and LED colour). The
// program draws them itself once per run and keeps them under their names,
// "SWITCH_BACKGROUND_WHITE_0", "SWITCH_LED_BLACK_TR_RED" and so on.
#include "design/design_types.h"
#include <QImage>
#include <QString>

constexpr int cSwitchWidth = 308;
constexpr int cSwitchHeight = 309;
constexpr int cLEDPictureSize = 28;

QString SwitchColorName(TSwitchColor aColor);           // "WHITE", "ANTHRACITE", "BLACK"
QString AssemblyModeName(TSwitchAssemblyMode aMode);    // "0", "180"
QString ButtonPositionName(TButtonPosition aPosition);  // "TL", "TR", "BL", "BR"; empty for bpNone
QString LEDColorName(TVeskLEDColor aColor);             // "OFF", "RED", ...

// The picture of that name; nil when there is none.
const QImage* FindSwitchPicture(const QString& aName);
const QImage* GetSwitchBitmap(TSwitchAssemblyMode aMode, TSwitchColor aColor);
const QImage* GetLEDBitmap(TSwitchColor aColor, TButtonPosition aPosition, TVeskLEDColor aLEDColor);

// Takes a picture away as if it could not be loaded; ResetSwitchPictures brings all back.
void RemoveSwitchPicture(const QString& aName);
void ResetSwitchPictures();
