#pragma once
// Steps that several roads take the same way.
#include "road.h"

#include "controls/list_view.h"
#include "framework/item_classes.h"
#include "framework/program_entry.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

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

// Adds a folder below the project's row (or the row aParent) and names it by
// typing, as a person does; aEntry is the add menu's entry in the program's
// language.
inline void AddFolder(TRoad& aRoad, const QString& aName, const QString& aParent = QString(),
                      const QString& aEntry = QStringLiteral("Ordner"))
{
    const TW tree = ProjectTree(aRoad);
    aRoad.Click(aRoad.ItemRect(tree, aParent.isEmpty() ? ProjectRow(aRoad) : aParent).center());
    aRoad.ClickAction(QStringLiteral("ActionProjectTreeAdd"));
    aRoad.ClickMenu({ aEntry });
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

// Opens a layout by its node and the tree's edit action. Under openbox on a
// loaded machine the second press of a double click was seen to go missing
// before the program; a road that needs the desktop opens the layout so.
inline TW OpenLayoutByEditAction(TRoad& aRoad, const QString& aLayout)
{
    const TW tree = ProjectTree(aRoad);
    aRoad.WaitUntil([&] { return !aRoad.ItemRect(tree, aLayout).isEmpty(); }, QStringLiteral("the layout shows in the tree"));
    aRoad.Click(aRoad.ItemRect(tree, aLayout).center());
    aRoad.ClickAction(QStringLiteral("ActionProjectTreeEdit"));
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

// Where a row of a list of the program's own (watch list, library list,
// event log) shows.
inline TW InnerView(TRoad& aRoad, const QString& aListName)
{
    const TW list = aRoad.WaitFor(ByName(aListName));
    return aRoad.Gui([&] {
        auto* view = qobject_cast<TListView*>(list.data());
        return TW(view ? view->CurrentView() : nullptr);
    });
}

// Selects the project's row and chooses an entry of the tree's "Hinzufügen" menu.
inline void AddToProject(TRoad& aRoad, const QString& aEntry)
{
    aRoad.Click(aRoad.ItemRect(ProjectTree(aRoad), ProjectRow(aRoad)).center());
    aRoad.ClickAction(QStringLiteral("ActionProjectTreeAdd"));
    aRoad.ClickMenu({ aEntry });
}

// The screen centre of the tab that shows the widget named aName.
inline QPoint TabOf(TRoad& aRoad, const QString& aName)
{
    const TW page = aRoad.WaitFor(ByName(aName).Hidden());
    aRoad.WaitPlaced();
    return aRoad.Gui([&] {
        for (QWidget* w = page; w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(page))
                        return tabs->tabBar()->mapToGlobal(tabs->tabBar()->tabRect(i).center());
        return QPoint();
    });
}

// Projekt > Beenden; the changes are not kept (the question is answered "Nein").
inline void QuitWithoutSaving(TRoad& aRoad)
{
    aRoad.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
    const TW no = aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")));
    aRoad.Click(no);
    aRoad.WaitProgramEnded();
}

// On the GUI thread: every display text of a view's rows, children included;
// with aColumn, the texts of that column.
inline QStringList RowTexts(const TW& aView, int aColumn = 0)
{
    QStringList texts;
    auto* view = qobject_cast<QAbstractItemView*>(aView.data());
    if (!view || !view->model())
        return texts;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& aParent) {
        for (int row = 0; row < view->model()->rowCount(aParent); ++row) {
            const QModelIndex index = view->model()->index(row, 0, aParent);
            texts << view->model()->index(row, aColumn, aParent).data(Qt::DisplayRole).toString();
            walk(index);
        }
    };
    walk(view->rootIndex());
    return texts;
}

// The next run in aHome starts in English: the language module lies beside
// the built program, and the choice is the user's registry value. False when
// either cannot be had.
inline bool ChooseEnglish(const QString& aHome)
{
    using namespace vesk::platform;
    qputenv("VESK_HOME", QFile::encodeName(aHome));
    SetProgramFilePath(QStringLiteral(VESK_PROGRAM_FILE));
    if (!QFileInfo::exists(GetLanguageFileName(1)))
        return false;
    TRegistry registry(GetRegistryRootKey());
    return registry.OpenKey(LanguageRegistryKey(), true) && registry.WriteString(ProgramFilePath(), QStringLiteral("EN"));
}

} // namespace road_steps
