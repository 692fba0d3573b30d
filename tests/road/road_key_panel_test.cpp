// Roads of the key panel: a key with a function, clicked for the first time,
// shows the function's fields whole (broker, topic with QoS and retain, the
// value) with the LED section below them and nothing covered, in German and
// English; a Tab typed in the value moves on and never becomes part of what
// the key sends, and the function's row shows what it sends as it is typed.
// A number the panel refuses keeps its key selected and the focus until it is
// corrected; emptied, the repeats mean none.
#include "road_steps.h"

#include "app/switch_design_form.h"
#include "controls/list_view.h"
#include "controls/number_box.h"
#include "design/resource_button.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QTreeView>

using namespace road_steps;

namespace {

const QString kLayout = QStringLiteral("Road layout");

// A layout whose top left key publishes a command and whose top right key
// plays a sound twice.
QString WriteProject(const QString& aFileName)
{
    const bool saved = WriteProjectFile(aFileName, [&](TVeskIoTProject& aProject) {
        auto* tree = aProject.Repository()->Nodes()->SubNodes();
        auto* broker = new TResourceMQTTBroker();
        broker->SetEditName(QStringLiteral("Road broker"));
        broker->SetAddress(QStringLiteral("127.0.0.1"));
        tree->AddToEnd(TReferenceNode::CreateManual(broker));
        TSwitchDesign* design = TSwitchDesign::CreateManual();
        design->SetEditName(kLayout);
        tree->AddToEnd(TReferenceNode::CreateManual(design));
        TResourceButton* function = TResourceButton::CreateManual();
        design->Get(0)->GetResourceButton(bpTopLeft)->AddToEnd(function);
        function->SetDirectMQTTCommandBroker(broker);
        function->DirectMQTTCommandTopic()->SetEditName(QStringLiteral("tessaro/road/key"));
        function->SetDirectMQTTCommandPayload(QStringLiteral("1"));
        TResourceButton* sound = TResourceButton::CreateManual();
        design->Get(0)->GetResourceButton(bpTopRight)->AddToEnd(sound);
        sound->SetFunctionMode(bfmPlaySound);
        sound->SetSoundRepeats(2);
    });
    EXPECT_TRUE(saved) << aFileName.toStdString();
    return aFileName;
}

// Why a person does not see aWidget whole, or empty: hidden, cut by a panel
// it lies in, or covered by another widget at its middle or near a corner.
// On the GUI thread.
QString NotWhole(QWidget* aWidget)
{
    if (!aWidget)
        return QStringLiteral("missing");
    if (!aWidget->isVisible())
        return QStringLiteral("hidden");
    QWidget* window = aWidget->window();
    const QRect rect(aWidget->mapTo(window, QPoint(0, 0)), aWidget->size());
    for (QWidget* p = aWidget->parentWidget(); p && p != window; p = p->parentWidget())
        if (!QRect(p->mapTo(window, QPoint(0, 0)), p->size()).contains(rect))
            return QStringLiteral("cut by %1 (%2)").arg(p->objectName(), QString::fromLatin1(p->metaObject()->className()));
    const int inset = qMin(3, qMin(rect.width(), rect.height()) / 2);
    for (const QPoint& point : { rect.center(), rect.topLeft() + QPoint(inset, inset), rect.topRight() + QPoint(-inset, inset),
                                 rect.bottomLeft() + QPoint(inset, -inset), rect.bottomRight() + QPoint(-inset, -inset) }) {
        QWidget* at = window->childAt(point);
        if (at != aWidget && !aWidget->isAncestorOf(at))
            return QStringLiteral("covered by %1 (%2)")
                .arg(at ? at->objectName() : QString(), at ? QString::fromLatin1(at->metaObject()->className()) : QString());
    }
    return {};
}

bool WritePicture(const QString& aFileName)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(240, 180, 20));
    return picture.save(aFileName);
}

struct TTexts
{
    QString project, exit, no, noNumber, twoAndAHalf;
};
const TTexts kGerman{ QStringLiteral("Projekt"), QStringLiteral("Beenden"), QStringLiteral("Nein"),
                      QString::fromUtf8("„%1“ ist keine Zahl."), QStringLiteral("2,5") };
