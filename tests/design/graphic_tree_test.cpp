// The graphic item tree and its positioned leaves: layers, selection,
// grouping, z order, extents, moving and sizing, persistence and undo.
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "design_fixtures.h"
#include <gtest/gtest.h>

namespace
{
struct GraphicTree : ::testing::Test
{
    // The root list belongs to the page member. It is fetched again for each test and must not be
    // deleted.
    void SetUp() override { root = page.ResourceGraphics(); }
    // Adds leaves named A, B, C ... (EditName) to the page.
    QList<TTestGraphic*> AddLeaves(int aCount)
    {
        QList<TTestGraphic*> result;
        for (int i = 0; i < aCount; ++i) {
            // Steps of 10 with a size of 20 make neighbours overlap by 10 in both directions.
            auto* g = TTestGraphic::Make(QRect(10 * i, 10 * i, 20, 20));
            g->SetEditName(QString(QChar('A' + i)));
            root->AddToEnd(g);
            result << g;
        }
        return result;
    }
    QString Names(TResourceGraphic* aList) const
    {
        QString s;
        // Writes an item with children as its names in brackets and goes down recursively, so
        // "(AC)B" is a group of A and C followed by B. An empty group has no children and appears
        // under its own name.
        for (int i = 0; i < aList->Count(); ++i)
            s += aList->Get(i)->Count() > 0 ? QStringLiteral("(") + Names(aList->Get(i)) + QStringLiteral(")") : aList->Get(i)->EditName();
        return s;
    }
    TResourcePage page;
    TResourceGraphic* root = nullptr;
};

} // namespace

TEST_F(GraphicTree, LayersAndDrawingOrder)
{
    auto g = AddLeaves(3);
    g[0]->SetStayOnTop(true);
    // Without a layer filter the bottom items are counted first and the top items after them, each
    // in list order. A was moved to the top layer, so the order is B, C, A.
    EXPECT_EQ(root->GetZItem(0, zlIgnore), g[1]);
    EXPECT_EQ(root->GetZItem(1, zlIgnore), g[2]);
    EXPECT_EQ(root->GetZItem(2, zlIgnore), g[0]);
    // An index past the end gives null, also within a single layer as checked below.
    EXPECT_EQ(root->GetZItem(3, zlIgnore), nullptr);
    EXPECT_EQ(root->ZItemCount(zlBottom), 2);
    EXPECT_EQ(root->ZItemCount(zlTop), 1);
    EXPECT_EQ(root->GetZItem(0, zlTop), g[0]);
    EXPECT_EQ(root->GetZItem(1, zlTop), nullptr);
    // The item drawn last wins the hit test: g[0] is on top of g[1].
    g[0]->SetPosAndSize(QRect(10, 10, 20, 20));
    EXPECT_EQ(root->FindByPosition(QPoint(15, 15)), g[0]);
    EXPECT_EQ(root->FindByPositionEx(QPoint(15, 15)).Type, frtResourceGraphic);
    EXPECT_EQ(root->FindByPositionEx(QPoint(150, 5)).Type, frtNone);
    // An empty group belongs to the bottom layer.
    TResourceGraphic empty;
    EXPECT_TRUE(empty.IsZLayer(zlBottom));
    EXPECT_FALSE(empty.IsZLayer(zlTop));
}

TEST_F(GraphicTree, PreviewDrawsBottomBackgroundBottomItemsTopBackgroundTopItems)
{
    auto g = AddLeaves(2);
    g[0]->SetStayOnTop(true);
    // The two squares share the area from 10 to 19. The red one comes first in the list, so only
    // its layer can bring it above the blue one.
    g[0]->SetPosAndSize(QRect(10, 10, 20, 20));
    g[0]->fColor = 0xFFFF0000;
    g[1]->SetPosAndSize(QRect(0, 0, 20, 20));
    g[1]->fColor = 0xFF0000FF;
    QImage* preview = page.GetPreviewBitmap();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(176, 184));
    EXPECT_EQ(Pixel(*preview, 5, 5), 0x0000FFu);
    EXPECT_EQ(Pixel(*preview, 15, 15), 0xFF0000u); // top item over the bottom one
    EXPECT_EQ(Pixel(*preview, 100, 100), 0u);
    // The layer in which each leaf was last drawn confirms that the colours come from the layer
    // order.
    EXPECT_EQ(g[0]->fLastLayer, zlTop);
    EXPECT_EQ(g[1]->fLastLayer, zlBottom);
}

