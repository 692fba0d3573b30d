#include "live/dataset_types.h"

#include <QCoreApplication>

namespace
{
template<size_t N> QString Pick(const char* const (&aNames)[N], int aIndex)
{
    if (aIndex < 0 || aIndex >= int(N))
        return QString();
    return QCoreApplication::translate("VeskDataset", aNames[aIndex]);
}
} // namespace

QString ResourceModeName(TResourceMode aMode)
{
    static const char* const names[] = {"Variablenwert", "Variablenbeschreibung", "Seitenname",
                                        "Fixer Text",    "Fixes Bild",            "Fixer Zustand"};
    return Pick(names, int(aMode));
}

QString AnimationImageTypeName(TAnimationImageType aType)
{
    static const char* const names[] = {"Fixes Bild",      "Startbild",   "Endbild",     "Stoppbild",
                                        "Deaktiviertbild", "Fehlerbild",  "Ungültigbild"};
    return Pick(names, int(aType));
}
