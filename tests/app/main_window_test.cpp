// The main window: layout, stored settings, event log, close query, update
// hooks, drag threshold and help pane.
#include "app_fixtures.h"

#include "app/update/update_check.h"
#include "framework/drag_object.h"
#include "framework/main_window_controls.h"
#include "framework/ui_control.h"
#include "controls/search_box.h"
#include "controls/vesk_list_view.h"
#include "controls/vesk_tree_view.h"
#include "model/global_repository.h"
#include "model/item.h"
#include "platform/tick_count.h"
#include "platform/version_info.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTest>
#include <QTabWidget>
#include <QThread>

using namespace vesk::platform;

namespace {

class MainWindowTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetGlobalRepository(TGlobalRepository::CreateManual());
        TVeskIoTProject::New();
    }
    void TearDown() override
    {
        SetTickCountSource(nullptr);
        AppTest::TearDown();
    }
    static QString Setting(const QString& aName)
    {
        return FormValue(QStringLiteral("MainForm"), QStringLiteral("Settings"), aName);
    }
};

} // namespace

TEST_F(MainWindowTest, CaptionStatusPanelsAndPages)
{
    TMainForm* form = CreateMainForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vesk Tessaro ") + GetProgramVersionText(true, false, false));
    EXPECT_EQ(form->StatusPanel(0)->width(), 75);
    EXPECT_EQ(form->StatusPanel(1)->width(), 275);
    EXPECT_GE(form->StatusPanel(2)->minimumWidth(), 50);
    EXPECT_FALSE(form->PageControl()->isTabVisible(0));
    EXPECT_EQ(form->PageControl()->tabText(form->PageControl()->currentIndex()), QString::fromUtf8("Variablenüberwachung"));
    EXPECT_EQ(form->SearchBoxProjectTree()->TextHint(), QStringLiteral("Suche"));
    EXPECT_EQ(form->SearchBoxLibrary()->TextHint(), QStringLiteral("Filter"));
    // Window-list actions follow the open documents.
    form->UpdateWindowActions();
    EXPECT_FALSE(form->Action(QStringLiteral("ActionWindowCascade"))->isEnabled());
    // The model writes the status bar through its service.
    ASSERT_TRUE(WindowServices().SetStatusBar(QStringLiteral("Geändert"), QStringLiteral("/tmp/a.veskiot")));
    EXPECT_EQ(form->StatusText(0), QString::fromUtf8("Geändert"));
    EXPECT_EQ(form->StatusText(1), QStringLiteral("/tmp/a.veskiot"));
    EXPECT_EQ(GetProjectTreeView(), form->TreeViewProjectTree());
    delete form;
    EXPECT_FALSE(WindowServices().SetStatusBar); // gone with the window
}

TEST_F(MainWindowTest, StoredSizesKeepTheirMinimumsAndClipboardPageIsNeverShown)
{
    const QString form = QStringLiteral("MainForm");
    const QString settings = QStringLiteral("Settings");
    SetFormValue(form, settings, QStringLiteral("PanelProjectTree.Width"), QStringLiteral("100"));
    SetFormValue(form, settings, QStringLiteral("PanelLibrary.Width"), QStringLiteral("20"));
    SetFormValue(form, settings, QStringLiteral("SplitViewHelp.Width"), QStringLiteral("221"));
    SetFormValue(form, settings, QStringLiteral("PageControl.ActivePageIndex"), QStringLiteral("0"));
    delete CreateMainForm();
    EXPECT_EQ(Setting(QStringLiteral("PanelProjectTree.Width")), QStringLiteral("150"));
    EXPECT_EQ(Setting(QStringLiteral("PanelLibrary.Width")), QStringLiteral("168"));
    EXPECT_EQ(Setting(QStringLiteral("SplitViewHelp.Width")), QStringLiteral("222"));
    EXPECT_EQ(Setting(QStringLiteral("PageControl.ActivePageIndex")), QStringLiteral("1"));

    SetFormValue(form, settings, QStringLiteral("PanelProjectTree.Width"), QStringLiteral("260"));
    delete CreateMainForm();
    EXPECT_EQ(Setting(QStringLiteral("PanelProjectTree.Width")), QStringLiteral("260"));
}

