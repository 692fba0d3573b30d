/*
 * Checks how forms restore and store their placement, list view columns and own values in the
 * registry, and how they behave when shown, sorted or accepted. The small form classes set their
 * name, size and contents first and then call CreateForm, which applies what is stored under that
 * name; destroying the form writes the settings back. The tests therefore write values before they
 * build a form and read them after its scope has ended. Monitors, main window and video recording
 * are replaced through hooks, and the fixture resets these hooks and the forms key around each
 * test.
 */
#include "controls/control_props.h"
#include "controls/frame.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "controls/warning_beep.h"
#include "framework/base_form.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QApplication>
#include <QStyle>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using vesk::platform::TRegDataType;
using vesk::platform::TRegistry;

namespace {

// Must match the key derived from the program path set in SetUp: "Tessaro64" loses its "64" and
// gives "Tessaro".
const QString cFormsKey = QStringLiteral("\\Software\\vesk\\Tessaro\\Forms");

class BaseFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base key is kept once it has been derived, so the path has to be set before the
        // reset; otherwise the key of an earlier program path could stay in use.
        vesk::platform::SetProgramFilePath(QStringLiteral("/opt/vesk/Tessaro64"));
        ResetRegistryBaseKey();
        TRegistry reg;
        // Stored settings outlive a form, so without this a test would start from what the
        // previous one left behind and no form would see a first start.
        reg.DeleteKey(cFormsKey);
        // One fixed monitor makes the expected positions independent of the machine running the
        // tests.
        SetMonitorSource([] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; });
        SetApplicationMainForm(nullptr);
        SetVideoRecordingHook(nullptr);
    }
    void TearDown() override
    {
        SetMonitorSource(nullptr);
        SetApplicationMainForm(nullptr);
        SetVideoRecordingHook(nullptr);
        vesk::platform::SetProgramFilePath(QString());
        ResetRegistryBaseKey();
    }

    // Gives a marker text instead of an empty string when the key is missing or the value is not a
    // string, so that "nothing was written" differs from "an empty text was written". The
    // read-only open keeps the check from creating the key.
    static QString Read(const QString& aKey, const QString& aName)
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(cFormsKey + QLatin1Char('\\') + aKey))
            return QStringLiteral("<no key>");
        if (reg.GetDataType(aName) != TRegDataType::rdString)
            return QStringLiteral("<no string>");
        return reg.ReadString(aName);
    }

    // A failed ASSERT leaves only this function, not the calling test; the test goes on with the
    // failure recorded.
    static void Write(const QString& aKey, const QString& aName, const QString& aValue)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(cFormsKey + QLatin1Char('\\') + aKey, true));
        ASSERT_TRUE(reg.WriteString(aName, aValue));
    }
};

// A dialog as the program designs one.
class TTestDialog : public TBaseDialogForm
{
public:
    // Name, border style and size are set before CreateForm because it depends on them: the name
    // selects the registry section, and border and designed size decide what is taken from it.
    explicit TTestDialog(const QString& aName, TFormBorderStyle aBorder = bsSizeable, QSize aSize = {500, 400})
    {
        setObjectName(aName);
        setWindowTitle(QStringLiteral("Änderungsprotokoll"));
        BorderStyle = aBorder;
        resize(aSize);
        CreateForm();
    }
};

class TTestMainForm : public TBaseMainForm
{
public:
    // aDesign adds the controls before CreateForm runs, since stored column widths can only be
    // applied to list views that already exist.
    explicit TTestMainForm(const std::function<void(TTestMainForm*)>& aDesign = {})
    {
        setObjectName(QStringLiteral("MainForm"));
        resize(800, 600);
        if (aDesign)
            aDesign(this);
        CreateForm();
    }
};

class TTestSplash : public TBaseDialogForm
{
public:
    TTestSplash()
    {
        setObjectName(QStringLiteral("SplashForm"));
        resize(400, 300);
        CreateForm();
    }
    // Makes the form use the section "MainForm" instead of its own name, to find the monitor of
    // the main window; nothing is written back there.
    bool UsesMainFormPlacement() const override { return true; }
};

