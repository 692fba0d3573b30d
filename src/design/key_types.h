#pragma once
// Value types of the keys of a switch layout page: what a key function reacts
// to and does. Value names are the persisted form.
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

} // namespace VeskKeys

using VeskKeys::TButtonClickType;
using VeskKeys::TButtonFunctionMode;
using VeskKeys::TButtonNavigationMode;
using VeskKeys::TButtonVariableMode;
using enum VeskKeys::TButtonClickType;
using enum VeskKeys::TButtonFunctionMode;
using enum VeskKeys::TButtonNavigationMode;
using enum VeskKeys::TButtonVariableMode;

// A set of click types, bit n = value n; empty means single click.
using TButtonClickTypes = quint8;
constexpr TButtonClickTypes ClickTypeBit(TButtonClickType aType) { return TButtonClickTypes(1u << aType); }
constexpr TButtonClickTypes cAllClickTypes = 0x3F;

// Display names ("Einfachklick", "Navigieren", ...); empty outside the range.
QString ButtonClickTypeName(TButtonClickType aValue);
QString ButtonFunctionModeName(TButtonFunctionMode aValue);
QString ButtonNavigationModeName(TButtonNavigationMode aValue);
QString ButtonVariableModeName(TButtonVariableMode aValue);

