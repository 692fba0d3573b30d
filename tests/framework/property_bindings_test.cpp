// Property bindings on real widgets, real items and the real undo manager.
#include "model_fixtures.h"
#include "binding_fixtures.h"
#include "controls/combo_box.h"
#include "controls/list_box.h"
#include "controls/number_box.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "model/binding_refresher.h"
#include "model/rtti_property.h"
#include "model/undo_recorder.h"
#include "framework/undo_manager.h"
#include "live/custom_variable.h"
#include "platform/vesk_error.h"
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Binds real widgets to item properties or item lists through the UI manager and checks the
// traffic both ways: a user's change goes from the widget into the property and the undo history,
// and a model change comes back into the widget. The tests also cover what happens when a binding
// is closed, fails to open, or loses its widget or its item. The store starts with three
// resources, the first of which serves as the usual property owner. Widgets made through the
// helper belong to the fixture; tests that free a widget themselves create it with new instead.
struct PropertyBindings : TBindingTest
{
    void SetUp() override
    {
        TBindingTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto* t = new TTestResource();
            t->SetEditName(QStringLiteral("Ding %1").arg(i));
            store->Things()->AddToEnd(t);
        }
        item = static_cast<TTestResource*>(store->Things()->Get(0));
        // Adding the items is recorded too, so the history is emptied to let step counts start at
        // zero.
        undo->Cleanup();
    }
    template<class T> T* Widget()
    {
        auto* w = new T();
        // The vector owns the widget and the returned pointer is only borrowed. Deleting such a
        // widget in a test would free it twice.
        widgets.emplace_back(w);
        return w;
    }
    std::vector<std::unique_ptr<QWidget>> widgets;
    TTestResource* item = nullptr;
};
} // namespace