const TTexts kEnglish{ QStringLiteral("Project"), QStringLiteral("Exit"), QStringLiteral("No"),
                       QString::fromUtf8("“%1” is not a number."), QStringLiteral("2.5") };

class KeyPanelRoad : public TRoadTest
{
protected:
    static QPoint KeyAt(TRoad& aRoad, TButtonPosition aKey)
    {
        const TW vsw = aRoad.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        return aRoad.Gui([&] { return vsw->mapToGlobal(TVeskSwitch::GetButtonRect(aKey).center()); });
    }
    static TResourceButton* FunctionOf(TRoad& aRoad, TButtonPosition aKey)
    {
        return aRoad.Gui([&]() -> TResourceButton* {
            auto* form = qobject_cast<TSwitchDesignMDIForm*>(aRoad.Find(ByClass(QStringLiteral("TSwitchDesignMDIForm"))).data());
            return form ? form->ActiveSwitchDesignPage()->GetResourceButton(aKey)->Get(0) : nullptr;
        });
    }

    // The value typed into the function's field: its row in the key's list
    // shows what the key sends as it is typed (the cell changes), drawn as
    // it would be anew.
    static void RowFollowsThePayload(TRoad& aRoad, const TW& aFrame)
    {
        const TW memo = aRoad.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")).Within(aFrame));
        const TW list = aRoad.WaitFor(ByName(QStringLiteral("ListViewButtons")).Within(aFrame));
        const TW rows = aRoad.Gui([&] { return TW(qobject_cast<TListView*>(list.data())->ReportView()); });
        TResourceButton* function = FunctionOf(aRoad, bpTopLeft);
        ASSERT_NE(function, nullptr);
        // The detail text's cell, on the screen.
        const auto cell = [&] {
            return aRoad.Gui([&] {
                auto* view = qobject_cast<QTreeView*>(rows.data());
                const QRect r = view->visualRect(view->model()->index(0, 1));
                return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
            });
        };
        aRoad.Click(memo);
        aRoad.Key(QStringLiteral("End"));
        ASSERT_EQ(aRoad.Gui([&] { return function->DirectMQTTCommandPayload(); }), QStringLiteral("1"));
        ASSERT_TRUE(aRoad.Gui([&] { return function->GetDetailText().contains(QStringLiteral("\"1\"")); }));
        const QImage before = aRoad.GrabScreen(cell());
        aRoad.Type(QStringLiteral("2"));
        aRoad.WaitUntil([&] { return function->DirectMQTTCommandPayload() == QStringLiteral("12"); }, QStringLiteral("the payload is 12"));
        EXPECT_TRUE(aRoad.Gui([&] { return function->GetDetailText().contains(QStringLiteral("\"12\"")); }));
        const bool changed = aRoad.TryWaitUntil([&] { return aRoad.GrabScreen(cell()) != before; }, 10000);
        aRoad.Note(aRoad.Screenshot(QStringLiteral("payload-row")));
        EXPECT_TRUE(changed) << "the row's detail still shows the payload before";
        // What it shows is what it shows once drawn anew.
        const QImage shown = aRoad.GrabScreen(cell());
        aRoad.Gui([&] { qobject_cast<TListView*>(list.data())->Invalidate(); });
        aRoad.WaitUntil([&] { return aRoad.GrabScreen(cell()) == shown; },
                        QStringLiteral("the row showed the typed payload without being drawn anew"), 5000);
    }

