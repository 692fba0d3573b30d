// links: vesk_app Qt6::Widgets Qt6::Test
// Frames per second while a graphic is dragged across a switch layout page of
// 100 texts in the layout window: the mouse moves are driven by QTest on the
// switch control, every move goes through the window into the model (one undo
// step for the whole drag) and back to the switch's picture, which is copied
// into a QImage. Best of three drags of 300 moves each; target: at least 60
// frames/s.
#include "app/app_services.h"
#include "app/switch_design_form.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "design/vesk_switch.h"
#include "framework/global_managers.h"
#include "framework/global_repository_loader.h"
#include "framework/item_classes.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench_targets.h"

namespace
{
constexpr int cItems = 100;
constexpr int cMoves = 300;

// One drag of the item down the display and back, 1 px per move; frames per
// second. A frame counts when the window has rendered the switch after the
// move (the page update thread reports the change and the window redraws the
// display) and its picture was copied.
double Drag(TSwitchDesignMDIForm& aForm, TResourceGraphic* aItem, qint64& aChecksum, int& aMissed)
{
    TVeskSwitch* sw = aForm.VeskSwitch();
    aItem->DoSetLocation(20, 4, gstAll);
    QCoreApplication::processEvents();
    const QPoint start = aItem->GetExtent(gstAll).center() + TVeskSwitch::cLCDOrigin;
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, start);
    // Wakes the event loop now and then, so that a move without a frame cannot hang the run.
    QTimer watchdog;
    watchdog.start(50);
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= cMoves; ++i) {
        const int before = sw->RenderCount();
        // Down the display and back, 1 px per move, a little to the right.
        const int step = i <= cMoves / 2 ? i : cMoves - i;
        const QPoint p = start + QPoint(3 + step / 3, 3 + step);
        QTest::mouseMove(sw, p);
        QElapsedTimer frame;
        frame.start();
        while (sw->RenderCount() == before && frame.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (sw->RenderCount() == before)
            ++aMissed;
        const QImage picture = sw->Bitmap()->copy();
        aChecksum += picture.pixel(p.x() % picture.width(), p.y() % picture.height());
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    QTest::mouseRelease(sw, Qt::LeftButton, Qt::NoModifier, start);
    return cMoves / seconds;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAllItemClasses();
    CreateGlobalManagers();
    InstallAppServices();
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TVeskIoTProject* project = TVeskIoTProject::New();
    TSwitchDesign* design = TSwitchDesign::CreateManual();
    project->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(design));
    TResourceGraphic* group = design->ActivePage()->ResourceGraphics();
    for (int i = 0; i < cItems; ++i) {
        TResourceGraphic* text = TResourceGraphicText::CreateManual(nullptr);
        group->AddToEnd(text);
        text->DoSetLocation(4 + (i % 5) * 34, 4 + (i / 5) * 9, gstAll);
    }
    InstallSwitchDesignFormFactory();
    design->SetMDIFormVisible(true);
    auto* form = dynamic_cast<TSwitchDesignMDIForm*>(design->GetMDIForm());
    if (!form) {
        std::fprintf(stderr, "the layout window did not open\n");
        return 1;
    }
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        std::fprintf(stderr, "the layout window is not exposed\n");
    TResourceGraphic* dragged = group->Get(cItems / 2);
    design->SetSnapToGrid(false); // every move changes the place
    qint64 checksum = 0;
    int missed = 0;
    double best = 0;
    for (int run = 0; run < 3; ++run)
        best = std::max(best, Drag(*form, dragged, checksum, missed));
    std::printf("switch layout window: dragging a graphic over a page of %d graphics: %.1f frames/s "
                "(best of 3 x %d moves; target >= 60; moves without a frame: %d) [checksum %lld]\n",
                cItems, best, cMoves, missed, static_cast<long long>(checksum));
    design->SetMDIFormVisible(false);
    RemoveSwitchDesignFormFactory();
    delete GetProject();
    FreeGlobalRepository();
    RemoveAppServices();
    FreeGlobalManagers();
    TBenchTargets targets;
    if (checksum == 0)
        targets.Failed("drag", "no frame was drawn");
    else
        targets.AtLeast("drag", best, 60, " frames/s");
    return targets.Finish();
}
