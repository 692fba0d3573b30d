#pragma once
// Value types of the design and icon libraries: tile layouts and contents of
// backgrounds, icon categories and kinds, title placements, with their
// display names and the built-in search keywords. Value names are the
// persisted form.
#include <QObject>
#include <QStringList>
#include <bitset>

namespace VeskLibrary
{
Q_NAMESPACE

enum TTileType : quint8 {
    ttOneBigTile, ttOneTileLeftOneTileRight, ttOneTileLeftTwoTilesRight, ttTwoTilesLeftOneTileRight,
    ttOneTileTopOneTileBottom, ttOneTileTopTwoTilesBottom, ttTwoTilesTopOneTileBottom, ttFourTiles, ttScreensaver
};
Q_ENUM_NS(TTileType)

enum TTileInfo : quint8 { tiNone, tiTop, tiCenter, tiBottom, tiCenterSmall, tiSimple, tiWeather, tiDateTime, tiUser };
Q_ENUM_NS(TTileInfo)

enum TSymbolType : quint8 {
    stLight, stShading, stClimate, stDoorAndWindow, stMultimedia, stScene, stEnergy, stWeather, stSymbol, stOther, stTitle
};
Q_ENUM_NS(TSymbolType)

// The value names are part of the file format, sstsstClimateHeatingRetro included.
enum TSymbolSubType : quint8 {
    sstTitleTop, sstTitleBottom,
    sstLightDefault, sstLightStair, sstLightWallHorizontalModern, sstLightWallVerticalModern, sstLightWallClassic,
    sstLightWallRetro, sstLightOutdoorModern, sstLightOutdoorClassic, sstLightEffect, sstLightHangModern,
    sstLightHangClassic, sstLightHangRetro, sstLightCeilingModern, sstLightCeilingClassic, sstLightCeilingRetro,
    sstLightDimmerModern, sstLightDimmerClassic, sstLightRGBModern, sstLightRGBClassic, sstLightNeon, sstLightFloor,
    sstLightTable,
    sstShadingBlind, sstShadingShutter, sstShadingCurtain, sstShadingMarquee, sstShadingSlatAngle, sstShadingSmartGlass,
    sstClimateHeatingModern, sstClimateHeatingClassic, sstsstClimateHeatingRetro, sstClimateCooling,
    sstClimateTemperature, sstClimateVentilationModern, sstClimateVentilationClassic, sstClimateChimney,
    sstDoorAndWindowWindow, sstDoorAndWindowRooflight, sstDoorAndWindowSlidingDoor, sstDoorAndWindowDoor,
    sstDoorAndWindowGate, sstDoorAndWindowGarage, sstDoorAndWindowOpener, sstDoorAndWindowBell, sstDoorAndWindowLock,
    sstDoorAndWindowDoorSensor, sstDoorAndWindowWindowSensor,
    sstMultimediaAudio, sstMultimediaVideo, sstMultimediaBeamer, sstMultimediaCameraModern, sstMultimediaCameraClassic,
    sstMultimediaPlay, sstMultimediaPause, sstMultimediaPlayPause, sstMultimediaStop, sstMultimediaPrev,
    sstMultimediaNext, sstMultimediaVolume, sstMultimediaMute,
    sstSceneSpa, sstSceneRomance, sstSceneConference, sstSceneWork, sstSceneDayAndNight, sstSceneAutoAndManual,
    sstSceneOnAndOff, sstSceneHomeEnterLeave, sstSceneHomePresenceAbsence,
    sstEnergyHeatPump, sstEnergyElectricCar, sstEnergyHome, sstEnergyGrid, sstEnergySolarPanel, sstEnergyBattery,
    sstEnergyChargingStation, sstEnergyHeatingRod, sstEnergySmartMeter,
    sstWeatherState, sstWeatherWindSpeed, sstWeatherWindDirection, sstWeatherStation,
    sstSymbolArrowClassicBigLeft, sstSymbolArrowClassicBigRight, sstSymbolArrowClassicBigUp,
    sstSymbolArrowClassicBigDown, sstSymbolArrowClassicSmallLeft, sstSymbolArrowClassicSmallRight,
    sstSymbolArrowClassicSmallUp, sstSymbolArrowClassicSmallDown, sstSymbolArrowModernLeft, sstSymbolArrowModernRight,
    sstSymbolArrowModernUp, sstSymbolArrowModernDown, sstSymbolArrowRetroLeft, sstSymbolArrowRetroRight,
    sstSymbolArrowRetroUp, sstSymbolArrowRetroDown, sstSymbolArrowAnimatedLeft, sstSymbolArrowAnimatedRight,
    sstSymbolArrowAnimatedUp, sstSymbolArrowAnimatedDown, sstSymbolArrowBackLeft, sstSymbolArrowBackRight,
    sstSymbolArrowBackUp, sstSymbolArrowBackDown, sstSymbolPlus, sstSymbolMinus, sstSymbolInformation,
    sstOtherBarometerHorizontal, sstOtherBarometerVertical, sstOtherBarometerCurved, sstOtherPlugModern,
    sstOtherPlugClassic, sstOtherSocketModern, sstOtherSocketClassic, sstOtherKettle, sstOtherCoffee, sstOtherPool,
    sstOtherPump, sstOtherCistern, sstOtherSensor, sstOtherSensorHumidity, sstOtherSensorTemperature, sstOtherBathtub,
    sstOtherCorridor, sstOtherWashingMachine, sstOtherDryer, sstOtherAlarm, sstOtherTimer
};
Q_ENUM_NS(TSymbolSubType)

enum TSymbolInfo : quint8 { siNone, siAuto, siTop, siBottom };
Q_ENUM_NS(TSymbolInfo)

} // namespace VeskLibrary