class TTestMDIForm : public TBaseMDIForm
{
public:
    TTestMDIForm(QMdiArea* aArea, const QString& aSubSection)
        : TBaseMDIForm(nullptr, aSubSection)
    {
        setObjectName(QStringLiteral("SwitchDesignMDIForm_2"));
        resize(300, 200);
        // The form needs its sub-window before CreateForm, because the placement applies to that
        // sub-window and not to the form inside it.
        aArea->addSubWindow(this);
        CreateForm();
    }
};

} // namespace

TEST_F(BaseFormTest, ProgramKeyDropsFirst32ThenFirst64)
{
    // One "32" is removed first, then one "64", each at its first occurrence only: "Tess64aro64"
    // keeps its last "64", and "a6432" becomes "a64" and then "a".
    const std::pair<const char*, const char*> cases[] = {
        {"Tessaro", "Tessaro"},     {"Tessaro64", "Tessaro"}, {"Tessaro32", "Tessaro"},
        {"Tess64aro64", "Tessaro64"}, {"a6432", "a"},         {"x3264y", "xy"},
        {"t64tes", "ttes"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(RegistryBaseKeyFor(QString::fromLatin1(name)),
                  QStringLiteral("\\Software\\vesk\\") + QString::fromLatin1(key))
            << name;
    EXPECT_EQ(GetRegistryBaseKey(), QStringLiteral("\\Software\\vesk\\Tessaro"));
    EXPECT_EQ(GetRegistryFormsKey(), cFormsKey);
    EXPECT_EQ(GetRegistrySettingsKey(), QStringLiteral("\\Software\\vesk\\Tessaro\\Settings"));
    // Kept until the module ends.
    vesk::platform::SetProgramFilePath(QStringLiteral("/opt/vesk/Other"));
    // The changed path has no effect on the key, because it was already derived and no reset took
    // place in between.
    EXPECT_EQ(GetRegistryBaseKey(), QStringLiteral("\\Software\\vesk\\Tessaro"));
    EXPECT_EQ(GetProgramFolder(), QStringLiteral("/opt/vesk"));
    EXPECT_EQ(GetRepositoryFolder(), QStringLiteral("/opt/vesk/Repository"));
}

TEST_F(BaseFormTest, DialogFirstStartIsCentredAndStoresItsSettings)
{
    {
        TTestDialog form(QStringLiteral("ChangelogForm"));
        // With nothing stored the dialog is centred: (1920 - 500) / 2 = 710 and (1080 - 400) / 2 =
        // 340.
        EXPECT_EQ(form.pos(), QPoint((1920 - 500) / 2, (1080 - 400) / 2));
        EXPECT_EQ(form.size(), QSize(500, 400));
        // Usage holds the number of earlier uses, so it is 0 on the first start; closing the form
        // stores 1.
        EXPECT_EQ(form.Usage(), 0);
        form.move(100, 50);
        form.resize(640, 480);
    }
    const QString s = QStringLiteral("ChangelogForm\\Settings");
    EXPECT_EQ(Read(s, "Usage"), "1");
    EXPECT_EQ(Read(s, "Left"), "100");
    EXPECT_EQ(Read(s, "Top"), "50");
    EXPECT_EQ(Read(s, "Width"), "640");
    EXPECT_EQ(Read(s, "Height"), "480");
    EXPECT_EQ(Read(s, "WindowState"), "wsNormal");
    EXPECT_EQ(Read(s, "Caption"), QStringLiteral("Änderungsprotokoll"));

    // The first form had to be destroyed before this one is built, as its destruction is what
    // writes the settings.
    TTestDialog again(QStringLiteral("ChangelogForm"));
    EXPECT_EQ(again.Usage(), 1);
    EXPECT_EQ(again.pos(), QPoint(100, 50));
    EXPECT_EQ(again.size(), QSize(640, 480));
}

TEST_F(BaseFormTest, UsageIsCountedIn16Bits)
{
    Write("AboutForm\\Settings", "Usage", "65535");
    {
        TTestDialog form(QStringLiteral("AboutForm"));
        EXPECT_EQ(form.Usage(), 65535);
    }
    // The stored number goes past 16 bits, but reading it back keeps only the low 16: 65535 + 1 is
    // written as 65536 and then read as 0.
    EXPECT_EQ(Read("AboutForm\\Settings", "Usage"), "65536");
    TTestDialog again(QStringLiteral("AboutForm"));
    EXPECT_EQ(again.Usage(), 0);
}

TEST_F(BaseFormTest, FixedBorderKeepsDesignedSizeAndWritesNoSize)
{
    // A size left over from a time when the form was sizeable. With a fixed border it is ignored
    // on opening and also not overwritten on closing.
    Write("AboutForm\\Settings", "Width", "900");
    Write("AboutForm\\Settings", "Height", "700");
    {
        TTestDialog form(QStringLiteral("AboutForm"), bsSingle, {300, 200});
        EXPECT_EQ(form.size(), QSize(300, 200));
        EXPECT_EQ(form.pos(), QPoint((1920 - 300) / 2, (1080 - 200) / 2));
    }
    EXPECT_EQ(Read("AboutForm\\Settings", "Width"), "900"); // untouched
}

TEST_F(BaseFormTest, CentresOnAMonitorWhoseOriginIsNotZero)
{
    SetMonitorSource([] { return QList<QRect>{QRect(1920, 0, 1280, 1024)}; });
    TTestDialog form(QStringLiteral("ChangelogForm"));
    // The monitor's own origin has to be added: 1920 + 390 = 2310 across and 312 down.
    EXPECT_EQ(form.pos(), QPoint(1920 + (1280 - 500) / 2, (1024 - 400) / 2));
}

TEST_F(BaseFormTest, RectangleNoScreenShowsMovesOntoThePrimaryScreen)
{
    // Only the position is stored, so the size stays as designed. The point lies beyond the single
    // monitor, and the form is centred at (710, 340) instead of being pushed to the nearest edge.
    Write("ChangelogForm\\Settings", "Left", "5000");
    Write("ChangelogForm\\Settings", "Top", "3000");
    TTestDialog form(QStringLiteral("ChangelogForm"));
    EXPECT_EQ(form.pos(), QPoint(1920 / 2 - 250, 1080 / 2 - 200));
    EXPECT_EQ(form.size(), QSize(500, 400));
}

// Stored sizes and positions never put a window or its buttons off the
// screen: what sticks out is moved in, what is too large is shrunk.
TEST_F(BaseFormTest, StoredPlacementIsFittedIntoTheScreen)
{
    // The height of the title bar comes from the style in use, so the expected values are computed
    // with it. It takes its share of the screen height: at most 1080 - title remains for the form.
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    struct TCase
    {
        QRect stored;
        QRect expected;
    };
    // In the second case 1700 + 640 = 2340 passes the right edge at 1920, so the left side moves
    // to 1280 and the size stays. In the last case both sides are too long, so the form starts at
    // (0, 0) and is cut to the space available.
    const TCase cases[] = {
        { QRect(100, 50, 640, 480), QRect(100, 50, 640, 480) },              // inside: as stored
        { QRect(1700, 900, 640, 480), QRect(1920 - 640, 1080 - title - 480, 640, 480) }, // sticks out: moved in
        { QRect(-300, -50, 640, 480), QRect(0, 0, 640, 480) },
        { QRect(100, 100, 3000, 1404), QRect(0, 0, 1920, 1080 - title) },   // too large: shrunk
    };
    for (const TCase& c : cases) {
        // The form of the previous round stored its fitted placement when it was destroyed, so all
        // four values are written anew for each case.
        Write("ChangelogForm\\Settings", "Left", QString::number(c.stored.left()));
        Write("ChangelogForm\\Settings", "Top", QString::number(c.stored.top()));
        Write("ChangelogForm\\Settings", "Width", QString::number(c.stored.width()));
        Write("ChangelogForm\\Settings", "Height", QString::number(c.stored.height()));
        TTestDialog form(QStringLiteral("ChangelogForm"));
        EXPECT_EQ(QRect(form.pos(), form.size()), c.expected)
            << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x" << c.stored.height();
    }
    // On the second monitor the window stays on that one.
    SetMonitorSource([] { return QList<QRect>{ QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) }; });
    // The second monitor ends at 1920 + 1280 = 3200. The stored right edge, 2900 + 640 = 3540,
    // passes it, so the window moves left to 2560 and does not jump to the first monitor.
    Write("ChangelogForm\\Settings", "Left", "2900");
    Write("ChangelogForm\\Settings", "Top", "100");
    Write("ChangelogForm\\Settings", "Width", "640");
    Write("ChangelogForm\\Settings", "Height", "480");
    TTestDialog form(QStringLiteral("ChangelogForm"));
    EXPECT_EQ(form.pos(), QPoint(1920 + 1280 - 640, 100));
}

TEST_F(BaseFormTest, StoredStatesOpenMaximisedOrNormal)
{
    const QRect r(100, 120, 640, 480);
    {
        TTestMainForm form;
        form.move(r.topLeft());
        form.resize(r.size());
        form.show();
        form.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(form.isMaximized());
    }
    EXPECT_EQ(Read("MainForm\\Settings", "WindowState"), "wsMaximized");
    // Position and size are those of the normal window, not of the maximised one, so a later
    // showNormal can return to them.
    EXPECT_EQ(Read("MainForm\\Settings", "Left"), "100");
    EXPECT_EQ(Read("MainForm\\Settings", "Width"), "640");
    {
        TTestMainForm form;
        form.show();
        QApplication::processEvents();
        EXPECT_TRUE(form.isMaximized());
        form.showNormal();
        QApplication::processEvents();
        EXPECT_EQ(QRect(form.pos(), form.size()), r);
    }
    // A form stored as minimised opens normal, and so does one with a state text that is not
    // known, as the next case shows.
    Write("MainForm\\Settings", "WindowState", "wsMinimized");
    {
        TTestMainForm form;
        EXPECT_FALSE(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    }
    Write("MainForm\\Settings", "WindowState", "wsSomething");
    TTestMainForm form;
    EXPECT_FALSE(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
}

TEST_F(BaseFormTest, MDIChildOpensMaximisedInItsSubSection)
{
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto* child = new TTestMDIForm(&area, QStringLiteral("{8E1B7C1A-0000-4000-8000-000000000001}"));
    // The section comes from the object name without its "_2" and with an "s" added, followed by
    // the sub-section; the number at the end of the name therefore does not affect where the
    // settings go.
    EXPECT_EQ(child->SectionName(), QStringLiteral("SwitchDesignMDIForms\\{8E1B7C1A-0000-4000-8000-000000000001}"));
    EXPECT_TRUE(child->IsMDIChild());
    child->show();
    QApplication::processEvents();
    EXPECT_TRUE(child->PlacementWidget()->isMaximized());
    // Deleting the sub-window deletes the form inside it as well, which stores the settings read
    // below.
    delete child->PlacementWidget();
    EXPECT_EQ(Read("SwitchDesignMDIForms\\{8E1B7C1A-0000-4000-8000-000000000001}\\Settings", "WindowState"),
              "wsMaximized");
}

TEST_F(BaseFormTest, MDIChildGetsTheRecordingFrameWhileVideoRecordingIsOn)
{
    QWidget mainWindow;
    SetApplicationMainForm(&mainWindow);
    SetVideoRecordingHook([] { return true; });
    // A stored position that must lose: while recording, the fixed frame puts the window at x 40
    // and not at 300.
    Write("SwitchDesignMDIForms\\{G}\\Settings", "Left", "300");
    QMdiArea area;
    area.resize(1000, 900);
    area.show();
    auto* child = new TTestMDIForm(&area, QStringLiteral("{G}"));
    child->show();
    QApplication::processEvents();
    QWidget* sub = child->PlacementWidget();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(QRect(sub->pos(), sub->size()), QRect(40, 10, 740, 824));
}

TEST_F(BaseFormTest, SplashCentresOnTheMonitorOfTheMainWindowAndWritesNothing)
{
    SetMonitorSource([] { return QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}; });
    Write("MainForm\\Settings", "Left", "2000");
    Write("MainForm\\Settings", "Top", "100");
    Write("MainForm\\Settings", "Width", "600");
    Write("MainForm\\Settings", "Height", "400");
    {
        TTestSplash splash;
        EXPECT_EQ(splash.SectionName(), QStringLiteral("MainForm"));
        EXPECT_EQ(splash.size(), QSize(400, 300));
        // The stored main window starts at x 2000, which is on the second monitor. The splash is
        // centred there with its own size: 1920 + 640 - 200 = 2360 and 512 - 150 = 362.
        EXPECT_EQ(splash.pos(), QPoint(1920 + 1280 / 2 - 200, 1024 / 2 - 150));
        EXPECT_EQ(splash.DefaultMonitor, dmDesktop);
    }
    // The key exists because of the writes above, so a missing value gives "<no string>" and not
    // "<no key>".
    EXPECT_EQ(Read("MainForm\\Settings", "Usage"), "<no string>");
    EXPECT_EQ(Read("MainForm\\Settings", "Left"), "2000");
}

TEST_F(BaseFormTest, ValuesAreStringsReadWithDefaults)
{
    TTestDialog form(QStringLiteral("ChangelogForm"));
    const QString sec = QStringLiteral("Settings");
    form.StoreValue(sec, "ShowOnUpdate", true);
    form.StoreValue(sec, "ActiveVersion", 42);
    form.StoreValue("Dialogs", "Folder", "/home/x");
    EXPECT_EQ(Read("ChangelogForm\\Settings", "ShowOnUpdate"), "True");
    EXPECT_EQ(Read("ChangelogForm\\Settings", "ActiveVersion"), "42");
    EXPECT_EQ(form.LoadValue("Dialogs", "Folder", QString()), QStringLiteral("/home/x"));
    EXPECT_EQ(form.LoadValue("Missing", "Folder", "def"), QStringLiteral("def"));
    EXPECT_EQ(form.LoadValue(sec, "ActiveVersion", 0), 42);

    // Each row is text, default, expected result. Case does not matter and a number other than 0
    // is true. "ja" is not understood and appears with both defaults to show that the default
    // decides.
    const std::tuple<const char*, bool, bool> booleans[] = {
        {"true", false, true}, {"FALSE", true, false}, {"0", true, false}, {"7", false, true}, {"ja", true, true},
        {"ja", false, false},
    };
    for (const auto& [text, def, expected] : booleans) {
        form.StoreValue(sec, "B", text);
        EXPECT_EQ(form.LoadValue(sec, "B", def), expected) << text;
    }
    // A number must be valid as a whole; the leading 12 is not used.
    form.StoreValue(sec, "N", "12abc");
    EXPECT_EQ(form.LoadValue(sec, "N", -1), -1);
}

namespace {
// Two frames holding a list view of the same name, and one of another name.
TListView* addListView(QWidget* aParent, const QString& aName, std::initializer_list<int> aWidths)
{
    auto* lv = new TListView(aParent);
    // The name selects the registry section for the columns, so views of the same name share their
    // stored widths.
    lv->setObjectName(aName);
    lv->SetViewStyle(vsReport);
    for (int w : aWidths)
        lv->Columns().Add()->SetWidth(w);
    return lv;
}

class TBrokenSaveForm : public TBaseMainForm
{
public:
    TBrokenSaveForm()
    {
        setObjectName(QStringLiteral("MainForm"));
        // Created first so that its failure comes before the other view is stored, which shows
        // that the loop goes on after an error.
        addListView(this, QStringLiteral("Broken"), {10});
        addListView(this, QStringLiteral("ListViewLibrary"), {120});
        CreateForm();
    }
    // A window whose overrides take part in storing stores in its own destructor.
    ~TBrokenSaveForm() override { DestroyForm(); }
    // Reached through DestroyForm in this class's own destructor. Once the base destructor runs, a
    // virtual call no longer arrives at this override.
    void SaveRegistryData(TListView* aListView) override
    {
        if (aListView->objectName() == QLatin1String("Broken")) {
            fThrown = true;
            throw std::runtime_error("column store failed");
        }
        TBaseForm::SaveRegistryData(aListView);
    }
    // Static because the test reads it after the form is gone.
    static inline bool fThrown = false;
};
} // namespace

TEST_F(BaseFormTest, ColumnWidthsAndImagesPerListViewName)
{
    {
        TTestMainForm form([](TTestMainForm* f) {
            auto* frame1 = new TFrame(f);
            auto* frame2 = new TFrame(f);
            TListView* a = addListView(frame1, QStringLiteral("ListViewWatch"), {100, 80});
            addListView(frame2, QStringLiteral("ListViewWatch"), {100, 80});
            a->SetColumnClick(false);
            a->Columns()[0]->SetImageIndex(7);
        });
        auto views = form.findChildren<TListView*>();
        ASSERT_EQ(views.size(), 2);
        views[0]->Columns()[0]->SetWidth(150);
        views[1]->Columns()[0]->SetWidth(150);
        // The hidden column must still be stored as 80, or it would come back with no width at the
        // next start.
        views[0]->Header()->hideSection(1); // reports 0: its own width is stored
    }
    EXPECT_EQ(Read("MainForm\\ListViewWatch", "Columns[0].Width"), "150");
    EXPECT_EQ(Read("MainForm\\ListViewWatch", "Columns[1].Width"), "80");
    // Written even without column clicks.
    EXPECT_EQ(Read("MainForm\\ListViewWatch", "Columns[0].ImageIndex"), "-1"); // second view wrote last

    Write("MainForm\\ListViewWatch", "Columns[0].Width", "222");
    Write("MainForm\\ListViewWatch", "Columns[0].ImageIndex", "41");
    TTestMainForm form([](TTestMainForm* f) {
        TListView* a = addListView(new TFrame(f), QStringLiteral("ListViewWatch"), {100, 80});
        // Only the first view has column clicks off. Both load the same stored values, so the
        // difference in the images below comes from this setting alone.
        a->SetColumnClick(false);
        a->Columns()[0]->SetImageIndex(7);
        addListView(new TFrame(f), QStringLiteral("ListViewWatch"), {100, 80});
    });
    auto views = form.findChildren<TListView*>();
    EXPECT_EQ(views[0]->Columns()[0]->Width(), 222);
    EXPECT_EQ(views[1]->Columns()[0]->Width(), 222);
    EXPECT_EQ(views[0]->Columns()[0]->ImageIndex(), 7); // column clicks off: designed image kept
    EXPECT_EQ(views[1]->Columns()[0]->ImageIndex(), 41);
}

TEST_F(BaseFormTest, AnErrorOnOneListViewLeavesTheOthersHandled)
{
    { TBrokenSaveForm form; }
    EXPECT_TRUE(TBrokenSaveForm::fThrown);
    EXPECT_EQ(Read("MainForm\\ListViewLibrary", "Columns[0].Width"), "120");
    // The error did not keep the form's own settings from being stored either.
    EXPECT_EQ(Read("MainForm\\Settings", "Usage"), "1");
}

TEST_F(BaseFormTest, ColumnClickSortsAscendingDescendingAscending)
{
    TListView view;
    view.SetViewStyle(vsReport);
    // Every column starts with the ascending image 41, so the test also sees that a click clears
    // the image of the other columns.
    for (int i = 0; i < 3; ++i)
        view.Columns().Add()->SetImageIndex(41);
    for (const char* c : {"b", "C", "a"})
        view.Items().Add()->SetCaption(QString::fromLatin1(c));
    // The sort direction reaches the comparison through the view's tag: the low bits hold the
    // column index, 0x8000 means ascending and 0x4000 descending. The tag must therefore be set
    // before the sort runs. Ignoring case puts "C" after "b"; by character code it would come
    // first.
    view.OnCompare = [&view](TListItem* a, TListItem* b, int& aCompare) {
        aCompare = a->Caption().compare(b->Caption(), Qt::CaseInsensitive);
        if (ComponentTag(&view) & 0x4000)
            aCompare = -aCompare;
    };
    auto captions = [&] {
        QStringList out;
        for (int i = 0; i < view.Items().Count(); ++i)
            out << view.Items()[i]->Caption();
        return out;
    };
    auto images = [&] {
        QList<int> out;
        for (int i = 0; i < view.Columns().Count(); ++i)
            out << view.Columns()[i]->ImageIndex();
        return out;
    };

    TBaseForm::DoListViewColumnClick(&view, view.Columns()[1]);
    EXPECT_EQ(ComponentTag(&view), 1 | 0x8000);
    EXPECT_EQ(images(), (QList<int>{-1, 41, -1}));
    EXPECT_EQ(captions(), (QStringList{"a", "b", "C"}));
    TBaseForm::DoListViewColumnClick(&view, view.Columns()[1]);
    EXPECT_EQ(ComponentTag(&view), 1 | 0x4000);
    EXPECT_EQ(images(), (QList<int>{-1, 40, -1}));
    EXPECT_EQ(captions(), (QStringList{"C", "b", "a"}));
    TBaseForm::DoListViewColumnClick(&view, view.Columns()[1]);
    EXPECT_EQ(ComponentTag(&view), 1 | 0x8000);
    EXPECT_EQ(images(), (QList<int>{-1, 41, -1}));
    // Another column starts ascending.
    TBaseForm::DoListViewColumnClick(&view, view.Columns()[2]);
    EXPECT_EQ(ComponentTag(&view), 2 | 0x8000);
    // No list view or no column: nothing.
    QWidget other;
    // The sender is a plain widget and not a list view, so the call returns without touching the
    // other view's tag.
    TBaseForm::DoListViewColumnClick(&other, view.Columns()[0]);
    TBaseForm::DoListViewColumnClick(&view, nullptr);
    EXPECT_EQ(ComponentTag(&view), 2 | 0x8000);
}

TEST_F(BaseFormTest, TransparentUntilShownOnce)
{
    TTestDialog form(QStringLiteral("ChangelogForm"));
    EXPECT_EQ(form.windowOpacity(), 0.0);
    form.show();
    // Calling show is not enough: the form becomes opaque only once the pending events have been
    // processed.
    EXPECT_EQ(form.windowOpacity(), 0.0);
    QApplication::processEvents();
    EXPECT_EQ(form.windowOpacity(), 1.0);
    EXPECT_FALSE(form.AlphaBlend());
    EXPECT_EQ(form.AlphaBlendValue(), 0);
}

// Accepted however (its button clicked, Return, a mnemonic, code), a dialog
// stays open while a number box holds text it refuses, typed and not yet
// taken or refused already; the box then has the focus and the value stays.
// A box out of sight or out of use holds nothing typed, and the dialog may
// always be discarded.
TEST_F(BaseFormTest, AcceptedDialogStaysOpenWhileANumberBoxRefusesItsText)
{
    // Refused text triggers the warning beep; the empty handler keeps the test silent and is
    // removed again at the end.
    SetWarningBeepHandler([] {});
    const auto typeInto = [](TNumberBox& aBox, const QString& aText) {
        aBox.setFocus();
        // Selecting everything makes the typed keys replace the value shown instead of being added
        // to it.
        aBox.findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(&aBox, aText);
    };
    const auto makeBox = [](QWidget* aParent, const char* aName) {
        auto* box = new TNumberBox(aParent);
        box->setObjectName(QLatin1String(aName));
        box->SetMinValue(1);
        box->SetMaxValue(65535);
        box->SetValue(1883);
        // The name only decides the row, so that the two boxes do not overlap.
        box->setGeometry(10, aName[0] == 'P' ? 10 : 40, 120, 24);
        return box;
    };
    TTestDialog form(QStringLiteral("BrokerEditorForm"));
    TNumberBox& port = *makeBox(&form, "Port");
    TNumberBox& other = *makeBox(&form, "Other");
    form.show();
    // A widget reports focus only in the active window, so the hasFocus checks below depend on
    // this.
    QApplication::setActiveWindow(&form);

    // Typed, not yet taken: refused at the accept.
    typeInto(port, QStringLiteral("1.8897"));
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    EXPECT_TRUE(port.HoldsRefusedText());
    EXPECT_TRUE(port.hasFocus());
    EXPECT_EQ(port.Value(), 1883);
    // Refused already when the focus left for another control: still open.
    other.setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(port.HoldsRefusedText());
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(port.hasFocus());

    // A disabled box shows its value again and holds nothing typed.
    typeInto(other, QStringLiteral("x"));
    // Disabling drops the "x" typed before, so this box can no longer hold up the accept that
    // follows.
    other.setEnabled(false);
    typeInto(port, QStringLiteral("18897"));
    form.accept();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // The accept itself takes the typed text; the focus did not have to leave the box first.
    EXPECT_EQ(port.Value(), 18897);
    EXPECT_EQ(other.Value(), 1883);

    // Discarding closes over refused text.
    other.setEnabled(true);
    form.show();
    // 70000 is above the maximum of 65535, so accept would refuse it, while reject closes and
    // leaves the value at 1883.
    typeInto(other, QStringLiteral("70000"));
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(other.Value(), 1883);
    SetWarningBeepHandler(nullptr);
}
