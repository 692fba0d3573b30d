#include "design/design_types.h"

#include <QCoreApplication>

QString ResourceAssignmentModeName(TResourceAssignmentMode aMode)
{
    switch (aMode) {
    case ramLocalDataset: return QCoreApplication::translate("VeskDesign", "Statische Zuordnung");
    case ramDataAssignment:
        return QCoreApplication::translate("VeskDesign", "Dynamische Zuordnung (Zuordnung erst im Switchdesign)");
    }
    return QString();
}
