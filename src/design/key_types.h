#pragma once
// Value types of the keys of a switch layout page (what a key function reacts
// to and does) and of the background tiles. Value names are the persisted form.
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace VeskKeys
{
Q_NAMESPACE

enum TButtonClickType : quint8 { bctSingleClick, bctDoubleCLick, bctTrippleClick, bctLongtimeClick, bctOnPress, bctOnRelease };
Q_ENUM_NS(TButtonClickType)

enum TButtonFunctionMode : quint8 { bfmDirectMQTTCommand, bfmNavigation, bfmPlaySound, bfmStopSound, bfmVariable };
Q_ENUM_NS(TButtonFunctionMode)

enum TButtonNavigationMode : quint8 { bnmFirstPage, bnmLastPage, bnmNextPage, bnmPrevPage, bnmCustomPage };
Q_ENUM_NS(TButtonNavigationMode)

enum TButtonVariableMode : quint8 {
    bvmSetToMin, bvmSetToMax, bvmToggleMinMax, bvmDecrementWithoutOverflowByCustomValue, bvmIncrementWithoutOverflowByCustomValue,
    bvmDecrementWithOverflowByCustomValue, bvmIncrementWithOverflowByCustomValue, bvmSetToCustomValue, bvmSendOnly
};
Q_ENUM_NS(TButtonVariableMode)

enum TTileType : quint8 {
    ttOneBigTile, ttOneTileLeftOneTileRight, ttOneTileLeftTwoTilesRight, ttTwoTilesLeftOneTileRight, ttOneTileTopOneTileBottom,
    ttOneTileTopTwoTilesBottom, ttTwoTilesTopOneTileBottom, ttFourTiles, ttScreensaver
};
Q_ENUM_NS(TTileType)

enum TTileInfo : quint8 { tiNone, tiTop, tiCenter, tiBottom, tiCenterSmall, tiSimple, tiWeather, tiDateTime, tiUser };
Q_ENUM_NS(TTileInfo)
} // namespace VeskKeys

using VeskKeys::TButtonClickType;
using VeskKeys::TButtonFunctionMode;
using VeskKeys::TButtonNavigationMode;
using VeskKeys::TButtonVariableMode;
using VeskKeys::TTileType;
using VeskKeys::TTileInfo;
using enum VeskKeys::TButtonClickType;
using enum VeskKeys::TButtonFunctionMode;
using enum VeskKeys::TButtonNavigationMode;
using enum VeskKeys::TButtonVariableMode;
using enum VeskKeys::TTileType;
using enum VeskKeys::TTileInfo;

// A set of click types, bit n = value n; empty means single click.
using TButtonClickTypes = quint8;
constexpr TButtonClickTypes ClickTypeBit(TButtonClickType aType) { return TButtonClickTypes(1u << aType); }
constexpr TButtonClickTypes cAllClickTypes = 0x3F;

// Display names ("Einfachklick", "Navigieren", ...); empty outside the range.
QString ButtonClickTypeName(TButtonClickType aValue);
QString ButtonFunctionModeName(TButtonFunctionMode aValue);
QString ButtonNavigationModeName(TButtonNavigationMode aValue);
QString ButtonVariableModeName(TButtonVariableMode aValue);

// A set of tile contents, bit n = value n.
using TTileInfos = quint16;
constexpr TTileInfos TileInfoBit(TTileInfo aInfo) { return TTileInfos(1u << aInfo); }
// The tile contents a tile layout allows; empty outside the type.
TTileInfos GetValidTileInfos(TTileType aTileType);
// The first member in value order; tiNone for an empty set.
TTileInfo GetDefaultTileInfo(TTileInfos aTileInfos);
