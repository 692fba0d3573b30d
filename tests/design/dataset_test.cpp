/*
 * Checks which text, mode and variable a dataset reports, and which undo records and page updates
 * its changes cause. Tests that need a page and a variable take them from a fixture that has
 * already put both into a design store; the others build a dataset or a list on their own. Each
 * test changes the variable, the mode or the owner and then reads the effect back through getters,
 * saved JSON, page flags or the undo recorder. Where undo is counted, the recorder is created
 * first, so it sees the whole test.
 */
#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design_fixtures.h"
#include "live/system_variable.h"
#include "live_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <gtest/gtest.h>

namespace
{
// A positioned graphic that shows only variable values (as a regular animation does).
class TValueOnlyGraphic : public TResourceGraphicBase
{
public:
    // Adds its one bit to the set passed in and leaves the other bits alone. No other mode is
    // offered here, so a dataset below this graphic has to fall back to rmVariableValue.
    void AddValidResourceModes(TResourceDataset*, TResourceModes& aModes) override { aModes |= ResourceModeBit(rmVariableValue); }
};

// The values go in crosswise: %1 takes aImageType and %2 takes aMode, the reverse of the parameter
// order.
QString DatasetJSON(const char* aMode, const char* aImageType)
{
    return QStringLiteral(R"({"Object":{"Classname":"TResourceDataset","GUID":"{0E3B8C2A-1111-4222-8333-444455556666}",)"
                          R"("EditName":"","DataAssignment":"rdaValue0","StaticText":"","StaticImageType":"%1",)"
                          R"("StaticImageIndex":0,"ResourceMode":"%2"}})")
        .arg(QLatin1String(aImageType), QLatin1String(aMode));
}

// The checks search this text for pairs such as "ResourceMode":"rmVariableValue", so they rely on
// the writer putting no space after the colon.
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}

// The page and the variable are created by the member initialisers and handed to the store's lists
// in the constructor body. A test that takes the variable out of its list has to delete it itself.
struct DatasetFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePage* fPage = new TResourcePage();
    TTestVariable* fVariable = new TTestVariable();
    DatasetFixture()
    {
        fStore.fPages->AddToEnd(fPage);
        fVariable->SetEditName(QStringLiteral("Temperatur"));
        fStore.fVariables->AddToEnd(fVariable);
    }
};
} // namespace

TEST(Dataset, StoredModeOutsideTheGraphicsSetReadsAndSavesAsTheLowestValid)
{
    TRecordingUndo undo;
    TValueOnlyGraphic graphic;
    auto* dataset = new TResourceDataset();
    TDocumentReader().LoadFromJSONString(*dataset, DatasetJSON("rmStaticText", "aitStaticImage"));
    // The owner is set after loading, so the JSON value rmStaticText arrives while nothing
    // restricts it. The getters below then have to correct it against the graphic's set.
    dataset->SetOwner(&graphic);
    EXPECT_EQ(dataset->DataAssignment(), rdaValue0);
    EXPECT_EQ(dataset->GetResourceMode(), rmVariableValue);
    EXPECT_EQ(dataset->GetStaticImageType(), aitAnimationFirstAndOff);
    const QString saved = Saved(*dataset);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"ResourceMode\":\"rmVariableValue\""))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\"StaticImageType\":\"aitAnimationFirstAndOff\"")));
    // Correcting a stored mode on read or save is not an edit, so it must leave no undo record.
    EXPECT_TRUE(undo.fRecords.isEmpty());
    // The graphic lives on the stack and the dataset on the heap, so the link between them is cut
    // before the dataset is deleted.
    dataset->SetOwner(nullptr);
    delete dataset;

    // Without a graphic above, nothing restricts the stored mode.
    TResourceDataset free(nullptr, rdaTitle);
    TDocumentReader().LoadFromJSONString(free, DatasetJSON("rmStaticText", "aitError"));
    EXPECT_EQ(free.GetResourceMode(), rmStaticText);
    EXPECT_EQ(free.GetStaticImageType(), aitError);
}

