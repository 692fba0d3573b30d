#include "model/vesk_types.h"
#include "platform/ui_text.h"
#include <QColor>
#include <QCoreApplication>

QStringList VeskLEDColorNames()
{
    // Made on each call: a list kept from an earlier call would miss a later language module.
    return {TUiText::tr("Aus"),  TUiText::tr("Rot"),     TUiText::tr("Grün"), TUiText::tr("Gelb"),
            TUiText::tr("Blau"), TUiText::tr("Magenta"), TUiText::tr("Cyan"), TUiText::tr("Weiß")};
}

const QList<QColor>& VeskLEDDisplayColors()
{
    static const QList<QColor> colors = {QColor(0, 0, 0),     QColor(255, 0, 0),   QColor(0, 255, 0),
                                         QColor(255, 255, 0), QColor(0, 0, 255),   QColor(255, 0, 255),
                                         QColor(0, 255, 255), QColor(255, 255, 255)};
    return colors;
}
