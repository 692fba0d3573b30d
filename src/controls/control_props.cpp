/*
 * Keeps the extra attributes as dynamic properties on the object itself, so a value goes when its
 * object goes; getters give a default for a null object or an unset attribute, and setters ignore
 * a null object.
 */
#include "controls/control_props.h"

#include <QVariant>
#include <QWidget>

namespace {
const char* const cTag = "Tag";
const char* const cAlign = "Align";
const char* const cAlignWithMargins = "AlignWithMargins";
const char* const cMargins = "Margins";
} // namespace

qint64 ComponentTag(const QObject* aComponent)
{
    return aComponent ? aComponent->property(cTag).toLongLong() : 0;
}

void SetComponentTag(QObject* aComponent, qint64 aTag)
{
    if (aComponent)
        aComponent->setProperty(cTag, aTag);
}

TAlign ControlAlign(const QWidget* aControl)
{
    const QVariant v = aControl ? aControl->property(cAlign) : QVariant();
    // An unset property reads as an invalid QVariant, which is kept apart from a stored 0.
    return v.isValid() ? TAlign(v.toInt()) : alNone;
}

void SetControlAlign(QWidget* aControl, TAlign aAlign)
{
    if (aControl)
        aControl->setProperty(cAlign, int(aAlign));
}

bool ControlAlignWithMargins(const QWidget* aControl)
{
    return aControl && aControl->property(cAlignWithMargins).toBool();
}

void SetControlAlignWithMargins(QWidget* aControl, bool aValue)
{
    if (aControl)
        aControl->setProperty(cAlignWithMargins, aValue);
}

QMargins ControlMargins(const QWidget* aControl)
{
    const QVariant v = aControl ? aControl->property(cMargins) : QVariant();
    // Margins set to 0 are still a valid QVariant and come back as 0, not as 3.
    return v.isValid() ? v.value<QMargins>() : QMargins(3, 3, 3, 3);
}

void SetControlMargins(QWidget* aControl, const QMargins& aMargins)
{
    if (aControl)
        aControl->setProperty(cMargins, QVariant::fromValue(aMargins));
}
