/*
 * Turns mode and image type values into translated display names by using each enum value as an
 * index into an array of names.
 */
#include "live/dataset_types.h"
#include "platform/ui_text.h"

#include <QCoreApplication>

namespace
{
// N is deduced from the array, so the range check follows its length: with 7 names, index 6 is the
// last hit and 7 gives an empty string.
template<size_t N> QString Pick(const char* const (&aNames)[N], int aIndex)
{
    if (aIndex < 0 || aIndex >= int(N))
        return QString();
    return TUiText::tr(aNames[aIndex]);
}
} // namespace

QString ResourceModeName(TResourceMode aMode)
{
    // The order must match TResourceMode: rmStaticText is 3 and picks "Fixer Text". The macro only
    // marks the text; Pick translates it on each call.
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Variablenwert"), QT_TRANSLATE_NOOP("TUiText", "Variablenbeschreibung"), QT_TRANSLATE_NOOP("TUiText", "Seitenname"),
                                        QT_TRANSLATE_NOOP("TUiText", "Fixer Text"),    QT_TRANSLATE_NOOP("TUiText", "Fixes Bild"),            QT_TRANSLATE_NOOP("TUiText", "Fixer Zustand")};
    return Pick(names, int(aMode));
}

QString AnimationImageTypeName(TAnimationImageType aType)
{
    // The order must match TAnimationImageType: aitAnimationHalt is 3 and picks "Stoppbild".
    static const char* const names[] = {QT_TRANSLATE_NOOP("TUiText", "Fixes Bild"),      QT_TRANSLATE_NOOP("TUiText", "Startbild"),   QT_TRANSLATE_NOOP("TUiText", "Endbild"),     QT_TRANSLATE_NOOP("TUiText", "Stoppbild"),
                                        QT_TRANSLATE_NOOP("TUiText", "Deaktiviertbild"), QT_TRANSLATE_NOOP("TUiText", "Fehlerbild"),  QT_TRANSLATE_NOOP("TUiText", "Ungültigbild")};
    return Pick(names, int(aType));
}
