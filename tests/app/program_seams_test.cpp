// The program's own start-up fills every seam the layers below the windows
// declare: no handler, service or factory is left unset or on its stand-in.
#include "app/main_form.h"
#include "app/program_seams.h"
#include "app/program_start.h"
#include "app/splash.h"
#include "app/switch_design_form.h"
#include "controls/led_color_combo_box.h"
#include "controls/vesk_list_view.h"
#include "controls/vesk_tree_view.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "platform/command_line.h"
#include "platform/prompt_service.h"
#include "platform/program_paths.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vesk::platform;

namespace {

// Seams that other branches wire: each entry names the branch. When that
// branch is merged, its entry must go (the test then fails until it does).
const QStringList kAwaitingMerge = {};

} // namespace

TEST(ProgramSeams, RealStartUpLeavesNoSeamUnfilled)
{
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty") });
    {
        // The version check goes to a closed local port, never out.
        TRegistry registry(GetRegistryRootKey());
        ASSERT_TRUE(registry.OpenKey(GetRegistrySettingsKey() + QStringLiteral("\\Update"), true));
        ASSERT_TRUE(registry.WriteString(QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:9/files/Tessaro/Tessaro64.INF")));
    }
    bool checked = false;
    int seamCount = 0;
    int layoutSeams = 0;
    QStringList unfilled;
    QString ledName;
    QStringList cutHeaders;
    const int code = RunProgram(*qApp, [&]() -> std::unique_ptr<QWidget> {
        std::unique_ptr<QWidget> main = StartProgram();
        if (!main)
            return main;
        auto* poll = new QTimer(main.get());
        QObject::connect(poll, &QTimer::timeout, main.get(), [&, poll] {
            if (SplashActive())
                return;
            poll->stop();
            // A layout window adds the switch control's events.
            TMainForm* form = GetMainForm();
            TBaseNode* root = GetProject()->Repository()->Nodes();
            form->TreeViewProjectTree()->SetSelected(root->TreeNode());
            form->UpdateProjectTreeActions();
            form->Action(QStringLiteral("ActionProjectTreeAddSwitchDesign"))->trigger();
            const TSeamList seams = ProgramSeams();
            seamCount = int(seams.size());
            for (const TSeam& seam : seams)
                if (seam.Name.contains(QLatin1String(".VeskSwitch.")))
                    ++layoutSeams;
            unfilled = UnfilledSeams(seams);
            // What the tables the start-up hands the controls show.
            TveskLEDColorComboBox colours;
            colours.SetLEDColor(2);
            ledName = colours.ItemText(2);
            for (TListView* view : { static_cast<TListView*>(form->ListViewWatch()), static_cast<TListView*>(form->ListViewEvents()) })
                for (int i = 0; i < view->Columns().Count(); ++i)
                    if (view->Header()->sectionSize(i) < view->Header()->sectionSizeHint(i))
                        cutHeaders << view->Columns()[i]->Caption();
            checked = true;
            // Closing asks to save the changed project: "Nein".
            SetPromptService(std::make_unique<TScriptedPromptService>(QStringList{ QStringLiteral("No") }));
            form->close();
        });
        poll->start(20);
        return main;
    });
    SetCommandLineArguments({});
    ASSERT_TRUE(checked);
    EXPECT_EQ(code, 0);
    EXPECT_GT(seamCount, 40);
    EXPECT_EQ(layoutSeams, 14);
    EXPECT_EQ(ledName, QString::fromUtf8("Grün"));
    EXPECT_TRUE(cutHeaders.isEmpty()) << cutHeaders.join(QLatin1String(", ")).toStdString();
    QStringList unexpected;
    QStringList awaiting;
    for (const QString& line : unfilled) {
        const QString name = line.section(QLatin1Char(':'), 0, 0);
        (kAwaitingMerge.contains(name) ? awaiting : unexpected) << line;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    // An entry filled now belongs out of the awaiting list.
    EXPECT_EQ(awaiting.size(), kAwaitingMerge.size()) << "awaiting merge: " << awaiting.join(QLatin1String(", ")).toStdString();
}
