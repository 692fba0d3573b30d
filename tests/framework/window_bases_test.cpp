// The editor dialog and document window bases.
#include "framework/base_form.h"
#include "framework/edit_form.h"
#include "framework/help_tools.h"
#include "framework/mdi_form.h"
#include "model/colors.h"
#include "model/model_services.h"
#include "model/value_encoding.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

using namespace vesk::platform;

namespace {

// The help context for the next test dialog. It is a global because the dialog's constructor has a
// fixed signature without room for it, so a test sets it before it builds the form.
int gHelpContext = 20;

class TTestEditForm : public TEditForm
{
    Q_OBJECT

public:
    // EditDialog is given nothing but the meta object of this class, and Qt can construct through
    // a meta object only when the constructor is invokable.
    Q_INVOKABLE TTestEditForm(TResourceItem* aItem, bool aCanCancel, int aType)
        : TEditForm(aItem, aCanCancel, aType)
    {
        // The object name becomes part of the registry path of the stored settings;
        // NoHelpPaneWithoutContextOrWhileRecording writes to the same "TestEditForm" key by hand.
        setObjectName(QStringLiteral("TestEditForm"));
        Content = new QWidget(this);
        // HelpPaneKeepsVisibilityAndWidth adds this minimum to the width of the pane: 200 + 8 +
        // 250 gives a form at least 458 wide.
        Content->setMinimumWidth(250);
        Content->resize(300, 200);
        Edit = new QLineEdit(Content);
        SetHelpContext(Edit, 19);
        // Gets no help context of its own, so that a test can watch the dialog's context take
        // over.
        Plain = new QLineEdit(Content);
        Plain->move(0, 40);
        Buttons = new QWidget(this);
        Discard = new QPushButton(QStringLiteral("Verwerfen"), Buttons);
        Close = new QPushButton(Buttons);
        Close->move(100, 0);
        Help = new QAction(this);
        // Comes last because it takes the finished controls, and it reads gHelpContext at this
        // moment; a later change of the global does not reach this form.
        InitEditForm(gHelpContext, Help, Discard, Close, Content, Buttons, aCanCancel);
    }

    QWidget* Content;
    QLineEdit* Edit;
    QLineEdit* Plain;
    QWidget* Buttons;
    QPushButton* Discard;
    QPushButton* Close;
    QAction* Help;
};

class TTestDocument : public TMDIForm
{
public:
    // CreateMDIForm is called from this constructor and not from the base's, since virtual calls
    // reach this class's overrides only from here on. Captions is already 0 by then.
    explicit TTestDocument(TResourceItem* aResource) : TMDIForm(aResource) { CreateMDIForm(); }
    void Changed(QObject*) override {}
    void UpdateCaption() override { setWindowTitle(QStringLiteral("Dokument")); ++Captions; }
    void LiveTestChanged() override {}
    void UpdateMDIForm(TMDIUpdateFlags) override {}
    int Captions = 0;
};

void DeleteFormsKey()
{
    TRegistry registry(GetRegistryRootKey());
    registry.DeleteKey(GetRegistryFormsKey());
}

class WindowBasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Placement and pane state outlive a form in the registry, so leftovers of an earlier run
        // would change the defaults the tests expect.
        DeleteFormsKey();
        ExtractIntegratedHelp();
        gHelpContext = 20;
    }
    void TearDown() override
    {
        // The hook is global; left in place it would keep the help pane closed in the tests that
        // follow.
        SetVideoRecordingHook(nullptr);
        DoneHelpTools();
        DeleteFormsKey();
    }
    TResourceColor fColor;
};

} // namespace

