/*
 * Defines the states, modes and units a variable can take, and the record that holds one evaluated
 * value. The enumerations live in a namespace so that Qt can register them, and the using
 * declarations then lift the types and their enumerators to global scope, where other code names
 * them without a prefix. Their numeric values matter: the display name functions use them as table
 * indexes. The record is reset before an evaluation, which then fills it in.
 */
#pragma once
// Enumerations and the value record shared by every variable.
#include <QObject>
#include <QString>
#include <cmath>

#include "model/vesk_types.h"

namespace VeskLive
{
// Gives the namespace its own meta-object, which the Q_ENUM_NS lines need. Enumerator names become
// its keys at run time, so renaming one also changes the text that QMetaEnum returns.
Q_NAMESPACE

enum TVariableValueState : int { vvsValid, vvsError, vvsDisabled, vvsInvalid, vvsInvisible };
Q_ENUM_NS(TVariableValueState)

enum TVariableParseMode : int { vpmDirect, vpmJSONSelector, vpmJSONDirect };
Q_ENUM_NS(TVariableParseMode)

enum TEvaluationCompareMode : int {
    ecmStrEqual, ecmStrNotEqual, ecmFloatValueLess, ecmFloatValueLessEqual, ecmFloatValueGreater,
    ecmFloatValueGreaterEqual, ecmStrEmpty, ecmStrNotEmpty, ecmStrContains, ecmStrNotContains,
    ecmStrStartsWith, ecmStrNotStartsWith, ecmDefault
};
Q_ENUM_NS(TEvaluationCompareMode)

enum TTargetValueWeather : int {
    tvwDayClearSky, tvwNightClearSky, tvwDayFewClouds, tvwNightFewClouds, tvwDayScatteredClouds,
    tvwNightScatteredClouds, tvwDayBrokenClouds, tvwNightBrokenClouds, tvwDayShowerRain,
    tvwNightShowerRain, tvwDayRain, tvwNightRain, tvwDayThunderStorm, tvwNightThunderStorm,
    tvwDaySnow, tvwNightSnow, tvwDayMist, tvwNightMist
};
Q_ENUM_NS(TTargetValueWeather)

enum TVariableDataType : int { vdtDigital, vdtAnalog, vdtText, vdtDateTimeISO8601, vdtWeather };
Q_ENUM_NS(TVariableDataType)

enum TAnalogCorrectionMode : int {
    acmDisabled, acmMeterPerSecondToKilometersPerHour, acmKilometersPerHourToMeterPerSecond, acmCustom
};
Q_ENUM_NS(TAnalogCorrectionMode)

enum TAnalogLimitMode : int {
    almPercent, almPermille, almIndoorTemperatureCelsius, almOutdoorTemperatureCelsius,
    almWindSpeedKnots, almWindSpeedMeterPerSecond, almWindSpeedKilometerPerHour,
    almWindDirectionDegrees, almCustom
};
Q_ENUM_NS(TAnalogLimitMode)

enum TAnalogLimitMinMaxMode : int {
    // The last four stand for a state instead of a number, but their order differs from
    // TVariableValueState: almmmError is 3 and vvsError is 1. Map them by name, never by a cast.
    almmmNoLimit, almmmLimit, almmmDisabled, almmmError, almmmInvalid, almmmInvisible
};
Q_ENUM_NS(TAnalogLimitMinMaxMode)

enum TAnalogDirectionMode : int { admDisabled, admAutomaticSign, admCustomSign };
Q_ENUM_NS(TAnalogDirectionMode)

enum TWindspeedUnits : int { wsuBeaufort, wsuKnots, wsuMeterPerSecond, wsuKilometerPerHour };
// These values do not line up with the wind modes of TAnalogLimitMode either: wsuKnots is 1,
// almWindSpeedKnots is 4.
Q_ENUM_NS(TWindspeedUnits)
} // namespace VeskLive

using enum VeskLive::TVariableValueState;
using enum VeskLive::TVariableParseMode;
using enum VeskLive::TEvaluationCompareMode;
using enum VeskLive::TTargetValueWeather;
using enum VeskLive::TVariableDataType;
using enum VeskLive::TAnalogCorrectionMode;
using enum VeskLive::TAnalogLimitMode;
using enum VeskLive::TAnalogLimitMinMaxMode;
using enum VeskLive::TAnalogDirectionMode;
using enum VeskLive::TWindspeedUnits;
using VeskLive::TVariableValueState;
using VeskLive::TVariableParseMode;
using VeskLive::TEvaluationCompareMode;
using VeskLive::TTargetValueWeather;
using VeskLive::TVariableDataType;
using VeskLive::TAnalogCorrectionMode;
using VeskLive::TAnalogLimitMode;
using VeskLive::TAnalogLimitMinMaxMode;
using VeskLive::TAnalogDirectionMode;
using VeskLive::TWindspeedUnits;

// The value record of a variable; copied by value.
struct TVariableValue
{
    QString Parsed;
    // A newly made record counts as valid with value 0, unlike one that went through Reset.
    TVariableValueState State = vvsValid;
    double FloatValue = 0;
    double ScaleValue = 0;
    QString StrValue;
    TVeskLEDColor LEDColor = vkcOff;

    // Before every evaluation; the parsed text stays.
    void Reset()
    {
        // Starts from invalid, so an evaluation that ends without setting a state does not pass
        // off the zeros below as a real value.
        State = vvsInvalid;
        FloatValue = 0;
        ScaleValue = 0;
        StrValue.clear();
        LEDColor = vkcOff;
    }
};

// German display names, indexed by value.
QString VariableValueStateName(TVariableValueState aState);
QString VariableParseModeName(TVariableParseMode aMode);
QString EvaluationCompareModeName(TEvaluationCompareMode aMode);
QString TargetValueWeatherName(TTargetValueWeather aValue);
QString TargetValueDigitalName(bool aValue);
QString VariableDataTypeName(TVariableDataType aValue);
QString AnalogCorrectionModeName(TAnalogCorrectionMode aValue);
QString AnalogLimitModeName(TAnalogLimitMode aValue);
QString AnalogLimitMinMaxModeName(TAnalogLimitMinMaxMode aValue);
QString AnalogDirectionModeName(TAnalogDirectionMode aValue);
QString LEDColorDisplayName(TVeskLEDColor aValue);