    // "abc" in the top right key's repeats, then a click on the top left key:
    // the click is held back, the top right key's function stays in the panel
    // with the box focused and the refusal under it, and its repeats stay. A
    // number, or the box emptied (none: once), is taken as the click moves on.
    static void RefusedRepeatsKeepTheirKey(TRoad& aRoad, const TTexts& aTexts)
    {
        OpenLayoutFromTree(aRoad, kLayout);
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        const TW repeats = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxPlaySoundRepeats")));
        TResourceButton* sound = FunctionOf(aRoad, bpTopRight);
        ASSERT_NE(sound, nullptr);
        const auto retype = [&](const QString& aText) {
            aRoad.Click(repeats);
            aRoad.Key(QStringLiteral("Ctrl+A"));
            if (aText.isEmpty())
                aRoad.Key(QStringLiteral("Delete"));
            else
                aRoad.Type(aText);
        };
        const auto text = [&] { return aRoad.Gui([&] { return qobject_cast<TNumberBox*>(repeats.data())->Text(); }); };
        const auto soundShown = [&] { return repeats && repeats->isVisible(); };
        retype(QStringLiteral("abc"));
        aRoad.Click(KeyAt(aRoad, bpTopLeft));
        const QString refusal = aTexts.noNumber.arg(QStringLiteral("abc"));
        const bool shown = aRoad.TryWaitUntil([&] {
            return !soundShown() || (repeats->hasFocus() && QToolTip::isVisible() && QToolTip::text() == refusal);
        });
        aRoad.Note(aRoad.Screenshot(QStringLiteral("repeats-refused")));
        ASSERT_TRUE(aRoad.Gui(soundShown)) << "the click on another key went through over the refused repeats";
        EXPECT_TRUE(shown) << "no refusal at the box, the tip: "
                           << aRoad.Gui([&] { return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("(none)"); }).toStdString();
        EXPECT_EQ(text(), QStringLiteral("abc"));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 2);
        EXPECT_FALSE(aRoad.Find(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")))) << "the top left key's function shows";

        // Corrected (the refused text is selected), the click moves on.
        aRoad.Type(QStringLiteral("3"));
        aRoad.Click(KeyAt(aRoad, bpTopLeft));
        aRoad.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 3);

        // Emptied: no repetition.
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        aRoad.WaitUntil(soundShown, QStringLiteral("the top right key's function shows"));
        retype(QString());
        aRoad.Click(KeyAt(aRoad, bpTopLeft));
        aRoad.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 1);
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        aRoad.WaitUntil([&] { return soundShown() && text() == QStringLiteral("1"); }, QStringLiteral("the repeats show 1"));
    }

    // A number typed into a panel box is what a command that follows at once
    // finds: Ctrl+S saves it, the window's close asks about it. Text the box
    // refuses stops the live test (F12) with the refusal under the box, after
    // a click away was held back too; corrected, F12 takes the number.
    void CommandsTakeWhatTheBoxHolds(TRoad& aRoad, const TTexts& aTexts, const QString& aFile)
    {
        const auto saved = [&](const QByteArray& aJson) {
            QFile file(aFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(aJson);
        };
        OpenLayoutByEditAction(aRoad, kLayout);
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        const TW repeats = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxPlaySoundRepeats")));
        TResourceButton* sound = FunctionOf(aRoad, bpTopRight);
        ASSERT_NE(sound, nullptr);
        aRoad.Click(repeats);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("5"));
        aRoad.Key(QStringLiteral("Ctrl+S"));
        aRoad.WaitUntil([&] { return !GetProject()->IsModified() && saved("\"SoundRepeats\": 5"); },
                        QStringLiteral("Ctrl+S saves the 5 typed into the repeats"));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 5);
        EXPECT_TRUE(aRoad.Focused(repeats));

        // A picture's display time, typed with the language's decimal separator.
        aRoad.ClickAction(QStringLiteral("ActionSwitchDesignerAddAnimationResource"));
        aRoad.AnswerFileDialog(Home() + QStringLiteral("/Sonne.png"));
        const TW time = aRoad.WaitFor(ByName(QStringLiteral("NumberBoxSimpleAnimationTime")));
        aRoad.Click(time);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(aTexts.twoAndAHalf);
        aRoad.Key(QStringLiteral("Ctrl+S"));
        aRoad.WaitUntil([&] { return !GetProject()->IsModified() && saved("\"SimpleAnimationTime\": 2.5"); },
                        QStringLiteral("Ctrl+S saves the display time typed"));

        // Refused, the live test waits: at once, and after a click away held back.
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        aRoad.WaitUntil([&] { return repeats && repeats->isVisible(); }, QStringLiteral("the repeats show again"));
        const QString refusal = aTexts.noNumber.arg(QStringLiteral("abc"));
        const auto refusedAtTheBox = [&] {
            return repeats && repeats->isVisible() && repeats->hasFocus() && QToolTip::isVisible() && QToolTip::text() == refusal &&
                   qobject_cast<TNumberBox*>(repeats.data())->Text() == QStringLiteral("abc");
        };
        aRoad.Click(repeats);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("abc"));
        for (const bool clickedAway : { false, true }) {
            if (clickedAway) {
                aRoad.Click(KeyAt(aRoad, bpTopLeft));
                aRoad.WaitUntil(refusedAtTheBox, QStringLiteral("the click away is held back"));
                // The tip goes when the pointer moves; F12 shows it again.
                aRoad.MoveTo(aRoad.Center(repeats) + QPoint(0, 40));
            }
            aRoad.Key(QStringLiteral("F12"));
            aRoad.WaitUntil(refusedAtTheBox, QStringLiteral("F12 over the refused repeats shows why at the box"));
            EXPECT_FALSE(aRoad.Gui([] { return GetProject()->LiveTest(); })) << "the live test started over \"abc\"";
            EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 5);
        }
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("4"));
        aRoad.Key(QStringLiteral("F12"));
        aRoad.WaitUntil([] { return GetProject()->LiveTest(); }, QStringLiteral("F12 starts the live test over a number"));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 4);
        aRoad.Key(QStringLiteral("F12"));
        aRoad.WaitUntil([] { return !GetProject()->LiveTest(); }, QStringLiteral("F12 ends the live test"));
        aRoad.Click(KeyAt(aRoad, bpTopRight));
        aRoad.WaitUntil([&] { return repeats && repeats->isVisible() && qobject_cast<TNumberBox*>(repeats.data())->Text() == QStringLiteral("4"); },
                        QStringLiteral("the repeats show 4"));

        // Typed and the window closed at once (Alt+F4, the desktop's): the
        // question asks, as something changed.
        aRoad.Click(repeats);
        aRoad.Key(QStringLiteral("Ctrl+A"));
        aRoad.Type(QStringLiteral("6"));
        aRoad.Key(QStringLiteral("Alt+F4"), [&] { return aRoad.Find(ByClass(QStringLiteral("QMessageBox"))) || aRoad.ProgramEnded(); });
        const TW question = aRoad.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_EQ(aRoad.Gui([&] { return int(sound->SoundRepeats()); }), 6);
        aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aTexts.no).Within(question)));
        aRoad.WaitProgramEnded();
    }

    static void Quit(TRoad& aRoad, const TTexts& aTexts)
    {
        aRoad.ClickMenu({ aTexts.project, aTexts.exit });
        aRoad.Click(aRoad.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(aTexts.no)));
        aRoad.WaitProgramEnded();
    }

    // Opens the layout and clicks the top left key, the first key selected
    // since the start; returns the key panel.
    static TW SelectTopLeftKey(TRoad& aRoad)
    {
        OpenLayoutFromTree(aRoad, kLayout);
        const TW vsw = aRoad.WaitFor(ByName(QStringLiteral("VeskSwitch")));
        aRoad.Click(aRoad.Gui([&] { return vsw->mapToGlobal(TVeskSwitch::GetButtonRect(bpTopLeft).center()); }));
        const TW frame = aRoad.WaitFor(ByName(QStringLiteral("ButtonSettingsFrame")));
        aRoad.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")).Hidden());
        return frame;
    }

    // The fields of the function and the LED section, at the first sight:
    // each whole, and the LED section below the value.
    static void ExpectWhole(TRoad& aRoad, const TW& aFrame, const QString& aLanguage)
    {
        // The panels settle once the key's click has been handled; what
        // shows then is what the person sees, without any value changed.
        const QStringList fields = { QStringLiteral("NodeSelectorReferenceDirectMQTTCommandBroker"), QStringLiteral("SearchBoxTopic"),
                                     QStringLiteral("LabelQoS"), QStringLiteral("ComboBoxQoS"), QStringLiteral("LabelRetain"),
                                     QStringLiteral("ComboBoxRetain"), QStringLiteral("LabelDirectMQTTCommandPayload"),
                                     QStringLiteral("MemoDirectMQTTCommandPayload") };
        QStringList faults;
        aRoad.TryWaitUntil([&] {
            faults.clear();
            for (const QString& name : fields) {
                QWidget* field = aFrame->findChild<QWidget*>(name);
                const QString why = NotWhole(field);
                if (!why.isEmpty())
                    faults << name + QStringLiteral(": ") + why;
            }
            QWidget* led = aFrame->window()->findChild<QWidget*>(QStringLiteral("LEDSettingsFrame"));
            QWidget* memo = aFrame->findChild<QWidget*>(QStringLiteral("MemoDirectMQTTCommandPayload"));
            if (!led || !led->isVisible())
                faults << QStringLiteral("no LED section");
            else if (memo && led->mapToGlobal(QPoint(0, 0)).y() < memo->mapToGlobal(QPoint(0, memo->height())).y())
                faults << QStringLiteral("the LED section begins above the end of the value");
            return faults.isEmpty();
        }, 10000);
        aRoad.Note(aRoad.Screenshot(QStringLiteral("key-panel-") + aLanguage));
        EXPECT_TRUE(faults.isEmpty()) << aLanguage.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }
};

} // namespace

