/*
 * Turns the enumeration values of variables into display texts, German at the source and passed
 * through translation. Each function for an enumeration keeps a static table of source texts and
 * hands it with the value to one helper, which checks the index and translates the single text
 * asked for. Tables and enumerations are tied by position alone, so an enumerator that is
 * inserted, moved or removed needs the same change in its table.
 */
#include "live/variable_types.h"
#include "platform/ui_text.h"

#include <QCoreApplication>

namespace
{

// N is deduced because the parameter is a reference to an array; as a plain pointer the table
// would lose its length. The bound therefore follows by itself when a text is added.
template <size_t N>
QString pick(const char* const (&aNames)[N], int aIndex)
{
    // With the 3 texts of VariableParseModeName, index 2 gives the last one, while 3 and -1 give a
    // null QString instead of a read outside the table.
    if (aIndex < 0 || aIndex >= int(N))
        return QString();
    // The tables hold untranslated literals and the lookup runs at each call, so a change of
    // translation shows at the next call.
    return TUiText::tr(aNames[aIndex]);
}
} // namespace

QString VariableValueStateName(TVariableValueState aState)
{
    // QT_TRANSLATE_NOOP only marks a literal for lupdate, which could not find it through the
    // variable that pick passes to tr. "Deaktiviert" also stands in the correction and direction
    // tables; with the same context and source text, they share one translation.
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Gültig"), QT_TRANSLATE_NOOP("TUiText", "Fehler"), QT_TRANSLATE_NOOP("TUiText", "Deaktiviert"), QT_TRANSLATE_NOOP("TUiText", "Ungültig"), QT_TRANSLATE_NOOP("TUiText", "Ausgeblendet")};
    return pick(names, int(aState));
}

QString VariableParseModeName(TVariableParseMode aMode)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Direkt"), QT_TRANSLATE_NOOP("TUiText", "JSON (automatische Auswahlliste)"),
                                        QT_TRANSLATE_NOOP("TUiText", "JSON (manuelle Direkteingabe)")};
    return pick(names, int(aMode));
}

QString EvaluationCompareModeName(TEvaluationCompareMode aMode)
{
    // Text tests come in pairs, the negation right after the plain test: 8 is "Text enthält", 9
    // "Text enthält nicht". The last entry, 12, names no comparison.
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("TUiText", "Text ist gleich"), QT_TRANSLATE_NOOP("TUiText", "Text ist nicht gleich"), QT_TRANSLATE_NOOP("TUiText", "Zahlenwert ist kleiner"),
        QT_TRANSLATE_NOOP("TUiText", "Zahlenwert ist kleiner gleich"), QT_TRANSLATE_NOOP("TUiText", "Zahlenwert ist größer"), QT_TRANSLATE_NOOP("TUiText", "Zahlenwert ist größer gleich"),
        QT_TRANSLATE_NOOP("TUiText", "Text ist leer"), QT_TRANSLATE_NOOP("TUiText", "Text ist nicht leer"), QT_TRANSLATE_NOOP("TUiText", "Text enthält"), QT_TRANSLATE_NOOP("TUiText", "Text enthält nicht"),
        QT_TRANSLATE_NOOP("TUiText", "Text beginnt mit"), QT_TRANSLATE_NOOP("TUiText", "Text beginnt nicht mit"), QT_TRANSLATE_NOOP("TUiText", "ansonsten")};
    return pick(names, int(aMode));
}

