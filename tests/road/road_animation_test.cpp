// The picture list of the animation panel: a person adds a picture to a layout
// and reads its file name in the panel as it opens.
#include "road_steps.h"
#include "app/switch_design_form.h"
#include "controls/list_view.h"
#include "design/resource_graphic.h"
#include "design/resource_graphic_animation.h"
#include "design/switch_design.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>

namespace {

using namespace road_steps;

// Searches all widgets rather than only top-level ones, so a form embedded in another window is
// found too. The first visible match wins; nullptr means no layout window is showing.
TSwitchDesignMDIForm* LayoutWindow()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* form = qobject_cast<TSwitchDesignMDIForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// Looks the page up afresh on every call and gives nullptr while there is no layout window or no
// active page, so callers test the result before using it.
TResourceGraphic* ActiveGraphics()
{
    TSwitchDesignPage* page = LayoutWindow() ? LayoutWindow()->ActiveSwitchDesignPage() : nullptr;
    return page ? page->ResourceGraphics() : nullptr;
}

} // namespace

TEST_F(TRoadTest, AnimationPictureListShowsWholeFileNames)
{
    // A file name of the length people give their pictures.
    const QString name = QStringLiteral("Wetter_Sonne_Morgen_01.png");
    // The picture must be on disk before the program runs, because the file dialog is later
    // answered with this path; a failed save ends the test here.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(240, 180, 20));
    ASSERT_TRUE(picture.save(Home() + QLatin1Char('/') + name));

    const int result = Run(kNoLibrary, [&](TRoad& road) {
        road.ClickMenu({ QStringLiteral("Projekt"), QStringLiteral("Neu") });
        AddToProject(road, QStringLiteral("Schalterlayout"));
        road.WaitUntil([] { return LayoutWindow() && LayoutWindow()->ActiveSwitchDesignPage(); },
                       QStringLiteral("the layout window opens"));
        road.ClickAction(QStringLiteral("ActionSwitchDesignerAddAnimationResource"));
        road.AnswerFileDialog(Home() + QLatin1Char('/') + name);
        // A dynamic_cast of a null pointer gives null, so the wait simply goes on while nothing is
        // selected or the selected item is of another type.
        road.WaitUntil([] { return ActiveGraphics() && dynamic_cast<TResourceGraphicAnimation*>(ActiveGraphics()->SelectedTopItem()); },
                       QStringLiteral("the picture is on the page, selected"));

        const TW list = road.WaitFor(ByName(QStringLiteral("ListViewImages")));
        road.WaitUntil(
            [&] {
                auto* view = qobject_cast<TListView*>(list.data());
                return view && view->Items().Count() == 1 && view->Columns().Count() > 2;
            },
            QStringLiteral("the picture list shows the picture"));
        road.Note(road.Screenshot(QStringLiteral("animation-panel")));

        // What the "Datei" column shows of the name, as drawn: 2 pixels inset on each side.
        struct TSeen
        {
            int nameWidth = 0;
            int fileColumnWidth = 0;
            int fileColumnRight = 0;
            int viewportWidth = 0;
        };
        // All measurements are taken in one call and returned as plain numbers, so they describe
        // the same state of the list and the checks below touch no widget.
        const TSeen seen = road.Gui([&] {
            TSeen s;
            auto* view = qobject_cast<TListView*>(list.data());
            auto* report = qobject_cast<QTreeView*>(view->CurrentView());
            if (!report)
                return s;
            // The 4 is the inset of both sides together: a name drawn 180 pixels wide needs a
            // column of at least 184.
            s.nameWidth = QFontMetrics(report->font()).horizontalAdvance(name) + 4;
            for (int c = 0; c < view->Columns().Count(); ++c)
                if (view->Columns()[c]->Caption() == QStringLiteral("Datei")) {
                    s.fileColumnWidth = report->header()->sectionSize(c);
                    // The section position counts from the viewport's left edge, so it compares
                    // directly with the viewport width: a column starting at 60 and 190 wide ends
                    // at 250 and would overrun a viewport of 240.
                    s.fileColumnRight = report->header()->sectionViewportPosition(c) + s.fileColumnWidth;
                }
            s.viewportWidth = report->viewport()->width();
            return s;
        });
        // Both checks are needed, since a column made wide enough for the name could still run out
        // of view. EXPECT lets the run go on after a failure, so the program is still quit below.
        EXPECT_GE(seen.fileColumnWidth, seen.nameWidth) << "the file name is cut";
        EXPECT_LE(seen.fileColumnRight, seen.viewportWidth) << "the file name column runs past the list's edge";
        QuitWithoutSaving(road);
    });
    EXPECT_EQ(result, 0);
}
