// The colour picker row of the bindings on a real picker and a real colour.
#include "model_fixtures.h"
#include "controls/vc_color_picker.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "model/colors.h"
#include <QTest>
#include <gtest/gtest.h>

using Vc::TVcColorPicker;

TEST(ColorPickerBinding, PickedCellReachesTheColourUndoablyAndModelChangesComeBack)
{
    TUndoManager undo;
    TUIManager ui;
    TTestStore store;
    auto* color = new TResourceColor();
    store.Others()->AddToEnd(color);
    color->SetColor(TColor(0x302010)); // (16, 32, 48): no cell has it
    undo.Cleanup();

    TVcColorPicker picker;
    picker.resize(picker.AutoSizeExtent());
    ui.OpenVcColorPickerProperty(&picker, color, QStringLiteral("Color"));
    EXPECT_EQ(picker.SelColorIndex(), Vc::cpiCustomColor);
    EXPECT_EQ(picker.SelectedColor(), TColor(0x302010));
    EXPECT_EQ(undo.StepCount(), 0); // showing the value records nothing

    // A click on the red cell writes the property as one undo step.
    const Vc::TRect red = picker.CellRect(16);
    ASSERT_FALSE(red.IsEmpty());
    const QPoint at = QPoint(picker.ClientRect().Left, picker.ClientRect().Top) + red.ToQRect().center();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, at);
    EXPECT_EQ(picker.SelColorIndex(), 16);
    EXPECT_EQ(color->Color(), TVcColorPicker::CellColor(16));
    EXPECT_EQ(undo.StepCount(), 1);
    // The same cell again changes nothing.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, at);
    EXPECT_EQ(undo.StepCount(), 1);

    undo.Undo(1);
    EXPECT_EQ(color->Color(), TColor(0x302010));
    EXPECT_EQ(picker.SelectedColor(), TColor(0x302010));

    // A model change reaches the picker.
    color->SetColor(TVcColorPicker::CellColor(3));
    EXPECT_EQ(picker.SelColorIndex(), 3);
    EXPECT_EQ(undo.StepCount(), 1);

    while (ui.Count())
        delete ui.Get(0);
}
