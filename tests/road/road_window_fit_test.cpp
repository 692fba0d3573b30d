// Windows on a desktop whose panel takes the bottom of the screen, as a
// person's does: the broker editor opens inside what is left, and its port
// box refuses what it cannot take; the status bar shows the change state whole.
#include "road_steps.h"

#include "app/editors/mqtt_editors.h"
#include "app/main_form.h"
#include "controls/number_box.h"
#include "live/mqtt_broker.h"
#include "model/document_writer.h"
#include "platform/file_replacement.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

using namespace road_steps;

namespace {

const QString kBrokerEditor = QStringLiteral("MQTT-Broker");
// A dock as tall as some desktops have: the screen keeps 960 of its 1024 pixels.
constexpr int kPanelHeight = 64;

QRect WorkArea(TRoad& aRoad)
{
    return aRoad.Gui([] { return QGuiApplication::primaryScreen()->availableGeometry(); });
}

// The broker the editor edits.
TResourceMQTTBroker* EditedBroker(const TW& aEditor)
{
    auto* form = qobject_cast<TMQTTBrokerEditorForm*>(aEditor.data());
    return form ? form->Broker() : nullptr;
}

// Types aText into the box over what it holds and leaves it by Tab.
void TypeInto(TRoad& aRoad, const TW& aBox, const QString& aText)
{
    aRoad.Click(aBox);
    aRoad.Key(QStringLiteral("Ctrl+A"));
    aRoad.Type(aText);
    aRoad.Key(QStringLiteral("Tab"));
    aRoad.WaitUntil([&] { return !aBox->hasFocus(); }, QStringLiteral("the box is left"));
}

// An empty shared library the program may change.
bool WriteEmptyLibrary(const QString& aFile)
{
    RegisterAllItemClasses();
    std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
    vesk::platform::TFileReplacement file(aFile);
    QString error;
    return TDocumentWriter::SaveToFile(*library, file, QString(), false, error);
}

} // namespace

TEST_F(TRoadTest, BrokerEditorOpensInsideTheWorkAreaAndItsPortRefusesWhatItCannotTake)
{
    ASSERT_TRUE(ShowBottomPanel(kPanelHeight)) << "road: no window manager that leaves a panel its strip (openbox)";
    const int result = Run(kNoLibrary, [&](TRoad& road) {
        const QRect area = WorkArea(road);
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        AddToProject(road, QStringLiteral("MQTT Broker..."));
        const TW editor = road.WaitFor(ByClass(QStringLiteral("TMQTTBrokerEditorForm")));
        // A new broker shows its captures: the editor opens at its full height.
        road.WaitUntil([&] { return editor->frameGeometry() != editor->geometry(); }, QStringLiteral("the desktop frames the editor"));
        const QRect frame = road.Gui([&] { return editor->frameGeometry(); });
        road.Note(road.Screenshot(QStringLiteral("broker-editor")));
        EXPECT_TRUE(area.contains(frame)) << "the editor " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                                          << " outside the work area " << area.width() << "x" << area.height();
        const TW close = road.WaitFor(ByText(QStringLiteral("Übernehmen")).Within(editor));
        EXPECT_TRUE(road.OnTopAt(close, road.Center(close))) << "the editor's buttons lie beneath the panel";

        // The port: a number it takes, then text that is none.
        const TW port = road.WaitFor(ByName(QStringLiteral("NumberBoxPort")).Within(editor));
        TypeInto(road, port, QStringLiteral("8883"));
        EXPECT_EQ(road.Gui([&] { return EditedBroker(editor)->Port(); }), 8883);
        // Refused, the text stays in the box, which keeps the focus, until
        // Escape puts the port back.
        for (const QString& typed : { QStringLiteral("1e9"), QStringLiteral("18/83") }) {
            road.Click(port);
            road.Key(QStringLiteral("Ctrl+A"));
            road.Type(typed);
            road.Key(QStringLiteral("Tab"));
            road.WaitUntil([&] { return port->hasFocus() && qobject_cast<TNumberBox*>(port.data())->HoldsRefusedText(); },
                           QStringLiteral("the port box keeps the refused text and the focus"));
            EXPECT_EQ(road.Gui([&] { return EditedBroker(editor)->Port(); }), 8883) << typed.toStdString();
            road.Key(QStringLiteral("Escape"));
            EXPECT_EQ(road.Gui([&] { return qobject_cast<TNumberBox*>(port.data())->Text(); }), QStringLiteral("8883")) << typed.toStdString();
        }
        road.Click(close);
        road.WaitGone(TFind().InWindow(kBrokerEditor));
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(TRoadTest, StatusBarShowsTheWholeChangeStateAtTheDefaultWidth)
{
    const QString library = Home() + QStringLiteral("/Bibliothek.vesklib");
    ASSERT_TRUE(WriteEmptyLibrary(library));
    const QString changed = QStringLiteral("Projekt & Vesk Bibliothek geändert!");
    const int result = Run({ QStringLiteral("-GlobalRepositoryFile"), library, QStringLiteral("-GlobalRepositoryEditable") }, [&](TRoad& road) {
        ASSERT_TRUE(road.Gui([] { return GetGlobalRepository() && GetGlobalRepository()->GetEditable(); }));
        AddFolder(road, QStringLiteral("Keller"));
        AddFolder(road, QStringLiteral("Neu"), QStringLiteral("Vesk Bibliothek"));
        const TW state = road.WaitFor(ByName(QStringLiteral("StatusPanel0")));
        road.WaitUntil([&] { return qobject_cast<QLabel*>(state.data())->text() == changed; },
                       QStringLiteral("the status bar tells both changes"));
        road.Note(road.Screenshot(QStringLiteral("status-bar")));
        road.Gui([&] {
            auto* label = qobject_cast<QLabel*>(state.data());
            const int needed = label->fontMetrics().horizontalAdvance(changed);
            EXPECT_GE(label->contentsRect().width(), needed) << "the panel cuts the text";
            // Nothing covers or cuts the panel: it lies whole inside the window, before the next one.
            QWidget* main = GetMainForm();
            EXPECT_TRUE(main->rect().contains(QRect(label->mapTo(main, QPoint(0, 0)), label->size())));
            EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect());
            const QWidget* next = GetMainForm()->StatusPanel(1);
            EXPECT_GE(next->mapTo(main, QPoint(0, 0)).x(), label->mapTo(main, QPoint(label->width(), 0)).x());
        });
        // Nothing is kept: the library's question, then the project's, is answered "Nein".
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Beenden") });
        const TW library = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        EXPECT_TRUE(road.Gui([&] { return qobject_cast<QMessageBox*>(library.data())->text().contains(QStringLiteral("Bibliothek")); }));
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")).Within(library)));
        road.WaitUntil([&] { return !library || !library->isVisible(); }, QStringLiteral("the library's question closes"));
        const TW project = road.WaitFor(ByClass(QStringLiteral("QMessageBox")));
        road.Click(road.WaitFor(ByClass(QStringLiteral("QAbstractButton")).AndText(QStringLiteral("Nein")).Within(project)));
        road.WaitProgramEnded();
    });
    EXPECT_EQ(result, 0);
}
