/*
 * Turns the values of four key enums into the texts shown for them. The German literals are source
 * texts for TUiText::tr, which is asked on each call, so nothing is cached here; rewording a
 * literal also changes the key its translation is found under. The four functions share no state
 * and work alike.
 */
#include "design/key_types.h"
#include "platform/ui_text.h"

#include <QCoreApplication>

QString ButtonClickTypeName(TButtonClickType aValue)
{
    // Without a default branch, a compiler can warn when a new enumerator has no case here.
    switch (aValue) {
    case bctSingleClick: return TUiText::tr("Einfachklick");
    case bctDoubleCLick: return TUiText::tr("Doppelklick");
    case bctTrippleClick: return TUiText::tr("Dreifachklick");
    case bctLongtimeClick: return TUiText::tr("Langer Tastendruck");
    case bctOnPress: return TUiText::tr("Beim Drücken");
    case bctOnRelease: return TUiText::tr("Beim Loslassen");
    }
    // Reached only by a number outside the enumerators: the click types end at 5, so a cast 6
    // gives an empty string.
    return QString();
}

QString ButtonFunctionModeName(TButtonFunctionMode aValue)
{
    switch (aValue) {
    case bfmDirectMQTTCommand: return TUiText::tr("Direkten MQTT Befehl senden");
    case bfmNavigation: return TUiText::tr("Navigieren");
    case bfmPlaySound: return TUiText::tr("Sound abspielen");
    case bfmStopSound: return TUiText::tr("Sound anhalten");
    case bfmVariable: return TUiText::tr("Variable ändern");
    }
    return QString();
}

QString ButtonNavigationModeName(TButtonNavigationMode aValue)
{
    switch (aValue) {
    case bnmFirstPage: return TUiText::tr("Erste Seite");
    case bnmLastPage: return TUiText::tr("Letzte Seite");
    case bnmNextPage: return TUiText::tr("Nächste Seite");
    case bnmPrevPage: return TUiText::tr("Vorige Seite");
    case bnmCustomPage: return TUiText::tr("Benutzerdefinierte Seite");
    }
    return QString();
}

QString ButtonVariableModeName(TButtonVariableMode aValue)
{
    switch (aValue) {
    case bvmSetToMin: return TUiText::tr("Auf Minimum setzen");
    case bvmSetToMax: return TUiText::tr("Auf Maximum setzen");
    case bvmToggleMinMax: return TUiText::tr("Wechsel zwischen Minimum & Maximum");
    // The plain labels belong to the variants without overflow; only the two with overflow say so
    // in their text.
    case bvmDecrementWithoutOverflowByCustomValue: return TUiText::tr("Wert verkleinern");
    case bvmIncrementWithoutOverflowByCustomValue: return TUiText::tr("Wert vergrößern");
    case bvmDecrementWithOverflowByCustomValue: return TUiText::tr("Wert mit Überlauf verkleinern");
    case bvmIncrementWithOverflowByCustomValue: return TUiText::tr("Wert mit Überlauf vergrößern");
    case bvmSetToCustomValue: return TUiText::tr("Wert setzen auf");
    case bvmSendOnly: return TUiText::tr("Nur aktuellen Wert versenden");
    }
    return QString();
}