TEST_F(MainWindowTest, SettingsAreStoredOnlyAtExitCodeZero)
{
    for (int code : { 2, 5 }) {
        SetProgramExitCode(code);
        TVeskIoTProject::New();
        delete CreateMainForm();
        EXPECT_TRUE(Setting(QStringLiteral("PanelProjectTree.Width")).isEmpty()) << code;
        EXPECT_TRUE(Setting(QStringLiteral("ActiveProject")).isEmpty()) << code;
    }
    SetProgramExitCode(0);
    TVeskIoTProject::New();
    delete CreateMainForm();
    EXPECT_EQ(Setting(QStringLiteral("PanelProjectTree.Width")), QStringLiteral("150"));
    // The window freed the project it showed.
    EXPECT_EQ(GetProject(), nullptr);
}

TEST_F(MainWindowTest, EventRowsFromAnyThread)
{
    TMainForm* form = CreateMainForm();
    TItem::Log(QStringLiteral("TResourceMQTTBroker.Connect"), QStringLiteral("Verbunden"), QStringLiteral("OK"));
    QThread* worker = QThread::create([] { TItem::Log(QStringLiteral("Worker"), QStringLiteral("Ereignis"), QString()); });
    worker->start();
    worker->wait();
    delete worker;
    QApplication::processEvents();
    TListItems& rows = form->ListViewEvents()->Items();
    ASSERT_EQ(rows.Count(), 2);
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    EXPECT_TRUE(time.match(rows[0]->Caption()).hasMatch()) << rows[0]->Caption().toStdString();
    EXPECT_EQ(rows[0]->SubItems(), (QStringList { QStringLiteral("TResourceMQTTBroker.Connect"), QStringLiteral("Verbunden"), QStringLiteral("OK") }));
    EXPECT_EQ(rows[1]->SubItems().value(0), QStringLiteral("Worker"));
    EXPECT_TRUE(rows[1]->Selected());
    form->Action(QStringLiteral("ActionEventsClearAll"))->trigger();
    EXPECT_EQ(rows.Count(), 0);
}

// Equal rows (element, action, state) are one row with a count, moved to the
// end with the latest time: refusals of alternating topics make one row per
// topic. The list keeps 1000 rows; the oldest go and a first row says how many.
TEST_F(MainWindowTest, EventListCountsEqualRowsAndKeepsABoundedNumber)
{
    TMainForm* form = CreateMainForm();
    TListItems& rows = form->ListViewEvents()->Items();
    const auto texts = [&](int aRow) { return rows[aRow]->SubItems().join(QLatin1Char('|')); };
    const QStringList topics{"a", "b", "c", "d", "e"};
    for (int i = 0; i < 3633; ++i)
        TItem::Log(QStringLiteral("Nicht zugestellt!"), QStringLiteral("B"),
                   QStringLiteral("„%1“ abgelehnt").arg(topics[i % 5]));
    TItem::Log(QStringLiteral("Verbindung erfolgreich hergestellt."), QStringLiteral("B"), QString());
    TItem::Log(QStringLiteral("Verbindung erfolgreich hergestellt."), QStringLiteral("B"), QString());
    TItem::Log(QStringLiteral("Nicht zugestellt!"), QStringLiteral("B"), QStringLiteral("„a“ abgelehnt"));
    ASSERT_EQ(rows.Count(), 6);
    EXPECT_EQ(texts(0), "Nicht zugestellt!|B|„d“ abgelehnt (726×)");
    EXPECT_EQ(texts(1), "Nicht zugestellt!|B|„e“ abgelehnt (726×)");
    EXPECT_EQ(texts(2), "Nicht zugestellt!|B|„b“ abgelehnt (727×)");
    EXPECT_EQ(texts(3), "Nicht zugestellt!|B|„c“ abgelehnt (727×)");
    EXPECT_EQ(texts(4), "Verbindung erfolgreich hergestellt.|B|2×");
    EXPECT_EQ(texts(5), "Nicht zugestellt!|B|„a“ abgelehnt (728×)");
    EXPECT_TRUE(rows[5]->Selected());

    for (int i = 0; i < 1200; ++i)
        TItem::Log(QStringLiteral("Ereignis"), QString::number(i), QString());
    // 1000 rows and the one that counts the 206 that went (the six above too).
    ASSERT_EQ(rows.Count(), 1001);
    EXPECT_EQ(rows[0]->SubItems().value(1), "206 ältere Einträge entfernt");
    EXPECT_EQ(texts(1), "Ereignis|200|");
    EXPECT_EQ(texts(1000), "Ereignis|1199|");
    // An equal row still counts when the list is full; nothing else goes.
    TItem::Log(QStringLiteral("Ereignis"), QStringLiteral("500"), QString());
    ASSERT_EQ(rows.Count(), 1001);
    EXPECT_EQ(texts(1000), "Ereignis|500|2×");
    EXPECT_EQ(rows[0]->SubItems().value(1), "206 ältere Einträge entfernt");
    form->Action(QStringLiteral("ActionEventsClearAll"))->trigger();
    EXPECT_EQ(rows.Count(), 0);
    TItem::Log(QStringLiteral("Ereignis"), QStringLiteral("1"), QString());
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(texts(0), "Ereignis|1|");
}