TEST_F(PropertyBindings, CheckBoxWrittenUnderTheChangeLockDoesNotWriteBack)
{
    auto* variable = new TResourceCustomVariable();
    store->Others()->AddToEnd(variable);
    undo->Cleanup();
    auto* box = Widget<QCheckBox>();
    TUIControl* b = ui->OpenCheckBoxProperty(box, variable, QStringLiteral("Watch"));
    EXPECT_FALSE(box->isChecked());
    // Writing into the control must not count as user input. The box now shows true while the
    // property stays false, and the clicks below start from that deliberate mismatch.
    b->PutValueIntoControl(QVariant(true), vcufSelection); // the box fires its change event meanwhile
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(variable->Watch());
    EXPECT_EQ(undo->StepCount(), 0);
    box->click(); // unchecked again: equals the property, nothing recorded
    EXPECT_FALSE(variable->Watch());
    EXPECT_EQ(undo->StepCount(), 0);
    // This click turns the box from false to true, which differs from the property, so it is the
    // first one to write and to record a step.
    box->click();
    EXPECT_TRUE(variable->Watch());
    EXPECT_EQ(undo->StepCount(), 1);
    // The model's change comes back into the box.
    variable->SetWatch(false);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(PropertyBindings, TypingIsOneUndoStepAndEqualTextsRecordNothing)
{
    auto* edit = Widget<QLineEdit>();
    // The text is set before the binding opens, so the check below proves that opening alone fills
    // the box from the property.
    item->SetText(QStringLiteral("x"));
    undo->Cleanup();
    ui->OpenEditProperty(edit, item, QStringLiteral("Text"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    edit->setText(QStringLiteral("x")); // equal: nothing
    EXPECT_EQ(undo->StepCount(), 0);
    // Clearing and the ten keystrokes each change the text, yet they merge into one step. One undo
    // therefore skips the empty and partial texts and returns straight to "x", in the item and in
    // the box.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("abcdefghij"));
    EXPECT_EQ(item->Text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(undo->StepCount(), 1);
    undo->Undo(1);
    EXPECT_EQ(item->Text(), QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
}

TEST_F(PropertyBindings, FilteredNamesStoreTheIndexOfTheName)
{
    auto* combo = Widget<TComboBox>();
    const QStringList names{QStringLiteral("Aus"), QStringLiteral("Rot"), QStringLiteral("Grün"), QStringLiteral("Gelb")};
    // The filter drops "Rot", so rows and name indexes differ from there on: "Grün" is row 1 but
    // name index 2. The binding has to store the name index, not the row.
    ui->OpenComboBoxProperty(combo, item, QStringLiteral("LED"), names,
                             [](QObject*, const QString& aName, int, bool& aValid) { aValid = aName != QStringLiteral("Rot"); });
    ASSERT_EQ(combo->Count(), 3);
    EXPECT_EQ(combo->ItemText(1), QStringLiteral("Grün"));
    EXPECT_EQ(combo->ItemIndex(), 0); // vkcOff
    combo->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, so the test emits it after setting
    // the row by code.
    emit combo->activated(1);
    EXPECT_EQ(item->LED(), vkcGreen);
    item->SetLED(vkcRed); // a rejected name: no selection
    EXPECT_EQ(combo->ItemIndex(), -1);
    item->SetLED(vkcYellow);
    EXPECT_EQ(combo->ItemText(combo->ItemIndex()), QStringLiteral("Gelb"));
}

TEST_F(PropertyBindings, NilEntryOnceAtTheTopAfterRepeatedRefreshes)
{
    struct TCase
    {
        TUIControlFlags flags;
        const char* text;
    };
    // Both cases allow a null link and differ only in the text of the null entry. The first ends
    // with the link cleared and its binding closed, so the second starts from the same state.
    for (const TCase& c : {TCase{uicfNilIsSelectable, "(Keine)"}, TCase{TUIControlFlags(uicfNilIsSelectable | uicfNILIsDefault), "(Standard)"}}) {
        auto* combo = Widget<TComboBox>();
        TUIControl* b = ui->OpenComboBoxProperty(combo, item, QStringLiteral("Link"), c.flags, store->Things());
        for (int i = 0; i < 3; ++i)
            b->UpdateControl(vcufData | vcufSelection);
        // Three things plus one null entry. If a refresh added the null entry again instead of
        // rebuilding the rows, three refreshes would give more than four.
        ASSERT_EQ(combo->Count(), 4) << c.text;
        EXPECT_EQ(combo->ItemText(0), QString::fromLatin1(c.text));
        EXPECT_EQ(ValueItem(combo->ItemObject(0)), nullptr);
        EXPECT_EQ(combo->ItemIndex(), 0); // Link is nil
        auto* target = static_cast<TTestResource*>(store->Things()->Get(2));
        item->SetLink(target);
        // The row is translated back through the object it carries, because the null entry shifts
        // every thing down by one: the third thing sits in row 3.
        EXPECT_EQ(ValueItem(combo->ItemObject(combo->ItemIndex())), target);
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        EXPECT_EQ(item->Link(), nullptr);
        ui->Close(combo);
    }
}

TEST_F(PropertyBindings, PropertyLessBindingsStartWithTheFirstItemUnlessNilIsSelectable)
{
    auto* list = Widget<TListBox>();
    // With neither owner nor property name, the binding keeps the chosen item itself. It starts
    // with the first item, as a null choice is not allowed here; the second list box allows one
    // and starts with null.
    TUIControl* b = ui->OpenListBoxProperty(list, nullptr, QString(), 0, store->Things());
    EXPECT_EQ(b->GetCurrentItem(), store->Things()->Get(0));
    EXPECT_EQ(list->ItemIndex(), 0);
    auto* other = Widget<TListBox>();
    TUIControl* n = ui->OpenListBoxProperty(other, nullptr, QString(), uicfNilIsSelectable, store->Things());
    EXPECT_EQ(ValueItem(n->fTempPropertyValue), nullptr);
    // Clicking an entry makes its item the binding's value.
    list->setCurrentRow(2);
    EXPECT_EQ(b->GetCurrentItem(), store->Things()->Get(2));
}

TEST_F(PropertyBindings, NumberBoxLimitsAndKinds)
{
    auto* withLimits = Widget<TNumberBox>();
    // Limits given on opening replace those of the box. The second box is opened without any and
    // keeps its own 5 to 50.
    ui->OpenNumberBoxProperty(withLimits, item, QStringLiteral("Value"), 1, 10);
    EXPECT_DOUBLE_EQ(withLimits->MinValue(), 1.0);
    EXPECT_DOUBLE_EQ(withLimits->MaxValue(), 10.0);
    auto* own = Widget<TNumberBox>();
    own->SetMinValue(5);
    own->SetMaxValue(50);
    ui->OpenNumberBoxProperty(own, item, QStringLiteral("Ratio"));
    EXPECT_DOUBLE_EQ(own->MinValue(), 5.0);
    EXPECT_DOUBLE_EQ(own->MaxValue(), 50.0);
    // The box is switched to fractions before 7.5 is entered, so that the value reaches the
    // property with its fraction intact.
    own->SetMode(nbmFloat);
    own->SetValue(7.5);
    EXPECT_DOUBLE_EQ(item->Ratio(), 7.5);
    withLimits->SetValue(4);
    EXPECT_EQ(item->Value(), 4);
    // A string property has no number kind.
    auto* text = Widget<TNumberBox>();
    try {
        // The error arises while the first value is put into the box, when the opening is already
        // under way. The check after the block makes sure that the half-made binding is not left
        // registered for the control.
        ui->OpenNumberBoxProperty(text, item, QStringLiteral("Text"));
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TUIControl.PutValueIntoControl: Unknown Kind for Control TNumberBox!"));
    }
    EXPECT_EQ(ui->FindByControl(text, false), nullptr); // a failed open leaves no binding
}

TEST_F(PropertyBindings, ActionsFollowTheValueAndDefaultActionsAreOneUndoStep)
{
    TScriptedPrompts prompts({QStringLiteral("Yes"), QStringLiteral("Yes")});
    auto* list = Widget<TListBox>();
    // The list shows Others while the link points into Things, so the current value is not among
    // the rows. Moving it up makes no sense there, but it can still be removed.
    TUIControl* b = ui->OpenListBoxProperty(list, item, QStringLiteral("Link"), uicfNilIsSelectable, store->Others());
    auto* outside = static_cast<TTestResource*>(store->Things()->Get(1));
    item->SetLink(outside); // an item outside the listed collection
    QAction up, remove, one, all;
    b->RegisterAction(catDefaultMoveUp, &up);
    b->RegisterAction(catDefaultRemove, &remove);
    b->RegisterAction(catApplyToAll, &all);
    // The set names the action types for which this action is shown. It holds only catApplyToAll,
    // so an action of type catApplyToOne stays hidden.
    b->RegisterAction(catApplyToOne, ActionTypeSet(catApplyToAll), &one);
    EXPECT_FALSE(up.isEnabled());
    EXPECT_TRUE(remove.isEnabled()); // outside the collection counts as removable
    EXPECT_TRUE(all.isEnabled());
    EXPECT_TRUE(all.isVisible());
    EXPECT_FALSE(one.isVisible()); // its type is not in the set

    // A binding on the list itself: move and remove inside one undo step each.
    auto* things = Widget<TListBox>();
    TUIControl* t = ui->OpenListBoxProperty(things, nullptr, QString(), 0, store->Things());
    QAction moveUp, del;
    t->RegisterAction(catDefaultMoveUp, &moveUp);
    t->RegisterAction(catDefaultRemove, &del);
    EXPECT_FALSE(moveUp.isEnabled()); // the first item
    // Selecting another row has to refresh the registered actions as well: moving up is disabled
    // for row 0 and enabled for row 2.
    things->setCurrentRow(2);
    EXPECT_TRUE(moveUp.isEnabled());
    TResourceItem* third = store->Things()->Get(2);
    undo->Cleanup();
    moveUp.trigger();
    EXPECT_EQ(store->Things()->IndexOf(third), 1);
    EXPECT_EQ(undo->StepCount(), 1);
    // Selects the moved item explicitly, so the removal acts on it whatever the move left
    // selected.
    t->SetValue(ItemValue(third), vcufSelection);
    const int before = store->Things()->Count();
    del.trigger();
    EXPECT_EQ(store->Things()->Count(), before - 1);
    EXPECT_EQ(undo->StepCount(), 2);
    // Only the removal is undone. The item returns to index 1, where the move had put it, and not
    // to its first place at index 2.
    undo->Undo(1);
    EXPECT_EQ(store->Things()->Count(), before);
    EXPECT_EQ(store->Things()->IndexOf(third), 1);
}

TEST_F(PropertyBindings, ErrorTexts)
{
    auto* button = Widget<QPushButton>();
    TTestBinding odd(button, false, item, QStringLiteral("Value"), 0);
    // Runs the call and compares the whole message. A call that returns normally is reported as a
    // failure under the expected text.
    auto expectError = [](const std::function<void()>& aCall, const QString& aText) {
        try {
            aCall();
            ADD_FAILURE() << aText.toStdString();
        } catch (const EVeskError& e) {
            EXPECT_EQ(e.Message(), aText);
        }
    };
    expectError([&] { odd.GetValueFromControl(); }, QStringLiteral("TUIControl.GetValueFromControl: Unknown Control Type QPushButton!"));
    // The qualified name calls the base class version directly, bypassing any override in the test
    // binding.
    expectError([&] { odd.TUIControl::PutValueIntoControl(QVariant(1), vcufSelection); },
                QStringLiteral("TUIControl.PutValueIntoControl: Unknown Control Type QPushButton!"));
    expectError([&] { odd.GetActionEnabled(99); }, QStringLiteral("TUIControl.GetActionEnabled: Unknown ActionType 99"));
    expectError([&] { odd.GetActionChecked(-1); }, QStringLiteral("TUIControl.GetActionChecked: Unknown ActionType -1"));
    // A binding with neither owner nor property name can be created; the error only comes when its
    // property is read.
    TTestBinding none(button, false, nullptr, QString(), 0);
    expectError([&] { none.GetValueFromProperty(); }, QStringLiteral("TUIControl.GetValueFromProperty: Property not valid!"));
    expectError([&] { TUIControl::CreateEdit(Widget<QLineEdit>(), item, QStringLiteral("Missing"), 0); },
                QStringLiteral("GetRttiProperty: Could not get RttiProperty for PropertyOwner TTestResource and Property Missing!"));
    // The counter has to be back at zero although the calls above ended in exceptions. A count
    // left behind would make the binding ignore later changes.
    EXPECT_EQ(odd.fOnChangeLock, 0); // released on every path
}

TEST_F(PropertyBindings, ClosedBindingsLeaveTheirControlsUnhooked)
{
    auto* slider = Widget<QSlider>();
    slider->setRange(0, 100);
    ui->OpenTrackBarProperty(slider, item, QStringLiteral("Value"));
    slider->setValue(30);
    EXPECT_EQ(item->Value(), 30);
    ui->Close(slider);
    // The slider still works after closing, but its signal no longer reaches the item, which keeps
    // 30.
    slider->setValue(60);
    EXPECT_EQ(item->Value(), 30);
    auto* combo = Widget<TComboBox>();
    ui->OpenComboBoxProperty(combo, item, QStringLiteral("LED"), VeskLEDColorNames());
    ui->Close(combo);
    // The callbacks stored in the combo box have to be emptied as well, since the widget lives on
    // after its binding.
    EXPECT_FALSE(combo->OnChange);
    EXPECT_FALSE(combo->OnDrawItem);
    // A control freed before its binding takes the binding with it.
    auto* edit = new QLineEdit();
    ui->OpenEditProperty(edit, item, QStringLiteral("Text"));
    delete edit;
    // The slider and the combo box were closed by hand, so a count of zero shows that deleting the
    // line edit removed the last binding.
    EXPECT_EQ(ui->Count(), 0);
}

TEST_F(PropertyBindings, FreedControlsCloseTheirBindingsBeforeTheNextRefresh)
{
    // Freed while their bindings are open: the tree view once crashed the
    // next refresh that asked whether a binding is a tree view.
    auto* tree = new TTreeView();
    ui->OpenProjectTree(tree);
    auto* list = new TListView();
    ui->OpenListViewProperty(list, nullptr, 0, store->Things());
    auto* edit = new QLineEdit();
    ui->OpenEditProperty(edit, item, QStringLiteral("Text"));
    auto* kept = Widget<QLineEdit>();
    ui->OpenEditProperty(kept, item, QStringLiteral("EditName"));
    ASSERT_EQ(ui->Count(), 4);
    delete tree;
    delete list;
    {
        // Freed inside a lock: the pending refresh must not reach it either.
        TUIManagerLockGuard lock;
        // Under the lock the change only marks a refresh for later. The edit is freed before the
        // guard ends, so the refresh runs with that control already gone.
        item->SetText(QStringLiteral("neu"));
        delete edit;
    }
    EXPECT_EQ(ui->Count(), 1);
    // These changes would refresh the text box, the tree and the list if their bindings still
    // existed. The kept box must still follow the name.
    item->SetEditName(QStringLiteral("Umbenannt"));
    item->SetText(QStringLiteral("noch neuer"));
    store->Things()->AddToEnd(new TTestResource());
    EXPECT_EQ(kept->text(), QStringLiteral("Umbenannt"));
    // A new control in the same place binds again without complaint.
    auto* again = Widget<TTreeView>();
    EXPECT_NE(ui->OpenProjectTree(again), nullptr);
    EXPECT_EQ(ui->Count(), 2);
}

TEST_F(PropertyBindings, FreedItemsAreReachedByNoBindingAfterwards)
{
    // The tree's selection, a box bound to a property, a list over a collection.
    auto* tree = Widget<TTreeView>();
    TUIControl* treeBinding = ui->OpenProjectTree(tree);
    auto* selected = new TTestResource();
    store->Things()->AddToEnd(selected);
    ui->SetValue(tree, ItemValue(selected), vcufSelection);
    auto* owner = new TTestResource();
    store->Things()->AddToEnd(owner);
    auto* edit = Widget<QLineEdit>();
    TUIControl* editBinding = ui->OpenEditProperty(edit, owner, QStringLiteral("Text"));
    auto* list = new TResourceItemList();
    store->Others()->AddToEnd(list);
    list->AddToEnd(new TTestResource());
    auto* box = Widget<TListBox>();
    TUIControl* listBinding = ui->OpenListBoxProperty(box, nullptr, QString(), 0, list);
    // Removes the item under the undo lock so that no record keeps it, then deletes it. With a
    // record in place, the history would still hold a pointer to the freed item.
    const auto free = [](TResourceItem* aItem) {
        TUndoLockGuard unrecorded;
        static_cast<TResourceItemList*>(aItem->Owner())->Remove(aItem);
        delete aItem;
    };
    // Set outside the lock, so it reaches the box at once. This is the last text the box receives;
    // the later "neuer" is still waiting when its owner is freed.
    owner->SetText(QStringLiteral("neu"));
    {
        // Freed while refreshes wait under the lock (a project closed while
        // another is opened): the last unlock reaches none of them.
        TUIManagerLockGuard lock;
        item->SetEditName(QStringLiteral("Umbenannt")); // every tree binding hears of a name
        owner->SetText(QStringLiteral("neuer"));
        list->Get(0)->SetEditName(QStringLiteral("Eintrag"));
        free(selected);
        free(owner);
        free(list);
    }
    EXPECT_EQ(treeBinding->GetCurrentItem(), nullptr);
    // Later changes, whatever address a new item takes, reach none either.
    for (int i = 0; i < 3; ++i)
        store->Things()->AddToEnd(new TTestResource());
    item->SetEditName(QStringLiteral("Noch einmal"));
    for (TResourceItem* other : store->Things()->Items())
        static_cast<TTestResource*>(other)->SetText(QStringLiteral("anders"));
    // The box keeps its last text: neither the pending "neuer" nor the "anders" given to the other
    // items has arrived.
    EXPECT_EQ(edit->text(), QStringLiteral("neu"));
    EXPECT_FALSE(editBinding->IsBoundTo(item, GetRttiProperty(item, QStringLiteral("Text"), true)));
    EXPECT_FALSE(listBinding->ShowsItem(item));
    // Typed into afterwards, the box writes nowhere.
    edit->setText(QStringLiteral("getippt"));
    EXPECT_NE(item->Text(), QStringLiteral("getippt"));
}
