#include "model/vesk_types.h"
#include <QColor>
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

const QList<QColor>& VeskLEDDisplayColors()
{
    static const QList<QColor> colors = {QColor(0, 0, 0),     QColor(255, 0, 0),   QColor(0, 255, 0),
                                         QColor(255, 255, 0), QColor(0, 0, 255),   QColor(255, 0, 255),
                                         QColor(0, 255, 255), QColor(255, 255, 255)};
    return colors;
}
