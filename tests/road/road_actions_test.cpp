// Every action of the main window's menus and tool bars and of the layout
// window's tool bars, triggered once by mouse on a loaded project: the program
// stays alive, no warning or error message appears, and something a person can
// see changes (a window opens, a check mark moves, the window looks different).
// What opens is closed again as a person does: "Abbrechen"/"Schließen" or Escape.
// Everything the walk shows is read as a person reads it: in an English run no
// German text is left, in a German run none of Qt's own English texts.
#include "road_language.h"
#include "road_steps.h"

#include "design/resource_graphic_editable.h"
#include "design/switch_design.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "app/main_form.h"
#include "framework/item_classes.h"
#include "framework/program_entry.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace {

const QString kLayout = QStringLiteral("Road layout");

// Actions left out, each with why: they end the program or reach outside the
// test (a network update check, an outside viewer) and cannot be undone.
const std::set<QString> kLeftOut = {
    QStringLiteral("ActionProjectExit"),           // ends the program
    QStringLiteral("ActionHelpSearchForUpdates"),  // asks the update server on the internet
    QStringLiteral("ActionHelpInstallUpdate"),     // starts the updater
    QStringLiteral("ActionHelpOpenExternalCHM"),   // starts an outside help viewer
    QStringLiteral("ActionHelpOpenExternalPDF"),   // starts an outside PDF viewer
};
// Messages a person is meant to see after an action: the action and a part of
// the text. A language is taken at the next start; English needs its language
// module beside the program (the German runs have none, the English ones have).
const QList<QPair<QString, QString>> kExpectedMessages = {
    { QStringLiteral("ActionLanguageGerman"), QStringLiteral("Neustart") },
    { QStringLiteral("ActionLanguageEnglish"), QStringLiteral("Sprachdatei wurde nicht gefunden") },
};
const QList<QPair<QString, QString>> kExpectedMessagesEnglish = {
    { QStringLiteral("ActionLanguageGerman"), QStringLiteral("restart") },
    { QStringLiteral("ActionLanguageEnglish"), QStringLiteral("restart") },
};
// Faults these roads found and left open: shown on the output, not failed.
const QList<QPair<QString, QString>> kKnownMessages = {};
const QStringList kKnownUnchanged = {
    // Paste right after Copy shows nothing new in the window.
    QStringLiteral("ActionEditPaste"),
};
bool Listed(const QList<QPair<QString, QString>>& aList, const QString& aName, const QString& aText)
{
    for (const auto& [name, text] : aList)
        if (name == aName && aText.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

// Triggered last: they take the loaded project or its windows away.
const QStringList kLast = { QStringLiteral("ActionWindowCloseAll"), QStringLiteral("ActionProjectNew") };

// A project with a broker (not connecting), a variable and a layout whose
// page shows the variable in a text.
void WriteProject(const QString& aFileName)
{
    const bool saved = road_steps::WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        auto* tree = aProject.Repository()->Nodes()->SubNodes();
        auto* broker = new TResourceMQTTBroker();
        broker->SetEditName(QStringLiteral("Road broker"));
        broker->SetAddress(QStringLiteral("127.0.0.1"));
        broker->SetConnect(false);
        tree->AddToEnd(TReferenceNode::CreateManual(broker));
        TResourceMQTTVariable* variable = TResourceMQTTVariable::CreateManual(broker, nullptr);
        variable->SetEditName(QStringLiteral("Road value"));
        tree->AddToEnd(TReferenceNode::CreateManual(variable));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(kLayout);
        tree->AddToEnd(TReferenceNode::CreateManual(design));
        TResourceGraphicText* text = TResourceGraphicText::CreateManual(variable);
        text->SetPosAndSize(QRect(8, 70, 160, 40));
        design->Get(0)->ResourceGraphics()->AddToEnd(text);
    });
    ASSERT_TRUE(saved) << aFileName.toStdString();
}

// One entry a person can click: where it lies is asked anew at click time.
struct TEntry
{
    QPointer<QAction> action;
    QString name;      // object name or text
    QPointer<QMenu> menu;       // in this menu of the menu bar...
    QPointer<QToolBar> toolBar; // ...or on this tool bar
};

QString NameOf(QAction* aAction)
{
    return aAction->objectName().isEmpty() ? aAction->text().remove(QLatin1Char('&')) : aAction->objectName();
}

