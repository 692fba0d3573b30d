// The change log, the about window and the wait window.
#include "app_fixtures.h"

#include "app/about.h"
#include "app/wait_form.h"
#include "controls/list_view.h"
#include "platform/version_info.h"

#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>

using namespace vesk::platform;

namespace {

// Exercises three small windows: when the change log opens and what it lists, what the about
// window shows, and how the wait window counts progress and holds the main window. The change log
// tests drive ShowChangelog against the version stored under ChangelogForm, which the two helpers
// here read and overwrite, so a test can pretend that an older version ran last. A runner
// installed with SetChangelogRunner takes the user's part: it receives the form and counts into
// fChangelogShown. Stored values and counts carry over from step to step within a test, so the
// order of the calls matters.
class ChangelogTest : public AppTest
{
protected:
    static QString ActiveVersion()
    {
        return FormValue(QStringLiteral("ChangelogForm"), QStringLiteral("Settings"), QStringLiteral("ActiveVersion"));
    }
    static void SetActiveVersion(const QString& aValue)
    {
        SetFormValue(QStringLiteral("ChangelogForm"), QStringLiteral("Settings"), QStringLiteral("ActiveVersion"), aValue);
    }
};

} // namespace

TEST_F(ChangelogTest, OpensOnceAfterAnUpdate)
{
    const QString current = GetProgramVersionText(false, true, false);
    // First start ever: only the version is written.
    EXPECT_FALSE(ShowChangelog(false));
    // False does not mean that nothing happened: the call has stored the current version, so the
    // next call finds no update either.
    EXPECT_EQ(ActiveVersion(), current);
    EXPECT_EQ(fChangelogShown, 0);
    EXPECT_FALSE(ShowChangelog(false));

    // After an update it opens once, with the whole list.
    SetActiveVersion(QStringLiteral("V1.147, Build 537"));
    QStringList captions;
    QStringList texts;
    SetChangelogRunner([&](TChangelogForm& aForm) {
        ++fChangelogShown;
        TListItems& rows = aForm.ListView()->Items();
        for (int i = 0; i < rows.Count(); ++i) {
            captions << rows[i]->Caption();
            texts << rows[i]->SubItems().value(1);
        }
        EXPECT_EQ(rows[0]->SubItems().value(0), QStringLiteral("27.04.2026"));
    });
    EXPECT_TRUE(ShowChangelog(false));
    EXPECT_EQ(fChangelogShown, 1);
    // The checks below index up to row 16, so the test stops here unless there are 17 rows.
    ASSERT_EQ(captions.size(), 17);
    EXPECT_EQ(captions[0], QStringLiteral("V1.160, Build 562"));
    EXPECT_EQ(texts[0], QStringLiteral("New Version V1.160, Build 562 released on 27.04.2026."));
    EXPECT_EQ(texts[1], QStringLiteral("First Vesk internal setup test revision."));
    EXPECT_EQ(captions[14], QStringLiteral("V1.137, Build 527"));
    EXPECT_EQ(texts[16], QStringLiteral("Changelog system integrated."));
    // The last row carries a text but no caption, so a row need not name a version.
    EXPECT_TRUE(captions[16].isEmpty());
    EXPECT_EQ(ActiveVersion(), current);
    EXPECT_FALSE(ShowChangelog(false));
    EXPECT_EQ(fChangelogShown, 1);
}

TEST_F(ChangelogTest, UncheckedBoxAndFailedStarts)
{
    SetActiveVersion(QStringLiteral("V1.146, Build 536"));
    SetChangelogRunner([&](TChangelogForm& aForm) {
        ++fChangelogShown;
        EXPECT_TRUE(aForm.CheckBoxShowOnUpdate()->isChecked());
        aForm.CheckBoxShowOnUpdate()->setChecked(false);
    });
    EXPECT_TRUE(ShowChangelog(false));
    // Later updates open nothing by themselves; the help menu still does.
    SetActiveVersion(QStringLiteral("V1.140, Build 530"));
    // This runner leaves the box alone, so what holds the window back below is the choice made in
    // the first run.
    SetChangelogRunner([&](TChangelogForm&) { ++fChangelogShown; });
    EXPECT_FALSE(ShowChangelog(false));
    EXPECT_TRUE(ShowChangelog(true));
    EXPECT_EQ(fChangelogShown, 2);

    // A start that failed neither shows it nor records the version.
    for (int code : { 2, 5 }) {
        SetActiveVersion(QStringLiteral("V1.139, Build 529"));
        SetProgramExitCode(code);
        // With true a good start would open the window, so the exit code alone can hold it back
        // here.
        EXPECT_FALSE(ShowChangelog(true));
        EXPECT_EQ(ActiveVersion(), QStringLiteral("V1.139, Build 529"));
    }
    EXPECT_EQ(fChangelogShown, 2);
}