TEST_F(KeyPanelRoad, FirstSelectedKeyShowsItsFunctionWhole)
{
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW frame = SelectTopLeftKey(road);
        ExpectWhole(road, frame, QStringLiteral("de"));

        // A Tab in the value moves on; the key sends what was typed.
        const TW memo = road.WaitFor(ByName(QStringLiteral("MemoDirectMQTTCommandPayload")).Within(frame));
        TResourceButton* function = road.Gui([&] {
            auto* form = qobject_cast<TSwitchDesignMDIForm*>(road.Find(ByClass(QStringLiteral("TSwitchDesignMDIForm"))).data());
            return form ? form->ActiveSwitchDesignPage()->GetResourceButton(bpTopLeft)->Get(0) : nullptr;
        });
        ASSERT_NE(function, nullptr);
        road.Click(memo);
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("2"));
        road.Key(QStringLiteral("Tab"));
        road.WaitUntil([&] { return !memo->hasFocus(); }, QStringLiteral("Tab moves on from the value"));
        road.Gui([&] {
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(memo.data())->toPlainText(), QStringLiteral("2"));
            EXPECT_EQ(function->DirectMQTTCommandPayload(), QStringLiteral("2"));
        });
        road.Click(memo);
        road.Key(QStringLiteral("Ctrl+A"));
        road.Type(QStringLiteral("1"));
        RowFollowsThePayload(road, frame);
        Quit(road, kGerman);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, EnglishFirstSelectedKeyShowsItsFunctionWhole)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        const TW frame = SelectTopLeftKey(road);
        ExpectWhole(road, frame, QStringLiteral("en"));
        RowFollowsThePayload(road, frame);
        Quit(road, kEnglish);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, RefusedRepeatsKeepTheirKeyAndTheFocus)
{
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        RefusedRepeatsKeepTheirKey(road, kGerman);
        Quit(road, kGerman);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, EnglishRefusedRepeatsKeepTheirKeyAndTheFocus)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        RefusedRepeatsKeepTheirKey(road, kEnglish);
        Quit(road, kEnglish);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, CommandsTakeWhatAPanelBoxHoldsAndWaitWhileItRefuses)
{
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    ASSERT_TRUE(WritePicture(Home() + QStringLiteral("/Sonne.png")));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        CommandsTakeWhatTheBoxHolds(road, kGerman, project);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeyPanelRoad, EnglishCommandsTakeWhatAPanelBoxHoldsAndWaitWhileItRefuses)
{
    ASSERT_TRUE(ChooseEnglish(Home())) << "the language module is not built";
    ASSERT_TRUE(StartWindowManager()) << "road: openbox did not start (scripts/install-deps.sh installs it)";
    const QString project = WriteProject(Home() + QStringLiteral("/road.veskiot"));
    ASSERT_TRUE(WritePicture(Home() + QStringLiteral("/Sonne.png")));
    const int result = Run({ project, QStringLiteral("-GlobalRepositoryEmpty") }, [&](TRoad& road) {
        CommandsTakeWhatTheBoxHolds(road, kEnglish, project);
    });
    EXPECT_EQ(result, 0);
}
