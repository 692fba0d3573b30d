/*
 * Checks switch layouts and their pages: page limits, saving and loading, key positions, tile
 * types, selection, LED variables and dragging pages in a list box. TKeyProject supplies a project
 * with a layout in fDesign, reached page by page through Page(), and records undo steps in fUndo
 * and list box values in fBindings. Where loading is tested, a document is written or spelled out
 * as JSON, read into a separate object by TDocumentReader and compared with what went in. Several
 * tests first establish a state and assert it, because the later checks would otherwise pass
 * without proving anything.
 */
#include "common/document_edits.h"
#include "design/resource_graphic_editable.h"
#include "design_fixtures.h"
#include "key_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/project.h"
#include "model/repository.h"
#include "platform/vesk_error.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace
{
// With options 0 the JSON is compact; the searches for key and value below rely on there being no
// space after a colon.
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}
} // namespace

TEST(SwitchDesign, NewLayoutHasOneActivePageAndAtMost32)
{
    TKeyProject p;
    ASSERT_EQ(p.fDesign->Count(), 1);
    EXPECT_EQ(p.fDesign->ActivePage(), p.Page());
    EXPECT_EQ(p.fDesign->SwitchColor(), scWhite);
    EXPECT_EQ(p.fDesign->StandbyTime(), 0);
    EXPECT_EQ(p.fDesign->GetCategory(), QStringLiteral("Schalterlayout"));
    EXPECT_EQ(p.fDesign->GetDefaultName(), QStringLiteral("Neues Schalterlayout"));

    // The last page cannot be removed, the second-to-last can.
    EXPECT_FALSE(p.Page()->UserOperationAllowed(uoRemove, nullptr));
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    EXPECT_TRUE(p.Page()->UserOperationAllowed(uoRemove, nullptr));

    while (p.fDesign->Count() < 32) {
        // Asked before each addition, so the permission is seen to hold up to 31 pages and to end
        // at 32.
        ASSERT_TRUE(p.fDesign->UserAddItemAllowed(nullptr));
        p.fDesign->AddToEnd(new TSwitchDesignPage());
    }
    EXPECT_FALSE(p.fDesign->UserAddItemAllowed(nullptr));
}

TEST(SwitchDesign, PagesWriteEveryKeyAndLoadBack)
{
    TKeyProject p;
    // 300 and scAnthracite differ from the values of a new layout, 0 and scWhite, so a setting
    // lost on the way would show.
    p.fDesign->SetStandbyTime(300);
    p.fDesign->SetSwitchColor(scAnthracite);
    TSwitchDesignPage* page = p.Page();
    page->GetResourceLED(bpBottomLeft)->SetLEDStaticColor(vkcCyan);
    auto* function = TResourceButton::CreateManual();
    page->GetResourceButton(bpTopRight)->AddToEnd(function);
    // The click types are a set of bits, written to the document as an array of names.
    function->SetClickTypes(ClickTypeBit(bctDoubleCLick) | ClickTypeBit(bctOnRelease));
    function->SetDirectMQTTCommandPayload(QStringLiteral("ON"));

    const QString text = Saved(*p.fDesign);
    // Every key's list and LED is written, empty ones too, in this order, the datasets last.
    QStringList keys{"\"DesignLibrary\"", "\"TileType\":\"ttOneBigTile\"", "\"TileInfo\":\"tiNone\"", "\"SelectedButton\":\"bpNone\""};
    for (const char* key : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"})
        keys << QStringLiteral("\"ResourceButton(%1)\"").arg(key);
    for (const char* key : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"})
        keys << QStringLiteral("\"ResourceLED(%1)\"").arg(key);
    keys << "\"BackgroundDatasetList\"" << "\"SwitchColor\":\"scAnthracite\"" << "\"StandbyTime\":300";
    keys.removeFirst(); // no design library: no key
    // Each search starts where the previous key was found, so a key that stands too early is not
    // found and the order is proven along with the presence. Starting at the key itself is enough,
    // since no key occurs twice in the list.
    qsizetype at = 0;
    for (const QString& key : keys) {
        const qsizetype found = text.indexOf(key, at);
        ASSERT_GE(found, 0) << key.toStdString() << " after " << at;
        at = found;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("\"DesignLibrary\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"ClickTypes\":[\"bctDoubleCLick\",\"bctOnRelease\"]")));

    TSwitchDesign loaded;
    TDocumentReader().LoadFromJSONString(loaded, text);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.SwitchColor(), scAnthracite);
    EXPECT_EQ(loaded.StandbyTime(), 300);
    EXPECT_EQ(loaded.Get(0)->GetResourceLED(bpBottomLeft)->LEDStaticColor(), vkcCyan);
    ASSERT_EQ(loaded.Get(0)->GetResourceButton(bpTopRight)->Count(), 1);
    // The function created above still belongs to the first layout and serves as the expected
    // value.
    EXPECT_EQ(loaded.Get(0)->GetResourceButton(bpTopRight)->Get(0)->ClickTypes(), function->ClickTypes());
    EXPECT_EQ(loaded.Get(0)->GetResourceButton(bpTopRight)->Get(0)->DirectMQTTCommandPayload(), QStringLiteral("ON"));
    // Saving the loaded layout must reproduce the text exactly, which also covers content and
    // order that the single checks do not name.
    const QString again = Saved(loaded);
    EXPECT_EQ(again, text) << again.toStdString() << "\n" << text.toStdString();
}