QString TargetValueWeatherName(TTargetValueWeather aValue)
{
    // Each condition takes two entries, day on the even index and night on the odd one: tvwDayRain
    // is 10, tvwNightRain 11, "Nacht - Regen".
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("TUiText", "Tag - Klar"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Klar"), QT_TRANSLATE_NOOP("TUiText", "Tag - Leicht bewölkt"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Leicht bewölkt"),
        QT_TRANSLATE_NOOP("TUiText", "Tag - Bewölkt"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Bewölkt"), QT_TRANSLATE_NOOP("TUiText", "Tag - Stark bewölkt"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Stark bewölkt"),
        QT_TRANSLATE_NOOP("TUiText", "Tag - Schauer"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Schauer"), QT_TRANSLATE_NOOP("TUiText", "Tag - Regen"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Regen"), QT_TRANSLATE_NOOP("TUiText", "Tag - Gewitter"),
        QT_TRANSLATE_NOOP("TUiText", "Nacht - Gewitter"), QT_TRANSLATE_NOOP("TUiText", "Tag - Schnee"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Schnee"), QT_TRANSLATE_NOOP("TUiText", "Tag - Nebel"), QT_TRANSLATE_NOOP("TUiText", "Nacht - Nebel")};
    return pick(names, int(aValue));
}

QString TargetValueDigitalName(bool aValue)
{
    // Both literals stand directly inside tr, where lupdate finds them unmarked.
    return aValue ? TUiText::tr("Ein") : TUiText::tr("Aus");
}

QString VariableDataTypeName(TVariableDataType aValue)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Digital"), QT_TRANSLATE_NOOP("TUiText", "Analog"), QT_TRANSLATE_NOOP("TUiText", "Text"), QT_TRANSLATE_NOOP("TUiText", "Datum/Zeit (ISO-8601)"), QT_TRANSLATE_NOOP("TUiText", "Wetter")};
    return pick(names, int(aValue));
}

QString AnalogCorrectionModeName(TAnalogCorrectionMode aValue)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Deaktiviert"), QT_TRANSLATE_NOOP("TUiText", "m/s in km/h"), QT_TRANSLATE_NOOP("TUiText", "km/h in m/s"), QT_TRANSLATE_NOOP("TUiText", "Benutzerdefiniert")};
    return pick(names, int(aValue));
}

QString AnalogLimitModeName(TAnalogLimitMode aValue)
{
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("TUiText", "Prozent (0-100)"), QT_TRANSLATE_NOOP("TUiText", "Promille (0-1000)"), QT_TRANSLATE_NOOP("TUiText", "Innentemperatur (°C)"), QT_TRANSLATE_NOOP("TUiText", "Außentemperatur (°C)"),
        QT_TRANSLATE_NOOP("TUiText", "Windgeschwindigkeit (Knoten)"), QT_TRANSLATE_NOOP("TUiText", "Windgeschwindigkeit (m/s)"), QT_TRANSLATE_NOOP("TUiText", "Windgeschwindigkeit (km/h)"),
        QT_TRANSLATE_NOOP("TUiText", "Windrichtung (Grad)"), QT_TRANSLATE_NOOP("TUiText", "Benutzerdefiniert")};
    return pick(names, int(aValue));
}

QString AnalogLimitMinMaxModeName(TAnalogLimitMinMaxMode aValue)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Wert nicht begrenzen"), QT_TRANSLATE_NOOP("TUiText", "Wert begrenzen"), QT_TRANSLATE_NOOP("TUiText", "Status Deaktiviert"),
                                        QT_TRANSLATE_NOOP("TUiText", "Status Fehler"), QT_TRANSLATE_NOOP("TUiText", "Status Ungültig"), QT_TRANSLATE_NOOP("TUiText", "Status Ausgeblendet")};
    return pick(names, int(aValue));
}

QString AnalogDirectionModeName(TAnalogDirectionMode aValue)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Deaktiviert"), QT_TRANSLATE_NOOP("TUiText", "Automatisch (abhängig vom Vorzeichen)"),
                                        QT_TRANSLATE_NOOP("TUiText", "Benutzerdefiniert (abhängig vom Vorzeichen)")};
    return pick(names, int(aValue));
}

QString LEDColorDisplayName(TVeskLEDColor aValue)
{
    // TVeskLEDColor is not one of the VeskLive enumerations, so a change to its order must be
    // carried over here as well.
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Aus"), QT_TRANSLATE_NOOP("TUiText", "Rot"), QT_TRANSLATE_NOOP("TUiText", "Grün"), QT_TRANSLATE_NOOP("TUiText", "Gelb"), QT_TRANSLATE_NOOP("TUiText", "Blau"), QT_TRANSLATE_NOOP("TUiText", "Magenta"), QT_TRANSLATE_NOOP("TUiText", "Cyan"), QT_TRANSLATE_NOOP("TUiText", "Weiß")};
    return pick(names, int(aValue));
}
