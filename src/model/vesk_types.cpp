#include "model/vesk_types.h"
#include <QCoreApplication>

const QStringList& VeskLEDColorNames()
{
    static const QStringList names = {
        QCoreApplication::translate("veskTypes", "Aus"),     QCoreApplication::translate("veskTypes", "Rot"),
        QCoreApplication::translate("veskTypes", "Grün"),    QCoreApplication::translate("veskTypes", "Gelb"),
        QCoreApplication::translate("veskTypes", "Blau"),    QCoreApplication::translate("veskTypes", "Magenta"),
        QCoreApplication::translate("veskTypes", "Cyan"),    QCoreApplication::translate("veskTypes", "Weiß")};
    return names;
}