TEST(SwitchDesign, KeyPositionsOutsideTheFourKeysRaise)
{
    TSwitchDesignPage page;
    for (TButtonPosition bad : {bpNone, TButtonPosition(7)}) {
        try {
            page.GetResourceButton(bad);
            // Reached only when the call returns without throwing. It records the failure and lets
            // the remaining positions run.
            ADD_FAILURE() << "no exception";
        } catch (const EVeskError& e) {
            EXPECT_STREQ(e.what(), "TSwitchDesignPage.GetResourceButton: Invalid ButtonPosition!");
        }
        try {
            page.GetResourceLED(bad);
            ADD_FAILURE() << "no exception";
        } catch (const EVeskError& e) {
            EXPECT_STREQ(e.what(), "TSwitchDesignPage.GetResourceLED: Invalid ButtonPosition!");
        }
        // Unlike the two getters, a key event for an invalid position does not throw.
        page.ButtonEvent(bad, true); // ignored
    }
    // Repeated calls return the same object, so callers may compare and keep the pointer while the
    // page lives.
    EXPECT_EQ(page.GetResourceButton(bpTopLeft), page.GetResourceButton(bpTopLeft));
    EXPECT_EQ(page.GetResourceButton(bpTopLeft)->GetButtonPosition(), bpTopLeft);
    EXPECT_EQ(page.GetResourceLED(bpBottomRight)->GetButtonPosition(), bpBottomRight);
}