// What a person sees, to tell whether a click changed anything.
struct TSeen
{
    QList<QPointer<QWidget>> windows;
    QStringList titles;
    QByteArray picture;
    QStringList checks;

    bool operator==(const TSeen& aOther) const
    {
        return windows == aOther.windows && titles == aOther.titles && picture == aOther.picture && checks == aOther.checks;
    }
};

bool IsWindow(QWidget* aWidget)
{
    return aWidget->isVisible() && aWidget->isWindow() && !qobject_cast<QMenu*>(aWidget) &&
           aWidget->windowType() != Qt::ToolTip && aWidget->windowType() != Qt::Popup;
}

// The windows a person sees now (no menus or tool tips). On the GUI thread.
QList<QPointer<QWidget>> OpenWindows()
{
    QList<QPointer<QWidget>> list;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (IsWindow(widget))
            list << widget;
    return list;
}

// On the GUI thread.
TSeen Look(const QList<QPointer<QWidget>>& aShown)
{
    TSeen seen;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (IsWindow(widget)) {
            seen.windows << widget;
            seen.titles << widget->windowTitle();
        }
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const QPointer<QWidget>& widget : aShown)
        if (widget && widget->isVisible()) {
            const QImage image = widget->grab().toImage();
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
            for (QAction* action : widget->findChildren<QAction*>())
                if (action->isCheckable())
                    seen.checks << NameOf(action) + (action->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
        }
    seen.picture = hash.result();
    return seen;
}

class ActionsRoad : public TRoadTest
{
protected:
    using TLanguage = road_language::TLanguage;
    TLanguage fLanguage = TLanguage::German;
    QStringList fForeign; // texts not in the run's language, where they showed