TEST_F(DatasetFixture, TextsByModeAndState)
{
    TResourceDataset dataset(nullptr, rdaTitle);
    TResourceColor* text = nullptr;
    TResourceColor* background = nullptr;
    // 9 is none of the states expected below, so the first row shows that GetText really writes
    // this argument.
    quint8 state = 9;
    // The expected state is 0 when a text is shown, 1 when a variable mode has no variable, and 2
    // when the value "!hide" suppresses the text.
    struct Case { TResourceMode mode; bool variable; const char* value; const char* description; QString expected; quint8 state; };
    const Case cases[] = {
        {rmVariableValue, false, "", "", QStringLiteral("Var ???"), 1},
        {rmVariableDescription, false, "", "", QStringLiteral("Var ???"), 1},
        {rmVariableValue, true, "21,5", "", QStringLiteral("21,5"), 0},
        {rmVariableValue, true, "!err", "", QStringLiteral("!err"), 0}, // an error still shows its text
        {rmVariableValue, true, "!hide", "", QString(), 2},
        {rmVariableDescription, true, "1", "Außen", QStringLiteral("Außen"), 0},
        {rmVariableDescription, true, "1", "", QStringLiteral("Temperatur"), 0}, // empty description: the name
        {rmStaticText, false, "", "", QStringLiteral("Fixer Text"), 0},
        {rmStaticPagename, false, "", "", QStringLiteral("Invalid SourcePage!"), 0},
        {rmStaticImageIndex, false, "", "", QStringLiteral("Invalid ResourceMode"), 0},
    };
    for (const Case& c : cases) {
        dataset.SetVariable(c.variable ? fVariable : nullptr);
        dataset.SetResourceMode(c.mode);
        fVariable->SetDescription(QString::fromUtf8(c.description));
        // The value also changes in rows without a variable. The dataset is detached there, so its
        // result must not depend on it.
        fVariable->DoValueChange(QString::fromUtf8(c.value), false);
        EXPECT_EQ(dataset.GetText(fPage, fPage, text, background, state), c.expected) << int(c.mode) << c.value;
        EXPECT_EQ(state, c.state) << int(c.mode) << c.value;
    }
    // The table row for this mode returned the default "Fixer Text"; a text that has been set
    // replaces it.
    dataset.SetResourceMode(rmStaticText);
    dataset.SetStaticText(QStringLiteral("Hallo"));
    EXPECT_EQ(dataset.GetText(fPage, fPage, text, background, state), QStringLiteral("Hallo"));
    dataset.SetVariable(nullptr);
}

TEST_F(DatasetFixture, ApplyingAVariableSwitchesAStaticModeInOneStep)
{
    TRecordingUndo undo;
    // A system variable shows its value in every slot, the title too.
    TResourceSystemVariable* system = TResourceSystemVariable::CreateManual(rsvtTimeHour);
    fStore.fVariables->AddToEnd(system);
    struct Case { TResourceDataAssignment slot; TResourceMode before, after, afterSystem; };
    const Case cases[] = {
        {rdaValue0, rmStaticImageType, rmVariableValue, rmVariableValue},
        {rdaTitle, rmStaticText, rmVariableDescription, rmVariableValue},
        {rdaValue3, rmVariableDescription, rmVariableDescription, rmVariableDescription}, // a variable mode stays
    };
    // Three slots with two kinds of variable give six runs, each on a fresh dataset. For rdaTitle
    // and rmStaticText the ordinary variable leads to the description mode, the system variable to
    // the value mode.
    for (const Case& c : cases)
        for (TResourceVariable* variable : {static_cast<TResourceVariable*>(fVariable), static_cast<TResourceVariable*>(system)}) {
            TResourceDataset dataset(nullptr, c.slot);
            {
                TUndoLockGuard lock;
                dataset.SetResourceMode(c.before);
            }
            // With false as first argument DoApply only answers whether the object would be
            // accepted, and the dataset stays as it was.
            EXPECT_TRUE(dataset.DoApply(false, variable, nullptr));
            EXPECT_EQ(dataset.Variable(), nullptr); // only asked
            EXPECT_FALSE(dataset.DoApply(true, fPage, nullptr));
            // Read after the setup and the refused page, so the difference below belongs to the
            // one successful call. That call changes both variable and mode, yet may add a single
            // step.
            const int steps = undo.fSteps;
            EXPECT_TRUE(dataset.DoApply(true, variable, nullptr));
            EXPECT_EQ(dataset.Variable(), variable);
            EXPECT_EQ(dataset.GetResourceMode(), variable == system ? c.afterSystem : c.after) << int(c.slot);
            EXPECT_EQ(undo.fSteps, steps + 1);
            dataset.SetVariable(nullptr);
        }
}

