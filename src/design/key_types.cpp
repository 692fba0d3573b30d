#include "design/key_types.h"

#include <QCoreApplication>

namespace
{
QString Tr(const char* aText)
{
    return QCoreApplication::translate("VeskKeys", aText);
}
} // namespace

QString ButtonClickTypeName(TButtonClickType aValue)
{
    switch (aValue) {
    case bctSingleClick: return Tr("Einfachklick");
    case bctDoubleCLick: return Tr("Doppelklick");
    case bctTrippleClick: return Tr("Dreifachklick");
    case bctLongtimeClick: return Tr("Langer Tastendruck");
    case bctOnPress: return Tr("Beim Drücken");
    case bctOnRelease: return Tr("Beim Loslassen");
    }
    return QString();
}

QString ButtonFunctionModeName(TButtonFunctionMode aValue)
{
    switch (aValue) {
    case bfmDirectMQTTCommand: return Tr("Direkten MQTT Befehl senden");
    case bfmNavigation: return Tr("Navigieren");
    case bfmPlaySound: return Tr("Sound abspielen");
    case bfmStopSound: return Tr("Sound anhalten");
    case bfmVariable: return Tr("Variable ändern");
    }
    return QString();
}

QString ButtonNavigationModeName(TButtonNavigationMode aValue)
{
    switch (aValue) {
    case bnmFirstPage: return Tr("Erste Seite");
    case bnmLastPage: return Tr("Letzte Seite");
    case bnmNextPage: return Tr("Nächste Seite");
    case bnmPrevPage: return Tr("Vorige Seite");
    case bnmCustomPage: return Tr("Benutzerdefinierte Seite");
    }
    return QString();
}

QString ButtonVariableModeName(TButtonVariableMode aValue)
{
    switch (aValue) {
    case bvmSetToMin: return Tr("Auf Minimum setzen");
    case bvmSetToMax: return Tr("Auf Maximum setzen");
    case bvmToggleMinMax: return Tr("Wechsel zwischen Minimum & Maximum");
    case bvmDecrementWithoutOverflowByCustomValue: return Tr("Wert verkleinern");
    case bvmIncrementWithoutOverflowByCustomValue: return Tr("Wert vergrößern");
    case bvmDecrementWithOverflowByCustomValue: return Tr("Wert mit Überlauf verkleinern");
    case bvmIncrementWithOverflowByCustomValue: return Tr("Wert mit Überlauf vergrößern");
    case bvmSetToCustomValue: return Tr("Wert setzen auf");
    case bvmSendOnly: return Tr("Nur aktuellen Wert versenden");
    }
    return QString();
}