    // The next run starts in English: the program's language module lies
    // beside the built program, and the choice is the user's registry value.
    void ChooseEnglish()
    {
        using namespace vesk::platform;
        fLanguage = TLanguage::English;
        qputenv("VESK_HOME", QFile::encodeName(Home()));
        SetProgramFilePath(QStringLiteral(VESK_PROGRAM_FILE));
        ASSERT_TRUE(QFileInfo::exists(GetLanguageFileName(1))) << "the language module is not built: "
                                                             << GetLanguageFileName(1).toStdString();
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(LanguageRegistryKey(), true));
        ASSERT_TRUE(registry.WriteString(ProgramFilePath(), QStringLiteral("EN")));
    }
    bool English() const { return fLanguage == TLanguage::English; }
    QString Tr(const char* aGerman, const char* aEnglish) const
    {
        return QString::fromUtf8(English() ? aEnglish : aGerman);
    }

    // Reads what the window shows now and keeps what is not in the run's language.
    void Inspect(TRoad& aRoad, const TW& aWindow, const QString& aWhen)
    {
        const QStringList foreign = aRoad.Gui([&] {
            return aWindow ? road_language::Foreign(road_language::ReadableTexts(aWindow), fLanguage) : QStringList();
        });
        for (const QString& text : foreign) {
            const QString entry = text + QStringLiteral("   (") + aWhen + QLatin1Char(')');
            if (!fForeign.contains(entry)) {
                fForeign << entry;
                aRoad.Note(QStringLiteral("not in the run's language: ") + entry);
            }
        }
    }
    void InspectAllWindows(TRoad& aRoad, const QString& aWhen)
    {
        const QList<QPointer<QWidget>> windows = aRoad.Gui([&] {
            QList<QPointer<QWidget>> list;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->isWindow())
                    list << widget;
            return list;
        });
        for (const TW& window : windows)
            Inspect(aRoad, window, aWhen);
    }
    QString Project()
    {
        const QString file = Home() + QStringLiteral("/road.veskiot");
        WriteProject(file);
        return file;
    }

    TW OpenLayout(TRoad& aRoad) { return road_steps::OpenLayoutFromTree(aRoad, kLayout); }

    // Clicks the entry as a person does: the menu's title in the menu bar, then
    // the entry in the menu that opens; or the tool bar's button. False when
    // the entry is not there to be clicked (hidden or disabled by then).
    bool ClickEntry(TRoad& aRoad, const TEntry& aEntry)
    {
        if (aEntry.menu) {
            const QRect title = aRoad.Gui([&] {
                auto* bar = qobject_cast<QMenuBar*>(aEntry.menu->parentWidget());
                if (!bar || !bar->isVisible())
                    return QRect();
                const QRect r = bar->actionGeometry(aEntry.menu->menuAction());
                return QRect(bar->mapToGlobal(r.topLeft()), r.size());
            });
            if (title.isEmpty())
                return false;
            aRoad.Click(title.center());
            aRoad.WaitUntil([&] { return aEntry.menu && aEntry.menu->isVisible(); }, QStringLiteral("the menu opens"));
            Inspect(aRoad, TW(aEntry.menu.data()), QStringLiteral("menu of ") + aEntry.name);
            const QRect item = aRoad.Gui([&] {
                if (!aEntry.action || !aEntry.action->isVisible() || !aEntry.action->isEnabled())
                    return QRect();
                const QRect r = aEntry.menu->actionGeometry(aEntry.action);
                return QRect(aEntry.menu->mapToGlobal(r.topLeft()), r.size());
            });
            if (item.isEmpty()) {
                aRoad.Key(QStringLiteral("Escape"));
                aRoad.WaitUntil([&] { return !aEntry.menu || !aEntry.menu->isVisible(); }, QStringLiteral("the menu closes"));
                return false;
            }
            aRoad.Click(item.center());
            return true;
        }
        const QRect button = aRoad.Gui([&] {
            if (!aEntry.toolBar || !aEntry.action || !aEntry.toolBar->isVisible() || !aEntry.action->isVisible() ||
                !aEntry.action->isEnabled())
                return QRect();
            QWidget* widget = aEntry.toolBar->widgetForAction(aEntry.action);
            if (!widget || !widget->isVisible())
                return QRect();
            return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        });
        if (button.isEmpty())
            return false;
        aRoad.Click(button.center());
        return true;
    }

    // Closes, as a person does, what the click opened; returns what was seen.
    // A warning or an error box is a finding.
    QStringList CloseWhatOpened(TRoad& aRoad, const QList<QPointer<QWidget>>& aBefore, QStringList& aProblems, const QString& aName)
    {
        QStringList opened;
        for (int round = 0; round < 8; ++round) {
            // A dialog may come a moment after the click.
            TW top;
            aRoad.TryWaitUntil([&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    top = popup;
                    return true;
                }
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (IsWindow(widget) && !aBefore.contains(widget)) {
                        top = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : widget;
                        return true;
                    }
                return false;
            }, round == 0 ? 1500 : 800);
            if (!top)
                break;
            bool expected = false;
            const QString what = aRoad.Gui([&] {
                if (!top)
                    return QString();
                QString text = QString::fromLatin1(top->metaObject()->className()) + QStringLiteral(" \"") + top->windowTitle() +
                               QLatin1Char('"');
                if (auto* box = qobject_cast<QMessageBox*>(top.data())) {
                    text += QStringLiteral(": ") + box->text();
                    if (Listed(kKnownMessages, aName, box->text()))
                        qWarning().noquote() << "known fault:" << aName << "shows" << box->text();
                    else if (Listed(English() ? kExpectedMessagesEnglish : kExpectedMessages, aName, box->text()))
                        expected = true;
                    else
                        aProblems << aName + QStringLiteral(" shows a message: ") + box->text();
                }
                return text;
            });
            opened << what;
            aRoad.Note(aName + QStringLiteral(" opened ") + what);
            // The language boxes speak both languages, as they must: the
            // choice may have been made without the module.
            if (!expected)
                Inspect(aRoad, top, aName);
            const bool popup = aRoad.Gui([&] { return top && qobject_cast<QMenu*>(top.data()) != nullptr; });
            TW button;
            if (!popup)
                for (const char* text : { "Abbrechen", "Schließen", "Nein", "OK", "Cancel", "Close", "No" }) {
                    button = aRoad.Find(ByClass(QStringLiteral("QAbstractButton")).AndText(QString::fromUtf8(text)).Within(top));
                    if (button)
                        break;
                }
            if (button)
                aRoad.Click(button);
            else
                aRoad.Key(QStringLiteral("Escape"));
            if (!aRoad.TryWaitUntil([&] { return !top || !top->isVisible(); }, 15000)) {
                aProblems << aName + QStringLiteral(": what it opened does not close by a person's way: ") + what;
                aRoad.Fail(aName + QStringLiteral(" left ") + what + QStringLiteral(" open"));
            }
        }
        return opened;
    }

    // Clicks each entry once and checks the program lives on, shows no
    // warning and changes something a person can see.
    void Walk(TRoad& aRoad, const QList<TEntry>& aEntries, const QList<QPointer<QWidget>>& aShown, QStringList& aProblems,
              QStringList& aUnchanged)
    {
        for (const TEntry& entry : aEntries) {
            const QList<QPointer<QWidget>> beforeWindows = aRoad.Gui(OpenWindows);
            const TSeen before = aRoad.Gui([&] { return Look(aShown); });
            aRoad.Note(QStringLiteral("click ") + entry.name);
            if (!ClickEntry(aRoad, entry)) {
                aRoad.Note(entry.name + QStringLiteral(" is not there to click (hidden or disabled)"));
                continue;
            }
            const QStringList opened = CloseWhatOpened(aRoad, beforeWindows, aProblems, entry.name);
            ASSERT_FALSE(aRoad.ProgramEnded()) << entry.name.toStdString() << " ended the program";
            // Let the window repaint, then look again.
            bool changed = !opened.isEmpty();
            if (!changed)
                changed = aRoad.TryWaitUntil([&] { return !(Look(aShown) == before); }, 1500);
            if (!changed) {
                aUnchanged << entry.name;
                aRoad.Note(entry.name + QStringLiteral(": nothing a person can see changed"));
            }
        }
    }

    static void Order(QList<TEntry>& aEntries)
    {
        QList<TEntry> last;
        for (int i = aEntries.size() - 1; i >= 0; --i)
            if (kLast.contains(aEntries[i].name))
                last.prepend(aEntries.takeAt(i));
        aEntries << last;
    }

    static QList<TEntry> EntriesOf(QToolBar* aBar)
    {
        QList<TEntry> entries;
        for (QAction* action : aBar->actions())
            if (!action->isSeparator() && action->isVisible() && !kLeftOut.count(NameOf(action)))
                entries << TEntry { action, NameOf(action), nullptr, aBar };
        return entries;
    }

    void Report(TRoad& aRoad, const QStringList& aProblems, const QStringList& aUnchanged, const QStringList& aExpectedUnchanged)
    {
        aRoad.Note(QStringLiteral("no visible change: ") + aUnchanged.join(QStringLiteral(", ")));
        EXPECT_TRUE(aProblems.isEmpty()) << aProblems.join(QLatin1Char('\n')).toStdString();
        QStringList unexpected;
        for (const QString& name : aUnchanged)
            if (!aExpectedUnchanged.contains(name))
                unexpected << name;
        EXPECT_TRUE(unexpected.isEmpty()) << "no visible change after: " << unexpected.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(fForeign.isEmpty()) << (English() ? "German text in the English program:\n" : "Qt's English text in the German program:\n")
                                        << fForeign.join(QLatin1Char('\n')).toStdString();
    }

    void Quit(TRoad& aRoad)
    {
        const bool asks = aRoad.Gui([] { return GetProject() && GetProject()->IsModified(); });
        // By the menu entry, whatever its text in the run's language.
        TEntry exit;
        aRoad.Gui([&] {
            auto* form = qobject_cast<QMainWindow*>(GetMainForm());
            for (QAction* title : form->menuBar()->actions())
                if (QMenu* menu = title->menu())
                    for (QAction* action : menu->actions())
                        if (action->objectName() == QLatin1String("ActionProjectExit"))
                            exit = TEntry { action, action->objectName(), menu, nullptr };
        });
        ASSERT_TRUE(exit.menu) << "no menu entry ends the program";
        ASSERT_TRUE(ClickEntry(aRoad, exit));
        if (asks) {
            const TW box = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
            Inspect(aRoad, box, QStringLiteral("the question at the end"));
            const TW no = aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(Tr("Nein", "No")).Within(box));
            aRoad.Click(no);
        }
        aRoad.WaitProgramEnded();
    }
    // Every entry of the main window's menus and tool bars, a layout window open.
    void WalkMainWindow()
    {
        const QString project = Project();
        Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            InspectAllWindows(road, QStringLiteral("start"));
            // A layout window open, so that the window actions have something to arrange.
            OpenLayout(road);
            InspectAllWindows(road, QStringLiteral("layout window open"));
            QList<TEntry> entries;
            QList<QPointer<QWidget>> shown;
            const TW main = road.WaitFor(ByClass(QStringLiteral("TMainForm")));
            road.Gui([&] {
                auto* form = qobject_cast<QMainWindow*>(main.data());
                ASSERT_TRUE(form);
                shown << form;
                for (QAction* title : form->menuBar()->actions())
                    if (QMenu* menu = title->menu())
                        for (QAction* action : menu->actions())
                            if (!action->isSeparator() && !action->menu() && action->isVisible() && !kLeftOut.count(NameOf(action)))
                                entries << TEntry { action, NameOf(action), menu, nullptr };
                for (const char* name : { "ActionToolBarLeft", "ActionToolBarRight" })
                    if (auto* bar = form->findChild<QToolBar*>(QString::fromLatin1(name)))
                        entries << EntriesOf(bar);
            });
            Order(entries);
            road.Note(QStringLiteral("%1 entries").arg(entries.size()));
            QStringList problems, unchanged;
            Walk(road, entries, shown, problems, unchanged);
            Report(road, problems, unchanged, kKnownUnchanged);
            Quit(road);
        });
    }

    // Every tool bar action of the layout window, then the editors of the
    // project's broker and variable, opened from the project tree.
    void WalkLayoutWindow()
    {
        const QString project = Project();
        Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
            const TW form = OpenLayout(road);
            InspectAllWindows(road, QStringLiteral("layout window open"));
            QList<TEntry> entries;
            QList<QPointer<QWidget>> shown;
            road.Gui([&] {
                shown << form->window() << form;
                for (QToolBar* bar : form->findChildren<QToolBar*>())
                    if (bar->isVisible())
                        entries << EntriesOf(bar);
            });
            road.Note(QStringLiteral("%1 entries").arg(entries.size()));
            QStringList problems, unchanged;
            Walk(road, entries, shown, problems, unchanged);
            InspectAllWindows(road, QStringLiteral("after the layout window's tool bars"));
            // The item editors, as a person opens them: a double click on the row.
            const TW tree = road_steps::ProjectTree(road);
            for (const QString& row : { QStringLiteral("Road broker"), QStringLiteral("Road value") }) {
                const QList<QPointer<QWidget>> before = road.Gui(OpenWindows);
                road.WaitUntil([&] { return !road.ItemRect(tree, row).isEmpty(); }, QStringLiteral("the row shows in the tree"));
                road.DoubleClick(road.ItemRect(tree, row).center());
                // The edit fields' own menu (Qt's) speaks the run's language too.
                TW edit;
                if (road.TryWaitUntil([&] {
                        QWidget* modal = QApplication::activeModalWidget();
                        if (!modal || before.contains(modal))
                            return false;
                        for (QLineEdit* field : modal->findChildren<QLineEdit*>())
                            if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) {
                                edit = field;
                                return true;
                            }
                        return false;
                    }, 15000)) {
                    road.Click(edit, Qt::RightButton);
                    TW popup;
                    if (road.TryWaitUntil([&] {
                            popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                            return popup != nullptr;
                        }, 10000)) {
                        road.Note(QStringLiteral("edit field menu: ") +
                                  road.Gui([&] { return road_language::ReadableTexts(popup).join(QStringLiteral(" | ")); }));
                        Inspect(road, popup, QStringLiteral("menu of an edit field in the editor of ") + row);
                        road.Key(QStringLiteral("Escape"));
                        road.WaitUntil([&] { return !popup || !popup->isVisible(); }, QStringLiteral("the edit field's menu closes"));
                    } else
                        problems << row + QStringLiteral(": no menu on a right click into an edit field");
                }
                if (CloseWhatOpened(road, before, problems, row).isEmpty())
                    InspectAllWindows(road, QStringLiteral("editor of ") + row);
            }
            Report(road, problems, unchanged, kKnownUnchanged);
            Quit(road);
        });
    }
};

} // namespace

TEST_F(ActionsRoad, EveryMainWindowMenuAndToolBarActionOnceByMouse)
{
    WalkMainWindow();
}

TEST_F(ActionsRoad, EveryLayoutWindowToolBarActionOnceByMouse)
{
    WalkLayoutWindow();
}

TEST_F(ActionsRoad, EnglishProgramShowsNoGermanInItsMainWindowMenusAndDialogs)
{
    ChooseEnglish();
    WalkMainWindow();
}

TEST_F(ActionsRoad, EnglishProgramShowsNoGermanInTheLayoutWindowAndEditors)
{
    ChooseEnglish();
    WalkLayoutWindow();
}