TEST_F(GraphicTree, CommonLayoutValuesOfTheSelection)
{
    auto g = AddLeaves(3);
    g[0]->SetAlignHorizontal(haLeft);
    g[1]->SetAlignHorizontal(haRight);
    g[2]->SetAlignHorizontal(haLeft);
    // With nothing selected there is no common alignment and the on-top answer is false, while
    // stretching is still reported as possible.
    root->SetSelectedSingleItem(nullptr);
    EXPECT_EQ(root->IsAlignedHorizontal(gstSelectedOnly), cNoCommonAlignment);
    EXPECT_FALSE(root->IsOnTop(gstSelectedOnly));
    EXPECT_TRUE(root->CanStretchHorizontal(gstSelectedOnly));
    g[0]->DoSelect(true, false);
    g[1]->DoSelect(true, false);
    // One item is aligned left and one right, so there is no common value. After the second is
    // replaced by another left one, the answer is haLeft.
    EXPECT_EQ(root->IsAlignedHorizontal(gstSelectedOnly), cNoCommonAlignment);
    g[1]->DoSelect(false, false);
    g[2]->DoSelect(true, false);
    EXPECT_EQ(root->IsAlignedHorizontal(gstSelectedOnly), int(haLeft));
    root->DoAlignVertical(vaBottom, gstSelectedOnly);
    EXPECT_EQ(g[0]->AlignVertical(), vaBottom);
    // Not selected, so it keeps the alignment it was created with. That is also why there is no
    // common value for gstAll below.
    EXPECT_EQ(g[1]->AlignVertical(), vaYCenter);
    EXPECT_EQ(root->IsAlignedVertical(gstSelectedOnly), int(vaBottom));
    EXPECT_EQ(root->IsAlignedVertical(gstAll), cNoCommonAlignment);
}

TEST_F(GraphicTree, Selection)
{
    auto g = AddLeaves(3);
    g[0]->DoSelect(true, false);
    g[2]->DoSelect(true, false);
    EXPECT_EQ(root->SelectedCount(), 2);
    // The single item exists only while exactly one is selected; with two selected it is null.
    EXPECT_EQ(root->SelectedSingleItem(), nullptr);
    // Of the selected items, the top one is the last in the list.
    EXPECT_EQ(root->SelectedTopItem(), g[2]);
    EXPECT_TRUE(root->AnySelected());
    EXPECT_FALSE(root->AllSelected());
    root->SetSelectedSingleItem(g[1]);
    EXPECT_EQ(root->SelectedSingleItem(), g[1]);
    EXPECT_EQ(root->SelectedCount(), 1);
    // Stepping wraps around at both ends, and null as the start leads to the first item.
    EXPECT_EQ(root->NextResource(g[2]), g[0]);
    EXPECT_EQ(root->PrevResource(g[0]), g[2]);
    EXPECT_EQ(root->NextResource(nullptr), g[0]);
    root->SetSelectedSingleItem(nullptr);
    EXPECT_FALSE(root->AnySelected());
}

TEST_F(GraphicTree, GroupingTwoOfThree)
{
    auto g = AddLeaves(3);
    g[0]->DoSelect(true, false);
    g[2]->DoSelect(true, false);
    EXPECT_TRUE(root->CanGroup(gstSelectedOnly));
    root->DoGroup(gstSelectedOnly);
    // The group takes the place of the first selected item, so B moves behind it although it stood
    // between A and C.
    EXPECT_EQ(Names(root), QStringLiteral("(AC)B"));
    EXPECT_TRUE(root->Get(0)->IsSelected());
    EXPECT_FALSE(root->Get(1)->IsSelected());
    EXPECT_TRUE(root->CanUngroup(gstSelectedOnly));
    EXPECT_FALSE(root->CanGroup(gstSelectedOnly)); // one affected child only
    EXPECT_FALSE(TResourceGraphic().CanGroup(gstAll)); // an empty root list
    // The group's extent is the union of its children's.
    EXPECT_EQ(root->Get(0)->GetExtent(gstAll), QRect(0, 0, 40, 40));
    EXPECT_FALSE(root->Get(0)->CanSizeManual(gstAll));
}

