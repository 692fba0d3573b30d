#pragma once
// Steps that several roads take the same way.
#include "road.h"

#include "framework/item_classes.h"
#include "model/global_repository.h"
#include "model/project.h"

#include <QStringList>

#include <functional>
#include <memory>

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

// Adds a folder below the project's row and names it by typing, as a person does.
inline void AddFolder(TRoad& aRoad, const QString& aName)
{
    const TW tree = ProjectTree(aRoad);
    aRoad.Click(aRoad.ItemRect(tree, ProjectRow(aRoad)).center());
    aRoad.ClickAction(QStringLiteral("ActionProjectTreeAdd"));
    aRoad.ClickMenu({ QStringLiteral("Ordner") });
    // The new folder's name is being edited.
    const TW editor = aRoad.WaitFor(ByClass(QStringLiteral("QLineEdit")).Within(tree));
    aRoad.Key(QStringLiteral("Ctrl+A"));
    aRoad.Type(aName);
    aRoad.Key(QStringLiteral("Return"));
    aRoad.WaitUntil([&] { return !editor || !editor->isVisible(); }, QStringLiteral("the name editor closes"));
    aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aName).isEmpty(); },
                    QStringLiteral("the folder \"%1\" shows in the project tree").arg(aName));
}

// Opens a layout by a double click on its node in the project tree.
inline TW OpenLayoutFromTree(TRoad& aRoad, const QString& aLayout)
{
    const TW tree = ProjectTree(aRoad);
    aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aLayout).isEmpty(); }, QStringLiteral("the layout shows in the tree"));
    aRoad.DoubleClick(aRoad.ItemRect(tree, aLayout).center());
    return aRoad.WaitFor(ByClass(QStringLiteral("TSwitchDesignMDIForm")));
}

// Writes a project file before the program runs: aBuild fills a new project,
// which is then saved under aFileName. The shared library the model needs
// meanwhile is made for it and freed with it.
inline bool WriteProjectFile(const QString& aFileName, const std::function<void(TVeskIoTProject&)>& aBuild)
{
    RegisterAllItemClasses();
    std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
    SetGlobalRepository(library.get());
    TVeskIoTProject* project = TVeskIoTProject::New();
    aBuild(*project);
    const bool saved = project->SaveAsToFile(aFileName);
    delete project;
    library.reset(); // which empties the slot
    return saved;
}

} // namespace road_steps