TEST(Dataset, FindByDataAssignmentMakesOneDatasetWithoutUndoRecord)
{
    TRecordingUndo undo;
    TResourceDatasetList list;
    // The lookup creates the dataset when the slot has none yet. The second call for rdaValue4
    // must return the same pointer, so the count stays at 1 until rdaTitle is asked for.
    TResourceDataset* a = list.FindByDataAssignment(rdaValue4);
    EXPECT_EQ(list.FindByDataAssignment(rdaValue4), a);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(a->DataAssignment(), rdaValue4);
    EXPECT_NE(list.FindByDataAssignment(rdaTitle), a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(undo.fRecords.isEmpty()) << undo.fRecords.join(',').toStdString();
    EXPECT_EQ(undo.fSteps, 0);
    EXPECT_EQ(list.PrimaryDataset(), nullptr); // no switch layout above
}

TEST_F(DatasetFixture, AValueChangeRedrawsOnlyPagesWhoseDatasetsShowIt)
{
    auto* other = new TResourcePage();
    fStore.fPages->AddToEnd(other);
    TResourceGraphicText* shown = AddText(fPage, fVariable, QRect(0, 0, 60, 20));
    TResourceGraphicText* named = AddText(other, fVariable, QRect(0, 0, 60, 20));
    // This dataset keeps its variable but shows the page name, so a new value changes nothing
    // visible on its page.
    named->LocalDataset()->SetResourceMode(rmStaticPagename);
    // Adding the texts may already have raised flags, so both pages start from zero before the
    // value changes.
    fPage->PageUpdateFlags = 0;
    other->PageUpdateFlags = 0;
    fVariable->DoValueChange(QStringLiteral("7"), false);
    EXPECT_EQ(fPage->PageUpdateFlags.load(), gufCalculateNextAccess);
    EXPECT_EQ(other->PageUpdateFlags.load(), 0);
    // The text turns the recalculation into a redraw when its page is updated.
    TGraphicUpdateFlags flags = fPage->PageUpdateFlags.load();
    // UpdateAnimations gets a local copy of the flags by reference and adds gufContentChange to
    // it; the return value 0 is checked separately.
    EXPECT_EQ(fPage->UpdateAnimations(1000, nullptr, flags), 0u);
    EXPECT_EQ(flags, gufCalculateNextAccess | gufContentChange);
    // The removal confirmation still lists the page-name dataset; a static text does not count.
    EXPECT_TRUE(named->LocalDataset()->IsReferenceActive(fVariable));
    named->LocalDataset()->SetResourceMode(rmStaticText);
    EXPECT_FALSE(named->LocalDataset()->IsReferenceActive(fVariable));
    EXPECT_TRUE(shown->LocalDataset()->IsReferenceActive(fVariable));
}

TEST_F(DatasetFixture, ARemovedVariableLeavesTheDatasetAndSavedFormRoundTrips)
{
    TResourceGraphicText* text = AddText(fPage, fVariable, QRect(0, 0, 60, 20));
    TResourceDataset* dataset = text->LocalDataset();
    EXPECT_EQ(dataset->Variable(), fVariable);
    EXPECT_EQ(dataset->GetResourceMode(), rmVariableValue); // a variable mode already
    const QString saved = Saved(*dataset);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"Variable\":{\"List\"")));
    // Remove takes the variable out of the list without destroying it, so the test deletes it and
    // clears the fixture's pointer. After that the dataset must hold no reference, and saving
    // leaves the key out altogether.
    fStore.fVariables->Remove(fVariable);
    delete fVariable;
    fVariable = nullptr;
    EXPECT_EQ(dataset->Variable(), nullptr);
    EXPECT_FALSE(Saved(*dataset).contains(QStringLiteral("\"Variable\"")));
}