TEST_F(GraphicTree, UngroupDissolvesTheGroupsAffectedAtTheStart)
{
    auto g = AddLeaves(6); // A B C D E F
    // Clears the selection first, so that a group made before does not join the new one. The new
    // group is found as the owner of its first item.
    auto groupOf = [&](QList<TResourceGraphic*> aItems) {
        root->SetSelectedSingleItem(nullptr);
        for (TResourceGraphic* item : aItems)
            item->DoSelect(true, false);
        root->DoGroup(gstSelectedOnly);
        return static_cast<TResourceGraphic*>(aItems.first()->Owner());
    };
    TResourceGraphic* bc = groupOf({g[1], g[2]});
    TResourceGraphic* de = groupOf({g[3], g[4]});
    TResourceGraphic* outer = groupOf({bc, de});
    groupOf({g[0], g[5]});
    // The group of A and F stands in front because A was the first item in the list.
    ASSERT_EQ(Names(root), QStringLiteral("(AF)((BC)(DE))"));
    // Both groups are selected, and so (through them) are the inner ones.
    outer->DoSelect(true, false);
    // Selecting the outer group alone makes the inner one report itself as selected. Ungrouping
    // must therefore fix the groups to dissolve at the start, or it would take the inner ones
    // apart as well.
    EXPECT_TRUE(bc->IsSelected());
    root->DoUngroup(gstSelectedOnly);
    // Each group of the start dissolved completely, in list order; the inner
    // groups that came up stay groups.
    EXPECT_EQ(Names(root), QStringLiteral("AF(BC)(DE)"));
    // A, F and the two inner groups are now direct children, and they are all selected.
    EXPECT_EQ(root->SelectedCount(), 4);
}