using VeskLibrary::TTileType;
using VeskLibrary::TTileInfo;
using VeskLibrary::TSymbolType;
using VeskLibrary::TSymbolSubType;
using VeskLibrary::TSymbolInfo;
using enum VeskLibrary::TTileType;
using enum VeskLibrary::TTileInfo;
using enum VeskLibrary::TSymbolType;
using enum VeskLibrary::TSymbolSubType;
using enum VeskLibrary::TSymbolInfo;

constexpr int cTileTypeCount = ttScreensaver + 1;
constexpr int cTileInfoCount = tiUser + 1;
constexpr int cSymbolTypeCount = stTitle + 1;
constexpr int cSymbolSubTypeCount = sstOtherTimer + 1;

// Sets: bit n = value n.
using TTileInfos = quint16;
using TSymbolSubTypes = std::bitset<cSymbolSubTypeCount>;
constexpr TTileInfos TileInfoBit(TTileInfo aValue) { return TTileInfos(1u << aValue); }

// Display names (resource strings); empty outside the type.
QString TileTypeName(TTileType aValue);
QString TileInfoName(TTileInfo aValue);
QString SymbolTypeName(TSymbolType aValue);
QString SymbolSubTypeName(TSymbolSubType aValue);
QString SymbolInfoName(TSymbolInfo aValue);

// Search keywords, upper-cased; empty lists outside the type.
const QStringList& TileTypeKeywords(TTileType aValue);
const QStringList& TileInfoKeywords(TTileInfo aValue);
const QStringList& SymbolTypeKeywords(TSymbolType aValue);
// The kind's own list followed, for the three sensor kinds, by the measurands.
const QStringList& SymbolSubTypeKeywords(TSymbolSubType aValue);

// What a search looks through for a value, upper-cased: its display name and
// its keywords joined by line feeds (a search word never holds one, so it
// matches the joined text exactly when it matches one of the parts).
const QString& TileTypeSearchText(TTileType aValue);
const QString& TileInfoSearchText(TTileInfo aValue);
const QString& SymbolTypeSearchText(TSymbolType aValue);
const QString& SymbolSubTypeSearchText(TSymbolSubType aValue);

// The keyword data as written (for checks of the tables): the kind's own
// list (kinds of one group return the same list object), whether the
// measurands follow, and the measurand list.
const QStringList& SymbolSubTypeOwnKeywords(TSymbolSubType aValue);
bool SymbolSubTypeHasMeasurands(TSymbolSubType aValue);
const QStringList& MeasurandKeywords();
const QStringList& SymbolTypeKeywordsAsWritten(TSymbolType aValue);