TEST(SwitchDesign, TileTypeResetsAnInvalidTileInfoOnlyWhenTheUserChangesIt)
{
    TKeyProject p;
    TSwitchDesignPage* page = p.Page();
    page->SetTileType(ttFourTiles);
    page->SetTileInfo(tiCenterSmall);

    // The same layout again records nothing.
    const QStringList records = p.fUndo.fRecords;
    // records is a copy of the log up to here: it is compared now, and its size marks where the
    // later part of the log begins.
    page->SetTileType(ttFourTiles);
    EXPECT_EQ(p.fUndo.fRecords, records);

    // Allowed content stays; content the layout does not allow becomes its default.
    page->SetTileType(ttOneTileTopTwoTilesBottom);
    // tiCenterSmall fits four tiles but not this layout, so it falls back to tiNone. tiCenter, set
    // next, is valid in both and survives the change back.
    EXPECT_EQ(page->TileInfo(), tiNone);
    page->SetTileInfo(tiCenter);
    page->SetTileType(ttFourTiles);
    EXPECT_EQ(page->TileInfo(), tiCenter);
    page->SetTileType(ttScreensaver);
    // The default depends on the layout: tiSimple here, tiNone above. The six records expected
    // below are the first layout change with its reset, tiCenter set by hand, the change back
    // without a reset, and the screensaver with its reset.
    EXPECT_EQ(page->TileInfo(), tiSimple);
    // The reset is recorded with the layout change.
    EXPECT_EQ(p.fUndo.fRecords.mid(records.size()),
              (QStringList{"TileType", "TileInfo", "TileInfo", "TileType", "TileType", "TileInfo"}));

    // Loading keeps what the file says, and so does a change while undo is locked.
    TSwitchDesignPage loaded;
    TDocumentReader().LoadFromJSONString(loaded, QStringLiteral(R"({"Object":{"Classname":"TSwitchDesignPage",)"
                                                                R"("GUID":"{0E3B8C2A-1111-4222-8333-444455556667}",)"
                                                                R"("TileType":"ttScreensaver","TileInfo":"tiTop"}})"));
    EXPECT_EQ(loaded.TileType(), ttScreensaver);
    EXPECT_EQ(loaded.TileInfo(), tiTop);
    {
        // The braces limit the lock to this one change.
        TUndoLockGuard lock;
        loaded.SetTileType(ttFourTiles);
    }
    EXPECT_EQ(loaded.TileInfo(), tiTop);

}

TEST(SwitchDesign, KeySelectionAndGraphicSelectionExcludeEachOther)
{
    TKeyProject p;
    TSwitchDesignPage* page = p.Page();
    TTestGraphic* graphic = TTestGraphic::Make(QRect(10, 10, 20, 20));
    page->ResourceGraphics()->AddToEnd(graphic);
    graphic->DoSelect(true, false);
    ASSERT_TRUE(graphic->IsSelected());

    // Selecting a key clears the selection of the graphics and flags the page for a selection
    // update; selecting a graphic below sets the key back to bpNone.
    page->SetSelectedButton(bpBottomRight);
    EXPECT_FALSE(graphic->IsSelected());
    EXPECT_EQ(page->SelectedButton(), bpBottomRight);
    EXPECT_NE(page->PageUpdateFlags.load() & gufSelectionChange, 0);

    page->ResourceGraphics()->SetSelectedSingleItem(graphic);
    EXPECT_TRUE(graphic->IsSelected());
    EXPECT_EQ(page->SelectedButton(), bpNone);
}

TEST(SwitchDesign, LEDVariableCountsOnTheActivePageOnly)
{
    TKeyProject p;
    auto* variable = p.Add(new TTestVariable());
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    TSwitchDesignPage* other = p.Page(1);
    other->GetResourceLED(bpTopRight)->SetLEDVariable(variable);
    // The LED already refers to the variable, but its page is not the active one, so the page does
    // not count as using it.
    EXPECT_FALSE(other->UsesLEDVariable(variable));
    p.fDesign->SetActivePage(other);
    EXPECT_TRUE(other->UsesLEDVariable(variable));
    // The first page has no LED bound to the variable, so it does not use it either.
    EXPECT_FALSE(p.Page(0)->UsesLEDVariable(variable));
}

