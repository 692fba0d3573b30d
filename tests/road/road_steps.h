#pragma once
// Steps that several roads take the same way.
#include "road.h"

#include <QStringList>

namespace road_steps {

inline const QStringList kNoLibrary = { QStringLiteral("-GlobalRepositoryEmpty") };

inline TW ProjectTree(TRoad& aRoad)
{
    return aRoad.WaitFor(ByName(QStringLiteral("TreeViewProjectTree")));
}

// The project tree's first row, which is the project itself.
inline QString ProjectRow(TRoad& aRoad)
{
    const QStringList rows = aRoad.ItemTexts(ProjectTree(aRoad));
    return rows.isEmpty() ? QString() : rows.first();
}

// Opens a layout by a double click on its node in the project tree.
inline TW OpenLayoutFromTree(TRoad& aRoad, const QString& aLayout)
{
    const TW tree = ProjectTree(aRoad);
    aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aLayout).isEmpty(); }, QStringLiteral("the layout shows in the tree"));
    aRoad.DoubleClick(aRoad.ItemRect(tree, aLayout).center());
    return aRoad.WaitFor(ByClass(QStringLiteral("TSwitchDesignMDIForm")));
}

} // namespace road_steps
