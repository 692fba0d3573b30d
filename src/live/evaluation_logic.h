#pragma once
// The evaluation steps of custom variables and their rules, free of the item
// model: compare modes, the preset tables, the digital words, the analog
// correction and limits, the scaling and the value-change-time text.
#include "live/variable_types.h"

#include <QString>

// The test of one rule; aMode outside the type raises
// "TResourceEvaluation.Compare: Missing CompareMode!".
bool EvaluationCompare(int aMode, const QString& aCompareValue, const TVariableValue& aValue);

// Weather preset: the service's icon code and the target text of a value.
QString WeatherCompareValue(TTargetValueWeather aValue);
QString WeatherTargetText(TTargetValueWeather aValue);

// Beaufort preset: the name of level 0..12 and its lower bound in a unit.
constexpr int cBeaufortLevels = 13;
QString BeaufortLevelName(int aLevel);
QString BeaufortLevelThreshold(int aLevel, TWindspeedUnits aUnits);

// The digital words ("ON", "0", ...): trimmed, ASCII upper-cased, compared exactly.
bool DigitalWordToNumber(const QString& aText, double& aNumber);

// "vor 3 Minuten geändert" and the like, from the change time and now (days).
QString ValueChangeTimeText(double aChangeTime, double aNow);

// The analog settings of a custom variable with the operations that derive the
// values in use from the modes.
struct TAnalogSettings
{
    TAnalogCorrectionMode CorrectionMode = acmDisabled;
    double CorrectionCustomInput0 = 0;
    double CorrectionCustomDestination0 = 0;
    double CorrectionCustomInput1 = 1;
    double CorrectionCustomDestination1 = 1;
    TAnalogLimitMode LimitMode = almPercent;
    double LimitCustomMinimum = 0;
    TAnalogLimitMinMaxMode LimitCustomMinimumMode = almmmNoLimit;
    double LimitCustomMaximum = 100;
    TAnalogLimitMinMaxMode LimitCustomMaximumMode = almmmNoLimit;
    TAnalogDirectionMode DirectionMode = admDisabled;
    bool DirectionCustomSignInvertDirection = false;
    double DirectionCustomSignZeroTolerance = 1;

    double UsedAnalogCorrectionInput0() const;
    double UsedAnalogCorrectionDestination0() const;
    double UsedAnalogCorrectionInput1() const;
    double UsedAnalogCorrectionDestination1() const;
    double UsedAnalogLimitMinimum() const;
    TAnalogLimitMinMaxMode UsedAnalogLimitMinimumMode() const;
    double UsedAnalogLimitMaximum() const;
    TAnalogLimitMinMaxMode UsedAnalogLimitMaximumMode() const;
    double UsedAnalogDirectionZeroTolerance() const;
    bool UsedAnalogDirectionInvertDirection() const;

    // Reads the parsed text as a number, corrects and limits it.
    void Evaluate(TVariableValue& aValue) const;
    // Signed scale for the direction modes; aMinimum/aMaximum the scale range.
    double SignedScale(double aNumber, double aMinimum, double aMaximum) const;
};

// The linear 0..1 scale of a number in a range (0 for an empty range).
double LinearScale(double aNumber, double aMinimum, double aMaximum);
// The platform's floating-point equality with default tolerance.
bool VariableSameValue(double aA, double aB);