TEST_F(GraphicTree, ZOrderOfTheSelection)
{
    // B and D are selected in ABCD. Fully back moves B and then D to the start, which gives DBAC;
    // fully front takes D and then B to the end, which gives ACDB. A single step swaps with the
    // neighbour: back gives BADC, and front gives ACBD because D is already last.
    struct { bool full; bool back; QString result; } cases[] = {
        {true, true, "DBAC"}, {false, true, "BADC"}, {true, false, "ACDB"}, {false, false, "ACBD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        // A new page for each case, since the calls change the order and would spoil the next
        // start.
        TResourcePage p;
        TResourceGraphic* list = p.ResourceGraphics();
        for (int i = 0; i < 4; ++i) {
            auto* leaf = TTestGraphic::Make(QRect(0, 0, 20, 20));
            leaf->SetEditName(QString(QChar('A' + i)));
            list->AddToEnd(leaf);
        }
        list->Get(1)->DoSelect(true, false);
        list->Get(3)->DoSelect(true, false);
        EXPECT_TRUE(list->CanBringToBack(gstSelectedOnly));
        // D is already at the end, so the query says no. The calls below still move B forward, so
        // the query is not a guard inside them.
        EXPECT_FALSE(list->CanBringToFront(gstSelectedOnly));
        EXPECT_FALSE(list->CanBringToFront(gstAll));
        EXPECT_FALSE(list->CanBringToBack(gstAll));
        if (c.back)
            list->BringToBack(c.full, gstSelectedOnly);
        else
            list->BringToFront(c.full, gstSelectedOnly);
        EXPECT_EQ(Names(list), c.result);
    }
}

TEST_F(GraphicTree, ExtentStaysInsideTheUsableArea)
{
    auto* g = TTestGraphic::Make(QRect(180, 10, 64, 64));
    root->AddToEnd(g);
    // The stored x of 180 is kept, but the extent is moved back to 176 - 64 = 112.
    EXPECT_EQ(g->GetExtent(gstAll), QRect(112, 10, 64, 64));
    EXPECT_TRUE(root->CanMoveRelative(-1, 0, gstAll));
    EXPECT_FALSE(root->CanMoveRelative(1, 0, gstAll));
    g->DoMoveRelative(-1, 0, gstAll);
    // The move starts from the visible extent, so 112 - 1 = 111 is stored and not 180 - 1 = 179.
    // The user would otherwise see no effect.
    EXPECT_EQ(g->PosAndSize(), QRect(111, 10, 64, 64));

    g->SetPosAndSize(QRect(5, 5, 200, 20));
    // Wider than the area: the width is cut to 176 and the left edge goes to 0.
    EXPECT_EQ(g->GetExtent(gstAll), QRect(0, 5, 176, 20));
    g->SetPosAndSize(QRect(-30, 170, 20, 20));
    // Each axis is clamped on its own: -30 becomes 0, and 170 becomes 184 - 20 = 164.
    EXPECT_EQ(g->GetExtent(gstAll), QRect(0, 164, 20, 20));
    // Stretched: the whole width whatever is stored; horizontal moves and sizes do nothing.
    g->SetStretchHorizontal(true);
    EXPECT_EQ(g->GetExtent(gstAll), QRect(0, 164, 176, 20));
    g->DoSizeRelative(10, 0, gstAll);
    // The stored width survives the stretching untouched, so it is there again when stretching is
    // switched off.
    EXPECT_EQ(g->PosAndSize().width(), 20);
    EXPECT_FALSE(g->CanMoveRelative(1, 0, gstAll));
    EXPECT_FALSE(g->CanSizeRelative(-1, 0, gstAll));
    // Without a page the extent is empty at (0, 0).
    TTestGraphic loose;
    EXPECT_EQ(loose.GetExtent(gstAll), QRect(0, 0, 0, 0));
}

TEST_F(GraphicTree, SizingKeepsTheMinimumAndTheArea)
{
    auto* g = TTestGraphic::Make(QRect(20, 20, 64, 64));
    root->AddToEnd(g);
    g->DoSizeRelative(-100, 0, gstAll);
    // 64 - 100 would be negative, so the width stops at the minimum of 16 and the left edge stays.
    EXPECT_EQ(g->PosAndSize(), QRect(20, 20, 16, 64));
    g->DoSizeRelative(500, 0, gstAll);
    // The right edge stops at the area: 176 - 20 = 156.
    EXPECT_EQ(g->PosAndSize(), QRect(20, 20, 156, 64));
    EXPECT_FALSE(g->CanSizeRelative(1, 0, gstAll));

    // The edge opposite the handle stays fixed. In the first case the right edge is 84 and the
    // minimum 16, so the left edge stops at 68. In the second the left edge stops at 0, giving a
    // width of 84, and the top edge follows the mouse to 30, giving a height of 54. The move mode
    // does not size at all.
    struct { QRect start; QPoint mouse; TSizeMoveMode mode; QRect result; } cases[] = {
        {{20, 20, 64, 64}, {200, 30}, smmSizeLeft, {68, 20, 16, 64}},     // left handle beyond the right edge
        {{20, 20, 64, 64}, {-5, 30}, smmSizeTopLeft, {0, 30, 84, 54}},    // beyond the area: its edge
        {{20, 20, 64, 64}, {25, 30}, smmSizeRight, {20, 20, 16, 64}},     // at least 16
        {{20, 20, 64, 64}, {300, 300}, smmSizeBottomRight, {20, 20, 156, 164}},
        {{20, 20, 64, 64}, {50, 50}, smmMove, {20, 20, 64, 64}}};
    for (const auto& c : cases) {
        g->SetPosAndSize(c.start);
        g->DoSetSize(c.mouse.x(), c.mouse.y(), c.mode, gstAll);
        EXPECT_EQ(g->PosAndSize(), c.result) << int(c.mode);
    }
}

TEST_F(GraphicTree, SetLocationClampsToTheArea)
{
    auto g = AddLeaves(2);
    g[0]->SetPosAndSize(QRect(10, 10, 20, 20));
    g[1]->SetPosAndSize(QRect(40, 30, 20, 20));
    g[0]->DoSelect(true, false);
    g[1]->DoSelect(true, false);
    // The selection is clamped as one block. It spans 50x40 from (10, 10), so x stops at 176 - 50
    // = 126 while y can be 100.
    root->DoSetLocation(170, 100, gstSelectedOnly);
    EXPECT_EQ(g[0]->PosAndSize(), QRect(126, 100, 20, 20));
    // The distance of 30 and 20 to the first item is kept. Clamped singly, the two would have been
    // pushed together.
    EXPECT_EQ(g[1]->PosAndSize(), QRect(156, 120, 20, 20));
}

TEST_F(GraphicTree, ContentOriginFollowsTheAlignment)
{
    auto* g = TTestGraphic::Make(QRect(10, 20, 64, 64));
    root->AddToEnd(g);
    // The free space is 64 - 20 = 44. The five alignments take none, a quarter, a half, three
    // quarters or all of it: 0, 11, 22, 33, 44.
    struct { THorizontalAlign h; TVerticalAlign v; QPoint origin; } cases[] = {
        {haLeft, vaTop, {0, 0}}, {haMiddleLeft, vaMiddleTop, {11, 11}}, {haXCenter, vaYCenter, {22, 22}},
        {haMiddleRight, vaMiddleBottom, {33, 33}}, {haRight, vaBottom, {44, 44}}};
    for (const auto& c : cases) {
        g->SetAlignHorizontal(c.h);
        g->SetAlignVertical(c.v);
        EXPECT_EQ(g->GetContentOrigin(QPoint(100, 200), QSize(20, 20)), c.origin + QPoint(100, 200));
    }
    // Larger content gets a negative offset (truncated towards zero).
    g->SetAlignHorizontal(haMiddleLeft);
    // The free space is 64 - 70 = -6, and a quarter of it is -1.5, which becomes -1.
    EXPECT_EQ(g->GetContentOrigin(QPoint(0, 0), QSize(70, 64)).x(), -1);
}

TEST_F(GraphicTree, NewLoadedAndAssignedItems)
{
    TTestGraphic fresh;
    // These are the values of an item made in code. A loaded one does not start from them, as the
    // next block shows.
    EXPECT_EQ(fresh.PosAndSize(), QRect(12, 14, 64, 64));
    EXPECT_EQ(fresh.AlignHorizontal(), haXCenter);
    EXPECT_EQ(fresh.AlignVertical(), vaYCenter);

    TTestGraphic loaded;
    // YPosition and both alignments are missing on purpose. They load as 0, left and top, not as
    // 14 and centred, so an absent key has a meaning of its own in a file.
    TDocumentReader().LoadFromJSONUtf8(loaded, R"({"Object":{"Classname":"TTestGraphic","XPosition":5,"Width":30,"Height":7,"StayOnTop":true}})");
    EXPECT_EQ(loaded.PosAndSize(), QRect(5, 0, 30, 7));
    EXPECT_EQ(loaded.AlignHorizontal(), haLeft);
    EXPECT_EQ(loaded.AlignVertical(), vaTop);
    EXPECT_TRUE(loaded.StayOnTop());
    EXPECT_FALSE(loaded.IsSelected());

    fresh.SetSelected(true);
    loaded.Assign(&fresh, 0, nullptr);
    // Assign copies the selection, although saving leaves it out. The false of StayOnTop is copied
    // as well and replaces the loaded true.
    EXPECT_TRUE(loaded.IsSelected());
    EXPECT_EQ(loaded.PosAndSize(), QRect(12, 14, 64, 64));
    EXPECT_FALSE(loaded.StayOnTop());
}

TEST_F(GraphicTree, KeysAreWrittenInOrder)
{
    auto* g = TTestGraphic::Make(QRect(1, 2, 3, 4));
    g->SetSelected(true);
    g->SetAlignVertical(vaMiddleBottom);
    root->AddToEnd(g);
    const std::string text = TDocumentWriter::SaveToJSONUtf8(page, 0);
    const char* keys[] = {"\"ResourceGraphics\":{\"Classname\":\"TResourceGraphic\"", "\"Items\"", "\"Classname\":\"TTestGraphic\"",
                          "\"EditName\"", "\"XPosition\":1", "\"YPosition\":2", "\"Width\":3", "\"Height\":4",
                          "\"StayOnTop\":false", "\"StretchHorizontal\":false", "\"StretchVertical\":false",
                          "\"AlignHorizontal\":\"haXCenter\"", "\"AlignVertical\":\"vaMiddleBottom\""};
    size_t at = 0;
    for (const char* key : keys) {
        // The search starts at the previous hit, so a key that is present but written too early is
        // not found and fails the test.
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found;
    }
    // The item was selected before saving, so this shows that the selection is not part of the
    // document.
    EXPECT_EQ(text.find("Selected"), std::string::npos);

    TResourcePage copy;
    TDocumentReader().LoadFromJSONUtf8(copy, text);
    // Compares the texts of both pages, which covers properties that are not listed above.
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(copy, jspFormatted), TDocumentWriter::SaveToJSONUtf8(page, jspFormatted));
    ASSERT_EQ(copy.ResourceGraphics()->Count(), 1);
    EXPECT_FALSE(copy.ResourceGraphics()->Get(0)->IsSelected());
}

