/*
 * Maps an assignment mode to its translated label; with no default case, other values fall through
 * to the empty string.
 */
#include "design/design_types.h"
#include "platform/ui_text.h"

#include <QCoreApplication>

QString ResourceAssignmentModeName(TResourceAssignmentMode aMode)
{
    switch (aMode) {
    case ramLocalDataset: return TUiText::tr("Statische Zuordnung");
    case ramDataAssignment:
        return TUiText::tr("Dynamische Zuordnung (Zuordnung erst im Switchdesign)");
    }
    return QString();
}