TEST_F(AppTest, AboutShowsPictureAndVersion)
{
    TAboutForm form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Info über Vesk Tessaro"));
    EXPECT_EQ(form.LabelInfo()->text(), GetProgramVersionText(true, false, false));
    EXPECT_TRUE(form.Movie()->isValid());
    EXPECT_GT(form.Movie()->frameCount(), 1);
    // Our own splash picture: the switch body's colour in the middle of the frame.
    const QImage frame = form.Movie()->currentImage();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(320, 176));
    // Column 160 is half of the 320 pixel width, while row 20 lies near the top edge.
    EXPECT_EQ(QColor(frame.pixel(160, 20)), QColor(25, 29, 34));
}

TEST(WaitForm, PercentageTable)
{
    // A total of zero or less gives 0, and halves go to the even neighbour: 5 of 1000 is 0.5 and
    // gives 0, 15 of 1000 is 1.5 and gives 2. The last pair does not fit into 32 bits.
    const struct { qint64 position, total; int percent; } cases[] = {
        { 1, 3, 33 }, { 2, 3, 67 }, { 3, 3, 100 }, { 0, 0, 0 }, { 5, 0, 0 }, { 1, -4, 0 },
        { 1, 8, 12 },  // 12.5 -> even neighbour 12
        { 3, 8, 38 },  // 37.5 -> 38
        { 5, 1000, 0 }, { 15, 1000, 2 }, { 4000000000LL, 8000000000LL, 50 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWaitWindow::Percentage(c.position, c.total), c.percent) << c.position << "/" << c.total;
}

TEST_F(AppTest, WaitWindowShowsProgressAndFreesTheMainWindow)
{
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TVeskIoTProject::New();
    TMainForm* main = CreateMainForm();
    main->show();
    TWaitForm* wait = ShowWaitForm(QStringLiteral("Projekt test.veskiot öffnen..."), true);
    ASSERT_NE(wait, nullptr);
    auto* window = dynamic_cast<TWaitWindow*>(wait);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Tag, 1);
    EXPECT_EQ(window->LabelInfo()->text(),
              QString::fromUtf8("Projekt test.veskiot öffnen...\nBitte warten Sie bis der Vorgang abgeschlossen ist..."));
    EXPECT_FALSE(main->isEnabled());
    UpdateWaitForm(wait, 1, 3);
    EXPECT_EQ(window->ProgressBar()->value(), 33);
    UpdateWaitForm(wait, 2, 0); // keeps the total of 3
    EXPECT_EQ(window->ProgressBar()->value(), 67);
    UpdateWaitForm(wait, 3, 3);
    // The bar is drawn in the wait window's orange.
    const QImage bar = window->ProgressBar()->grab().toImage();
    // At 3 of 3 the bar is filled past its middle, and bounds instead of one exact colour leave
    // room for shading.
    const QColor middle = bar.pixelColor(bar.width() / 2, bar.height() / 2);
    EXPECT_GT(middle.red(), 180);
    EXPECT_GT(middle.green(), 130);
    EXPECT_LT(middle.blue(), 90);
    UpdateWaitForm(nullptr, 1, 1); // nothing for nil
    CloseWaitForm(wait);
    // The call resets the caller's pointer, so the second close below is given null.
    EXPECT_EQ(wait, nullptr);
    EXPECT_TRUE(main->isEnabled());
    CloseWaitForm(wait);

    EXPECT_EQ(ShowWaitForm(QStringLiteral("x"), false), nullptr);
    // Nothing during the splash.
    WindowServices().IsSplashActive = [] { return true; };
    EXPECT_EQ(ShowWaitForm(QStringLiteral("x"), true), nullptr);
    EXPECT_TRUE(main->isEnabled());
}