TEST_F(GraphicTree, MissingGraphicsLoadAndSaveAsAnEmptyGroup)
{
    TResourcePage p;
    TDocumentReader().LoadFromJSONUtf8(p, R"({"Object":{"Classname":"TResourcePage","EditName":"x"}})");
    // The key is absent, yet the page must offer a usable list, since callers take it without a
    // check.
    ASSERT_NE(p.ResourceGraphics(), nullptr);
    EXPECT_EQ(p.ResourceGraphics()->Count(), 0);
    EXPECT_NE(TDocumentWriter::SaveToJSONUtf8(p, 0).find(R"("ResourceGraphics":{"Classname":"TResourceGraphic")"), std::string::npos);
}

TEST_F(GraphicTree, DamagedFilesNeverBreakDrawingOrHitTests)
{
    // The first document mixes extreme numbers, wrong value types, an item that is no graphic, and
    // a leaf with children. The second gives the list itself the class of a leaf, and the third
    // puts an array where an object belongs.
    const char* documents[] = {
        R"({"Object":{"Classname":"TResourcePage","ResourceGraphics":{"Classname":"TResourceGraphic","Items":[
            {"Classname":"TTestGraphic","XPosition":-2147483648,"YPosition":2147483647,"Width":2147483647,"Height":-5},
            {"Classname":"TTestGraphic","XPosition":1e40,"Width":"wide","AlignHorizontal":"haNowhere","AlignVertical":7},
            {"Classname":"TResourceItem","EditName":"not a graphic"},
            {"Classname":"TTestGraphic","Items":[{"Classname":"TTestGraphic"}]},
            {"Classname":"TResourceGraphic","Items":[{"Classname":"TTestGraphic","XPosition":170,"Width":999999999}]}]}}})",
        R"({"Object":{"Classname":"TResourcePage","ResourceGraphics":{"Classname":"TTestGraphic","Items":[{"Classname":"TTestGraphic"}]}}})",
        R"({"Object":{"Classname":"TResourcePage","ResourceGraphics":[1,2,3]}})"};
    for (const char* doc : documents) {
        TResourcePage p;
        TDocumentReader().LoadFromJSONUtf8(p, doc);
        TResourceGraphic* list = p.ResourceGraphics();
        ASSERT_NE(list, nullptr);
        // The page's list keeps its class whatever class the file names for it.
        EXPECT_EQ(list->ClassName(), QStringLiteral("TResourceGraphic"));
        const QRect area = p.GetUsableDrawArea();
        for (int i = 0; i < list->Count(); ++i) {
            const QRect ext = list->Get(i)->GetExtent(gstAll);
            // Even with sizes close to the integer limit the extent must be inside the area or
            // empty; an overflow in the clamping would show up here.
            EXPECT_TRUE(ext.isEmpty() || area.contains(ext)) << i;
            if (list->Get(i)->InheritsClass(&TResourceGraphicBase::staticMetaObject)) {
                // Children stored under a leaf are dropped on loading, because a leaf does not
                // draw or find them.
                EXPECT_EQ(list->Get(i)->Count(), 0); // leaves stay leaves
            }
        }
        // Covers points on all four sides outside the area as well. The result is not used; the
        // calls just have to return.
        for (int y = -10; y < 200; y += 7)
            for (int x = -10; x < 200; x += 7)
                list->FindByPosition(QPoint(x, y));
        ASSERT_NE(p.GetPreviewBitmap(), nullptr);
        TVeskSwitch sw;
        // Shows the damaged page on a switch, so that selecting and updating the display run over
        // the same data.
        TSwitchPageOwner owner(&sw, &p);
        list->SetSelectedSingleItem(list->Get(0));
        sw.Changed(sufDisplay);
        EXPECT_EQ(list->ClassName(), QStringLiteral("TResourceGraphic"));
    }
    TResourcePage p;
    TDocumentReader().LoadFromJSONUtf8(p, documents[0]);
    // Five entries are in the file. The two damaged leaves, the leaf that had a child and the
    // group remain.
    EXPECT_EQ(p.ResourceGraphics()->Count(), 4); // the plain resource item is dropped
}