TEST_F(MainWindowTest, CloseQueryAsksOnceWithin250ms)
{
    quint32 now = 1000;
    SetTickCountSource([&now] { return now; });
    TMainForm* form = CreateMainForm();
    GetProject()->Modified();
    fPrompts->AddAnswer(QStringLiteral("Cancel"));
    EXPECT_FALSE(form->FormCloseQuery());
    ASSERT_EQ(fPrompts->Records().size(), 1);
    now += 249;
    EXPECT_FALSE(form->FormCloseQuery()); // the first answer again, no question
    EXPECT_EQ(fPrompts->Records().size(), 1);
    now += 250;
    fPrompts->AddAnswer(QStringLiteral("No"));
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(fPrompts->Records().size(), 2);
    // The tick count wraps: the difference still counts.
    now = 0xFFFFFF00u;
    fPrompts->AddAnswer(QStringLiteral("Cancel"));
    EXPECT_FALSE(form->FormCloseQuery());
    now += 0x200;
    fPrompts->AddAnswer(QStringLiteral("No"));
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(fPrompts->Records().size(), 4);
}

TEST_F(MainWindowTest, VersionCheckBlocksClosingUntilItReports)
{
    TMainForm* form = CreateMainForm();
    QAction* search = form->Action(QStringLiteral("ActionHelpSearchForUpdates"));
    form->SearchForUpdates(false, false);
    ASSERT_TRUE(form->WebUpdate()->CheckRunning());
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(form->TimerCheckAvailableUpdate()->isActive());
    // No close and no question while the check runs; the close asked for is
    // kept and ends the check early.
    GetProject()->Modified();
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    fPrompts->AddAnswer(QStringLiteral("Cancel")); // for the question once the check has ended
    // The check ends (aborted, or failed against the closed port) and reports: no new version.
    for (int i = 0; i < 3000 && form->WebUpdate()->CheckRunning(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(form->WebUpdate()->CheckRunning());
    EXPECT_TRUE(search->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("ActionHelpInstallUpdate"))->isVisible());
    EXPECT_TRUE(form->TimerCheckAvailableUpdate()->isActive());
    EXPECT_EQ(form->TimerCheckAvailableUpdate()->interval(), 7200000);
    // Then the close follows: the modified project asks; the person cancels and the window stays.
    for (int i = 0; i < 3000 && fPrompts->Records().isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(fPrompts->Records().size(), 1);
    // A later close asks again (past the close query's 250 ms memory).
    QTest::qWait(400);
    fPrompts->AddAnswer(QStringLiteral("No"));
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(fPrompts->Records().size(), 2);
}

TEST_F(MainWindowTest, DragStartsBeyondTwentyPixels)
{
    TMainForm* form = CreateMainForm();
    QWidget* tree = form->TreeViewProjectTree();
    int drags = 0;
    // A started drag is the program's own drag loop on the pressed control.
    auto started = [&] {
        TDragLoop* loop = TDragLoop::Current();
        if (!loop)
            return;
        ++drags;
        if (TUIControl* source = loop->DragObject()->SourceUIControl()) {
            EXPECT_EQ(source->fControl, tree);
        }
        loop->Cancel();
    };
    const struct { QPoint to; bool starts; } cases[] = {
        { { 30, 10 }, false }, { { 10, 30 }, false }, { { 22, 26 }, false }, // exactly 20
        { { 31, 10 }, true },  { { 25, 25 }, true },                         // 21 and 21.2
    };
    for (const auto& c : cases) {
        form->FormMouseDown(tree, Qt::LeftButton, QPoint(10, 10));
        const int before = drags;
        EXPECT_EQ(form->FormMouseMove(tree, c.to), c.starts) << c.to.x() << "," << c.to.y();
        started();
        EXPECT_EQ(drags - before, c.starts ? 1 : 0);
        // Once started, the source is cleared: no second drag.
        EXPECT_FALSE(c.starts && form->FormMouseMove(tree, QPoint(200, 200)));
        form->FormMouseUp(tree, Qt::LeftButton);
    }
    // Moves of another control, or after the button went up, start nothing.
    form->FormMouseDown(tree, Qt::LeftButton, QPoint(0, 0));
    EXPECT_FALSE(form->FormMouseMove(form->ListViewLibrary(), QPoint(100, 100)));
    form->FormMouseUp(tree, Qt::LeftButton);
    EXPECT_FALSE(form->FormMouseMove(tree, QPoint(100, 100)));
    // A right press is no drag origin.
    form->FormMouseDown(tree, Qt::RightButton, QPoint(0, 0));
    EXPECT_FALSE(form->FormMouseMove(tree, QPoint(100, 100)));
}

TEST_F(MainWindowTest, HelpPaneFollowsTheFocusedPane)
{
    ExtractIntegratedHelp();
    TMainForm* form = CreateMainForm();
    EXPECT_TRUE(form->HelpPaneVisible());
    EXPECT_EQ(form->ActiveHelpContext(), 15);
    EXPECT_TRUE(HelpPaneFile(form->HTMLPaneHelp()).endsWith(QStringLiteral("/Overview.htm")));
    form->ActiveControlChange(form->SearchBoxLibrary());
    EXPECT_EQ(form->ActiveHelpContext(), 5);
    EXPECT_TRUE(HelpPaneFile(form->HTMLPaneHelp()).endsWith(QStringLiteral("/Overview_LibraryViewer.htm")));
    // A control without a context in its chain keeps the topic.
    form->ActiveControlChange(form->StatusPanel(1));
    EXPECT_EQ(form->ActiveHelpContext(), 5);
    form->ShowIntegratedHelp(false);
    EXPECT_FALSE(form->HelpPaneVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("ActionHelpShowIntegratedHelp"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("ActionHelpHideIntegratedHelp"))->isVisible());
    delete form;
    EXPECT_EQ(Setting(QStringLiteral("SplitViewHelp.Visible")), QStringLiteral("False"));
}

// The help pane paints the topics on the window's dark colour; the tool
// bar's topics load into it.
TEST_F(MainWindowTest, HelpPaneShowsTopicsOnTheWindowsColour)
{
    ExtractIntegratedHelp();
    TMainForm* form = CreateMainForm();
    form->resize(1310, 914);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->Action(QStringLiteral("ActionHelpFirstSteps"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(HelpPaneFile(form->HTMLPaneHelp()).endsWith(QStringLiteral("/Overview_FirstSteps.htm")));
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    // The short page leaves the pane's lower part empty: red 25, green 29, blue 34.
    QWidget* pane = HelpPaneWidget(form->HTMLPaneHelp());
    ASSERT_GT(pane->height(), 200);
    const QImage shot = pane->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 10), QColor(25, 29, 34));
    // Something was drawn in the upper part: the page's text.
    bool drawn = false;
    for (int y = 0; y < 60 && !drawn; ++y)
        for (int x = 0; x < shot.width() && !drawn; ++x)
            drawn = shot.pixelColor(x, y) != QColor(25, 29, 34);
    EXPECT_TRUE(drawn);
    form->Action(QStringLiteral("ActionHelpOverview"))->trigger();
    EXPECT_TRUE(HelpPaneFile(form->HTMLPaneHelp()).endsWith(QStringLiteral("/Overview.htm")));
}

TEST_F(MainWindowTest, HelpPaneStaysHiddenWithoutPages)
{
    // No unpacked help: the stored visibility cannot show a missing topic.
    TMainForm* form = CreateMainForm();
    EXPECT_FALSE(form->HelpPaneVisible());
    EXPECT_TRUE(HelpPaneFile(form->HTMLPaneHelp()).isEmpty());
}

TEST_F(MainWindowTest, BindingsReachTheWindowsControls)
{
    TMainForm* form = CreateMainForm();
    EXPECT_EQ(GetMainWindowControls(), form);
    EXPECT_EQ(GetMainWindowControls()->ListViewLibrary(), form->ListViewLibrary());
    EXPECT_EQ(GetMainWindowControls()->StatusPanelCount(), 3);
    GetMainWindowControls()->SetStatusPanelText(2, QStringLiteral("12 Elemente"));
    EXPECT_EQ(form->StatusText(2), QStringLiteral("12 Elemente"));
    for (QWidget* control : { static_cast<QWidget*>(form->TreeViewProjectTree()),
                              static_cast<QWidget*>(form->ListViewLibrary()), static_cast<QWidget*>(form->ListViewWatch()) })
        EXPECT_NE(GetUIManager()->FindByControl(control, false), nullptr) << control->objectName().toStdString();
    const int before = GetUIManager()->Count();
    delete form;
    EXPECT_EQ(GetMainWindowControls(), nullptr);
    EXPECT_EQ(GetUIManager()->Count(), before - 3);
}