TEST(SwitchDesign, PageListBoxCopiesWithCtrlAndMovesWithShift)
{
    TKeyProject p;
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    p.fDesign->AddToEnd(new TSwitchDesignPage());
    TSwitchDesignPage* first = p.Page(0);
    TSwitchDesignPage* last = p.Page(2);
    last->SetTileType(ttFourTiles);
    QListWidget box;
    // Tall enough that three entries leave space at the bottom; the point (10, 390) then lies
    // behind the last entry and hits none.
    box.resize(200, 400);
    for (int i = 0; i < 3; ++i)
        box.addItem(QStringLiteral("page %1").arg(i));
    void* binding = p.fBindings.Bind(&box);
    const QPoint onFirst = box.visualItemRect(box.item(0)).center();
    const QPoint below(10, 390);

    int accept = 0;
    // Ctrl: a copy of the dragged page is inserted under the point.
    EXPECT_TRUE(p.fDesign->DragOverDrop(true, last, nullptr, binding, 2, onFirst, QPoint(), accept));
    // accept returns the action chosen: 1 for a copy, 2 for a move, 0 for a refusal. These are not
    // the values passed in for the keys, where Ctrl is 2 and Shift is 1.
    EXPECT_EQ(accept, 1);
    ASSERT_EQ(p.fDesign->Count(), 4);
    // The copy takes index 0, the entry under the point, and pushes the page that was there to
    // index 1; first still points to that page.
    TSwitchDesignPage* copy = p.Page(0);
    EXPECT_NE(copy, last);
    EXPECT_EQ(copy->TileType(), ttFourTiles);
    ASSERT_FALSE(p.fBindings.fSetValues.isEmpty());
    // The list box is given the new page as its value.
    EXPECT_EQ(p.fBindings.fSetValues.last().second, copy);

    // Shift: the dragged page (not the active one) moves behind the last entry.
    ASSERT_EQ(p.fDesign->ActivePage(), first);
    accept = 0;
    EXPECT_TRUE(p.fDesign->DragOverDrop(true, copy, nullptr, binding, 1, below, QPoint(), accept));
    EXPECT_EQ(accept, 2);
    EXPECT_EQ(p.fDesign->LastPage(), copy);
    EXPECT_EQ(p.fDesign->ActivePage(), first);

    // A full layout takes no copy.
    while (p.fDesign->Count() < 32)
        p.fDesign->AddToEnd(new TSwitchDesignPage());
    // Reset because the move left a 2 here, which must not be mistaken for an answer to the next
    // call.
    accept = 0;
    p.fDesign->DragOverDrop(false, last, nullptr, binding, 2, onFirst, QPoint(), accept);
    EXPECT_EQ(accept, 0);
}

TEST(SwitchDesign, LeftOutItemIsPlacedByItsLayoutAndPage)
{
    // A text of a class this program does not know, on the second page of a
    // layout: the report names the layout and the page as the user sees them.
    struct TCase
    {
        // An unnamed layout appears under its default name and an unnamed page as its position
        // alone; a named page has the position added in brackets.
        QString layout, page, where;
    };
    for (const TCase& c : {TCase{QString(), QString(), QStringLiteral("Projekt\\Neues Schalterlayout\\2. Seite")},
                           TCase{QStringLiteral("Wohnzimmer"), QStringLiteral("Licht"), QStringLiteral("Projekt\\Wohnzimmer\\Licht (2. Seite)")}}) {
        SCOPED_TRACE(c.where.toStdString());
        // Text and GUID outlive the block, while the project that wrote them is gone before
        // loading starts.
        std::string text;
        QUuid unknown;
        {
            TKeyProject p;
            p.fDesign->SetEditName(c.layout);
            p.fDesign->AddToEnd(new TSwitchDesignPage());
            p.Page(1)->SetEditName(c.page);
            TResourceGraphicText* shown = TResourceGraphicText::CreateManual(nullptr);
            shown->SetEditName(QStringLiteral("Temperatur"));
            p.Page(1)->ResourceGraphics()->AddToEnd(shown);
            unknown = shown->GUID();
            text = TDocumentWriter::SaveToJSONUtf8(*p.fProject, jspFormatted);
        }
        // The class name is changed only for the item with this GUID. An empty result means that
        // nothing was changed, and the test could not go on.
        const QByteArray changed = ChangeClassOf(QByteArray::fromStdString(text), unknown, "TResourceGraphicTextOfTomorrow");
        ASSERT_FALSE(changed.isEmpty());
        TVeskIoTProject loaded;
        TDocumentReader reader;
        // The view does not own its characters, so changed has to stay alive and unmodified during
        // the load.
        reader.LoadFromJSONUtf8(loaded, std::string_view(changed.constData(), size_t(changed.size())));
        ASSERT_EQ(reader.LoadProblems().size(), 1);
        // The name is still reported although no object of the unknown class could be created.
        EXPECT_EQ(reader.LoadProblems()[0].Name, QStringLiteral("Temperatur"));
        EXPECT_EQ(reader.LoadProblems()[0].Where, c.where);
    }
}