TEST_F(WindowBasesTest, ButtonsFollowTheCancelFlag)
{
    {
        TTestEditForm form(&fColor, true, drtNone);
        EXPECT_FALSE(form.Discard->isHidden());
        EXPECT_EQ(form.Close->text(), QString::fromUtf8("&Übernehmen"));
        EXPECT_TRUE(form.Close->isDefault());
        // With cancelling allowed, Escape stands for Discard and ends in Rejected. Without it
        // Discard is hidden, and the same key closes the dialog as Accepted.
        EXPECT_EQ(form.EscapeButton(), form.Discard);
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        TTestEditForm form(&fColor, false, drtNone);
        EXPECT_TRUE(form.Discard->isHidden());
        EXPECT_EQ(form.Close->text(), QString::fromUtf8("&Schließen"));
        EXPECT_TRUE(form.Close->isDefault());
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

TEST_F(WindowBasesTest, HelpPaneKeepsVisibilityAndWidth)
{
    {
        TTestEditForm form(&fColor, false, drtNone);
        EXPECT_FALSE(form.HelpPaneVisible()); // default: closed
        EXPECT_TRUE(form.Help->isEnabled());
        form.show();
        // Opening the pane through the action also leaves the visible state behind in the registry
        // when this form is destroyed, which is what the later forms start from.
        form.Help->trigger();
        ASSERT_TRUE(form.HelpPaneVisible());
        EXPECT_EQ(form.ActiveHelpContext(), 20);
        EXPECT_TRUE(HelpPaneFile(form.HTMLPaneHelp()).endsWith(QStringLiteral("/Editor_Font.htm")));
        form.StoreValue(QStringLiteral("Settings"), QStringLiteral("HTMLPaneHelp.Width"), 150);
    }
    // Reopened with the pane; the stored 150 (pane hidden by the destructor stored
    // its real width, so write it again) gives 200.
    TTestEditForm probe(&fColor, false, drtNone);
    // Written after the probe is built and before the next form is, so the next form is the one
    // that reads 150.
    probe.StoreValue(QStringLiteral("Settings"), QStringLiteral("HTMLPaneHelp.Width"), 150);
    TTestEditForm form(&fColor, false, drtNone);
    ASSERT_TRUE(form.HelpPaneVisible());
    form.show();
    // The splitter gets its final sizes while events are handled; the width read before that could
    // still be a provisional one.
    QApplication::processEvents();
    EXPECT_EQ(HelpPaneWidget(form.HTMLPaneHelp())->width(), 200);
    EXPECT_GE(form.width(), 200 + 8 + form.Content->minimumWidth());
}

TEST_F(WindowBasesTest, NoHelpPaneWithoutContextOrWhileRecording)
{
    // Each dialog stores whether its pane was open; the pane was open last time.
    auto paneWasOpen = [] {
        TRegistry registry(GetRegistryRootKey());
        // An ASSERT inside a lambda leaves the lambda and not the test, so a failed write shows up
        // as a failure but the test runs on.
        ASSERT_TRUE(registry.OpenKey(GetRegistryFormsKey() + QStringLiteral("\\TestEditForm\\Settings"), true));
        ASSERT_TRUE(registry.WriteString(QStringLiteral("HTMLPaneHelp.Visible"), QStringLiteral("True")));
    };
    paneWasOpen();
    // Context 0 means no help topic: the action is disabled, and the pane stays closed although
    // the registry says it was open.
    gHelpContext = 0;
    {
        TTestEditForm form(&fColor, false, drtNone);
        EXPECT_FALSE(form.Help->isEnabled());
        EXPECT_FALSE(form.HelpPaneVisible());
    }
    // The dialog just destroyed stored a closed pane. Without writing "True" again the next check
    // would pass even if the recording hook were ignored.
    paneWasOpen();
    gHelpContext = 20;
    SetVideoRecordingHook([] { return true; });
    {
        TTestEditForm form(&fColor, false, drtNone);
        EXPECT_FALSE(form.HelpPaneVisible());
    }
    paneWasOpen();
    SetVideoRecordingHook(nullptr);
    // The counter-check: the same stored state does open the pane once there is a context and no
    // recording.
    TTestEditForm form(&fColor, false, drtNone);
    EXPECT_TRUE(form.HelpPaneVisible());
}

TEST_F(WindowBasesTest, HelpFollowsTheFocusButNotTheButtons)
{
    TTestEditForm form(&fColor, false, drtNone);
    form.show();
    form.ShowHelpPane(true);
    ASSERT_EQ(form.ActiveHelpContext(), 20);
    // The focus change is reported by hand, so the test does not depend on the window system
    // giving the form real focus.
    form.ActiveControlChanged(form.Edit);
    EXPECT_EQ(form.ActiveHelpContext(), 19);
    EXPECT_TRUE(HelpPaneFile(form.HTMLPaneHelp()).endsWith(QStringLiteral("/Editor_Color.htm")));
    // A button on the button panel, the viewer itself and nil keep the topic.
    form.ActiveControlChanged(form.Close);
    form.ActiveControlChanged(HelpPaneWidget(form.HTMLPaneHelp()));
    form.ActiveControlChanged(nullptr);
    EXPECT_EQ(form.ActiveHelpContext(), 19);
    // A control without its own context takes the dialog's.
    form.ActiveControlChanged(form.Plain);
    EXPECT_EQ(form.ActiveHelpContext(), 20);
    // A control of another window is ignored.
    QLineEdit other;
    // Context 4 differs from both contexts in use, so taking it over by mistake would show.
    SetHelpContext(&other, 4);
    form.ActiveControlChanged(&other);
    EXPECT_EQ(form.ActiveHelpContext(), 20);
}

TEST_F(WindowBasesTest, EditorServiceCreatesTheItemsEditor)
{
    InstallEditDialogService();
    // The editor class is a static setting shared by all colors, so the previous one is kept and
    // put back at the end.
    const QMetaObject* previous = fColor.GetEditFormClass();
    TResourceColor::SetEditFormClass(&TTestEditForm::staticMetaObject);
    TEditForm* seen = nullptr;
    bool canCancel = false;
    // The runner stands in for the modal loop, and its result decides what EditDialog returns:
    // Rejected gives false, Accepted gives true. It captures locals by reference, so it has to be
    // removed before the test ends.
    SetEditDialogRunner([&](TEditForm& aForm) {
        seen = &aForm;
        canCancel = !static_cast<TTestEditForm&>(aForm).Discard->isHidden();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ModelServices().EditDialog(&TTestEditForm::staticMetaObject, &fColor, true, drtTextColor));
    // The pointer is compared with null and not followed, since the form need not outlive the
    // call.
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(canCancel);
    SetEditDialogRunner([&](TEditForm& aForm) {
        EXPECT_EQ(aForm.ResourceItem(), &fColor);
        EXPECT_EQ(aForm.DefaultResourceType(), drtTextFont);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ModelServices().EditDialog(&TTestEditForm::staticMetaObject, &fColor, false, drtTextFont));
    SetEditDialogRunner(nullptr);
    TResourceColor::SetEditFormClass(previous);
    RemoveEditDialogService();
}

TEST_F(WindowBasesTest, DocumentsKeepTheirOwnPlacement)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    int changes = 0;
    // Both callbacks are global and capture locals of this test, so they are reset to null before
    // it returns.
    MDIHost().AddDocument = [&area](QWidget* aForm) { area.addSubWindow(aForm); };
    MDIHost().DocumentsChanged = [&changes] { ++changes; };
    TResourceColor first;
    TResourceColor second;
    // The GUID names the section a document's placement is stored under, so the two documents need
    // different ones.
    first.SetGUID(QUuid::createUuid());
    second.SetGUID(QUuid::createUuid());
    {
        auto* a = new TTestDocument(&first);
        auto* b = new TTestDocument(&second);
        EXPECT_EQ(a->SubSectionName(), GUIDToString(first.GUID()));
        EXPECT_EQ(a->Captions, 1);
        EXPECT_EQ(changes, 2);
        a->PlacementWidget()->setGeometry(10, 10, 300, 200);
        b->PlacementWidget()->setGeometry(50, 60, 400, 250);
        a->PlacementWidget()->close();
        b->PlacementWidget()->close();
        QApplication::processEvents();
        // Closing a document deletes it later, and processEvents alone may leave such deferred
        // deletes pending; they are sent here so that both documents are gone before the count is
        // checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Two changes for opening and two for closing.
    EXPECT_EQ(changes, 4);
    auto* again = new TTestDocument(&first);
    QApplication::processEvents();
    // The second document was closed last with 400 x 250, so getting 300 x 200 shows that the size
    // came from this resource's own section.
    EXPECT_EQ(again->PlacementWidget()->geometry().size(), QSize(300, 200));
    // Deleted by hand while the callbacks still stand and the resource it refers to still exists;
    // "first" would be destroyed before the area.
    delete again->PlacementWidget();
    MDIHost().AddDocument = nullptr;
    MDIHost().DocumentsChanged = nullptr;
}

#include "window_bases_test.moc"
