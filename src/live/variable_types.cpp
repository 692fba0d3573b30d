#include "live/variable_types.h"

#include <QCoreApplication>

namespace
{
QString tr(const char* aText) { return QCoreApplication::translate("VeskLive", aText); }

template <size_t N>
QString pick(const char* const (&aNames)[N], int aIndex)
{
    if (aIndex < 0 || aIndex >= int(N))
        return QString();
    return tr(aNames[aIndex]);
}
} // namespace

QString VariableValueStateName(TVariableValueState aState)
{
    static const char* const names[] = {"Gültig", "Fehler", "Deaktiviert", "Ungültig", "Ausgeblendet"};
    return pick(names, int(aState));
}

QString VariableParseModeName(TVariableParseMode aMode)
{
    static const char* const names[] = {"Direkt", "JSON (automatische Auswahlliste)",
                                        "JSON (manuelle Direkteingabe)"};
    return pick(names, int(aMode));
}

QString EvaluationCompareModeName(TEvaluationCompareMode aMode)
{
    static const char* const names[] = {
        "Text ist gleich", "Text ist nicht gleich", "Zahlenwert ist kleiner",
        "Zahlenwert ist kleiner gleich", "Zahlenwert ist größer", "Zahlenwert ist größer gleich",
        "Text ist leer", "Text ist nicht leer", "Text enthält", "Text enthält nicht",
        "Text beginnt mit", "Text beginnt nicht mit", "ansonsten"};
    return pick(names, int(aMode));
}

QString TargetValueWeatherName(TTargetValueWeather aValue)
{
    static const char* const names[] = {
        "Tag - Klar", "Nacht - Klar", "Tag - Leicht bewölkt", "Nacht - Leicht bewölkt",
        "Tag - Bewölkt", "Nacht - Bewölkt", "Tag - Stark bewölkt", "Nacht - Stark bewölkt",
        "Tag - Schauer", "Nacht - Schauer", "Tag - Regen", "Nacht - Regen", "Tag - Gewitter",
        "Nacht - Gewitter", "Tag - Schnee", "Nacht - Schnee", "Tag - Nebel", "Nacht - Nebel"};
    return pick(names, int(aValue));
}

QString TargetValueDigitalName(bool aValue)
{
    return aValue ? tr("Ein") : tr("Aus");
}

QString VariableDataTypeName(TVariableDataType aValue)
{
    static const char* const names[] = {"Digital", "Analog", "Text", "Datum/Zeit (ISO-8601)", "Wetter"};
    return pick(names, int(aValue));
}

QString AnalogCorrectionModeName(TAnalogCorrectionMode aValue)
{
    static const char* const names[] = {"Deaktiviert", "m/s in km/h", "km/h in m/s", "Benutzerdefiniert"};
    return pick(names, int(aValue));
}

QString AnalogLimitModeName(TAnalogLimitMode aValue)
{
    static const char* const names[] = {
        "Prozent (0-100)", "Promille (0-1000)", "Innentemperatur (°C)", "Außentemperatur (°C)",
        "Windgeschwindigkeit (Knoten)", "Windgeschwindigkeit (m/s)", "Windgeschwindigkeit (km/h)",
        "Windrichtung (Grad)", "Benutzerdefiniert"};
    return pick(names, int(aValue));
}

QString AnalogLimitMinMaxModeName(TAnalogLimitMinMaxMode aValue)
{
    static const char* const names[] = {"Wert nicht begrenzen", "Wert begrenzen", "Status Deaktiviert",
                                        "Status Fehler", "Status Ungültig", "Status Ausgeblendet"};
    return pick(names, int(aValue));
}

QString AnalogDirectionModeName(TAnalogDirectionMode aValue)
{
    static const char* const names[] = {"Deaktiviert", "Automatisch (abhängig vom Vorzeichen)",
                                        "Benutzerdefiniert (abhängig vom Vorzeichen)"};
    return pick(names, int(aValue));
}

QString LEDColorDisplayName(TVeskLEDColor aValue)
{
    static const char* const names[] = {"Aus", "Rot", "Grün", "Gelb", "Blau", "Magenta", "Cyan", "Weiß"};
    return pick(names, int(aValue));
}
