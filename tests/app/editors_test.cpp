// The editor dialogs of system variables, sounds and documentation items and
// the removal confirmation, on real items, real widgets and the real undo manager.
#include "model_fixtures.h"
#include "app/editors/removal_confirmation.h"
#include "app/editors/resource_editors.h"
#include "controls/combo_box.h"
#include "controls/list_box.h"
#include "controls/list_view.h"
#include "design/resource_file_item.h"
#include "design/resource_sound.h"
#include "framework/edit_form.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "live/system_variable.h"
#include "model/model_services.h"
#include "model/repository.h"
#include "model/resource_item_collection.h"
#include "platform/prompt_service.h"
#include "edit_dialog_script.h"
#include "english_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QStyle>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Each test gets its own undo manager, UI manager and store, with the edit dialog service and the
// editor forms registered on top. The tests change items through the dialogs and then check the
// model, mostly followed by an undo.
struct Editors : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
        store = std::make_unique<TTestStore>();
        InstallEditDialogService();
        RegisterEditorForms();
    }
    void TearDown() override
    {
        // The runner set by EditWithScript holds references to that call's script, which is gone
        // by now, so it must not stay installed.
        SetEditDialogRunner(nullptr);
        RemoveEditDialogService();
        ModelServices().ConfirmRemoval = nullptr;
        // Reverse order of creation: the store and its items go while the UI and undo managers
        // still exist.
        store.reset();
        ui.reset();
        undo.reset();
    }
    // Opens the item's own editor through the model and hands the shown form.
    template<class TForm> bool Edit(TResourceItem* aItem, const std::function<int(TForm&)>& aScript)
    {
        return EditWithScript<TForm>(aItem, aScript);
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    std::unique_ptr<TTestStore> store;
};

// Makes a mono 16-bit PCM wave file whose length is 44 + 2 * aSamples bytes. At rate 8000, 4000
// samples are half a second of sound.
QByteArray WaveFile(quint32 aRate, int aSamples)
{
    QByteArray data;
    for (int i = 0; i < aSamples; ++i) {
        // A sawtooth of 40 samples, rising in steps of 800 from -16000 to 15200, which stays
        // within the range of qint16.
        const qint16 v = qint16((i % 40) * 800 - 16000);
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    // Writes the lowest n bytes of v, low byte first, as RIFF wants them: le(1, 2) gives 01 00.
    auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's head make 36. One channel of 16 bits is 2 bytes a sample, hence the
    // byte rate of aRate * 2.
    return QByteArray("RIFF") + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(aRate, 4) +
           le(aRate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data.size(), 4) + data;
}

// A referring item whose place and category the test chooses.
class TPlaceColor : public TResourceColor
{
public:
    TPlaceColor(const QString& aPlace, const QString& aCategory) : fPlace(aPlace), fCategory(aCategory) {}
    // Both getters answer with the fixed texts whatever the item is, so a test can make places
    // that differ in case alone.
    QString GetHint() const override { return fPlace; }
    QString GetCategory() const override { return fCategory; }
    QString fPlace;
    QString fCategory;
};

} // namespace

// Types a name and picks a format in the dialog, and checks after each action that the model
// already has the change while the dialog is still open.
TEST_F(Editors, SystemVariableFormatsNameAndDoubleClickClose)
{
    auto* variable = TResourceSystemVariable::CreateManual(rsvtTime);
    store->Others()->AddToEnd(variable);
    // Drops the steps left by adding the item, so that undoing StepCount() steps below takes back
    // the dialog's edits and not the adding.
    undo->Cleanup();
    const QStringList formats = variable->GetFormatNames();
    // The script clicks row 1, so there must be a second format.
    ASSERT_GE(formats.size(), 2);
    // The script uses EXPECT throughout, since ASSERT returns without a value and cannot stand in
    // a function that returns int.
    const bool accepted = Edit<TSystemVariableEditorForm>(variable, [&](TSystemVariableEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Systemvariable"));
        EXPECT_TRUE(f.ButtonDiscard()->isHidden());
        EXPECT_EQ(f.ListBoxFormat->count(), formats.size());
        EXPECT_EQ(f.EditEditName->placeholderText(), variable->GetDefaultName());
        QTest::keyClicks(f.EditEditName, QStringLiteral("Uhr"));
        EXPECT_EQ(variable->EditName(), QStringLiteral("Uhr"));
        // The description's hint follows the caption the name gives.
        EXPECT_EQ(f.EditDescription->placeholderText(), variable->GetCaption(ctCaption));
        // Row 1 and not row 0, because the format starts at 0 and a click on the first row would
        // show no change.
        const QRect row = f.ListBoxFormat->visualItemRect(f.ListBoxFormat->item(1));
        QTest::mouseClick(f.ListBoxFormat->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(variable->Format(), 1);
        bool closed = false;
        QObject::connect(&f, &QDialog::accepted, [&] { closed = true; });
        QTest::mouseDClick(f.ListBoxFormat->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(closed);
        // The double click has closed the form already; its result is passed on, so that
        // EditDialog reports what the form itself decided.
        return f.result();
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(variable->Format(), 1);
    // The dialog was one undo section; undo restores both edits.
    ASSERT_GE(undo->StepCount(), 1);
    undo->Undo(undo->StepCount());
    EXPECT_EQ(variable->EditName(), QString());
    EXPECT_EQ(variable->Format(), 0);

    // A type without formats shows an empty list.
    auto* address = TResourceSystemVariable::CreateManual(rsvtIPAddress);
    store->Others()->AddToEnd(address);
    // The answer of Edit is not needed here: the flag on the item shows whether the click arrived.
    Edit<TSystemVariableEditorForm>(address, [](TSystemVariableEditorForm& f) {
        EXPECT_EQ(f.ListBoxFormat->count(), 0);
        f.CheckBoxWatch->click();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(address->Watch());
}

// Tells the two versions of the file apart by their sample rate: 8000 as first loaded, 16000 after
// the reload.
TEST_F(Editors, SoundShowsItsFileReloadsAndStopsWhenClosed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("klingel.wav"));
    {
        // The inner block destroys the QFile, which flushes and closes it before ReloadSound reads
        // the file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WaveFile(8000, 4000));
    }
    auto* sound = new TResourceSound();
    store->Others()->AddToEnd(sound);
    ASSERT_TRUE(sound->ReloadSound(file));
    // Done after the first load, so that the undo at the end stops at the loaded sound and not at
    // an empty item.
    undo->Cleanup();
    Edit<TSoundEditorForm>(sound, [&](TSoundEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Sound"));
        // A project sound has no type.
        EXPECT_TRUE(f.PanelType->isHidden());
        EXPECT_EQ(f.ComboBoxType->count(), 5);
        EXPECT_EQ(f.EditFileName->text(), sound->Filename());
        EXPECT_TRUE(f.EditFileName->isReadOnly());
        EXPECT_EQ(f.LabelSoundInfo->text(), sound->GetSoundInfo());
        EXPECT_FALSE(f.LabelSoundInfo->text().isEmpty());
        f.EditEditName->setText(QStringLiteral("Gong"));
        // Play twice replaces, stop ends; neither touches the model.
        f.ActionCustomAudioPlay->trigger();
        f.ActionCustomAudioPlay->trigger();
        f.ActionCustomAudioStop->trigger();
        // A changed file on disk comes in with "Neu laden".
        QFile w(file);
        // WriteOnly truncates, so the new content replaces the old. The explicit close below is
        // needed because w is still in scope when the reload reads the file.
        EXPECT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(WaveFile(16000, 8000));
        w.close();
        f.ActionCustomFileReload->trigger();
        EXPECT_EQ(sound->SampleRate(), 16000u);
        EXPECT_EQ(f.LabelSoundInfo->text(), sound->GetSoundInfo());
        f.ActionCustomAudioPlay->trigger(); // closing while it plays stops it
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(sound->EditName(), QStringLiteral("Gong"));
    // The file on disk holds 16000 by now, so the 8000 expected below can only come from what the
    // undo kept, not from reading the file again.
    undo->Undo(undo->StepCount());
    EXPECT_EQ(sound->EditName(), QString());
    EXPECT_EQ(sound->SampleRate(), 8000u);
}

// Checks each action's picture twice: by the name it carries and by the pixels it draws, since a
// right name alone does not prove that an image was found.
TEST_F(Editors, SoundToolBarShowsItsFourPictures)
{
    auto* sound = new TResourceSound();
    store->Others()->AddToEnd(sound);
    Edit<TSoundEditorForm>(sound, [&](TSoundEditorForm& f) {
        const struct
        {
            QAction* action;
            const char* picture;
        } cases[] = { { f.ActionCustomFileOpen, "001_ProjectOpen" },
                      { f.ActionCustomFileReload, "055_SelectItemReload" },
                      { f.ActionCustomAudioPlay, "056_SelectItemAudioPlay" },
                      { f.ActionCustomAudioStop, "057_SelectItemAudioStop" } };
        QList<QImage> images;
        for (const auto& c : cases) {
            EXPECT_EQ(c.action->property("ImageName").toString(), QLatin1String(c.picture));
            // One size and one pixel format for all, so that the comparison below sees differences
            // in the picture and not in how it is stored.
            const QImage image = c.action->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            // A missing icon gives an empty image and a count of 0; an almost transparent one
            // stays at 10 or below. Both fail here.
            EXPECT_GT(opaque, 10) << c.picture;
            // Compares with the pictures before it, so the four cases make 0 + 1 + 2 + 3 = 6 pairs
            // and a picture used twice is found.
            for (const QImage& other : images)
                EXPECT_NE(image, other) << c.picture;
            images << image;
        }
        return int(QDialog::Accepted);
    });
}

// Triggers the open action twice, first cancelled and then answered with a file, and reads from
// the sample rate which file the item holds.
TEST_F(Editors, SoundOpenCancelledChangesNothingAndAChosenFileIsReadIn)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.wav"));
    const QString second = dir.filePath(QStringLiteral("b.wav"));
    // The different rates are what tells the two files apart later on.
    for (const auto& [name, rate] : {std::pair{first, 8000u}, std::pair{second, 22050u}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WaveFile(rate, 2000));
    }
    auto* sound = new TResourceSound();
    store->Others()->AddToEnd(sound);
    ASSERT_TRUE(sound->ReloadSound(first));
    // The answers are used in order, one for each prompt: the first trigger gets the cancel, the
    // second the path of b.wav.
    auto prompts = std::make_unique<vesk::platform::TScriptedPromptService>(
        QStringList{QStringLiteral("cancel"), QStringLiteral("file:") + second});
    auto* service = prompts.get();
    vesk::platform::SetPromptService(std::move(prompts));
    Edit<TSoundEditorForm>(sound, [&](TSoundEditorForm& f) {
        f.ActionCustomFileOpen->trigger();
        EXPECT_EQ(sound->SampleRate(), 8000u);
        EXPECT_EQ(f.EditFileName->text(), sound->Filename());
        f.ActionCustomFileOpen->trigger();
        EXPECT_EQ(sound->SampleRate(), 22050u);
        EXPECT_EQ(f.EditFileName->text(), sound->Filename());
        EXPECT_TRUE(f.EditFileName->text().endsWith(QStringLiteral("b.wav")));
        return int(QDialog::Accepted);
    });
    // Two records mean that each trigger asked exactly once. They must be read before the service
    // is replaced below, as the pointer does not own it.
    EXPECT_EQ(service->Records().size(), 2u);
    vesk::platform::SetPromptService(nullptr);
}

TEST_F(Editors, DocumentationMemoEditsTheDescription)
{
    auto* docu = new TResourceDocu();
    store->Others()->AddToEnd(docu);
    undo->Cleanup();
    Edit<TDocuEditorForm>(docu, [](TDocuEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Dokumentation"));
        f.MemoDescription->setFocus();
        QTest::keyClicks(f.MemoDescription, QStringLiteral("Zeile"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(docu->Description(), QStringLiteral("Zeile"));
    // Undoes by StepCount(), so the test holds whether the five typed letters make one step or
    // several.
    undo->Undo(undo->StepCount());
    EXPECT_EQ(docu->Description(), QString());
}

// Feeds the dialog five links, of which four count, and goes through each way of closing it. The
// rows must come out the same each time; only the answer differs.
TEST_F(Editors, RemovalDialogGroupsPlacesAndOnlyDeleteConfirms)
{
    TRepository repository;
    // Puts the color into the repository, which makes it a real user, and returns it so that the
    // call can be nested in links.AddToEnd.
    auto add = [&](TResourceColor* aColor) {
        repository.ResourceColors()->AddToEnd(aColor);
        return aColor;
    };
    TResourceColor* removed = add(new TPlaceColor(QString(), QString()));
    removed->SetEditName(QStringLiteral("Weg"));
    TResourceColor* replacement = add(new TPlaceColor(QString(), QString()));
    replacement->SetEditName(QStringLiteral("Neu"));
    TResourceItemCollection links;
    // Three spellings of one place fall into one row with the spelling found first and the count
    // 3. Their categories Text, Bild and text merge the same way into "Text, Bild". With Seite A
    // that makes two rows.
    links.AddToEnd(add(new TPlaceColor(QStringLiteral("Seite B"), QStringLiteral("Text"))));
    links.AddToEnd(add(new TPlaceColor(QStringLiteral("SEITE B"), QStringLiteral("Bild"))));
    links.AddToEnd(add(new TPlaceColor(QStringLiteral("seite b"), QStringLiteral("text"))));
    links.AddToEnd(add(new TPlaceColor(QStringLiteral("Seite A"), QStringLiteral("Text"))));
    // Its place would sort before the others, so if it were counted it would show as a third row
    // at the top.
    TPlaceColor loose(QStringLiteral("Aaa"), QStringLiteral("Text")); // outside any store: no real user
    links.AddToEnd(&loose);

    struct TCase
    {
        int button; // 0 Löschen, 1 Abbrechen, 2 Escape
        bool confirmed;
    };
    for (const TCase& c : {TCase{0, true}, TCase{1, false}, TCase{2, false}}) {
        // Set anew in each pass, because the script refers to the current case c, which ends with
        // the pass.
        SetRemovalDialogRunner([&](TRemovalConfirmationForm& f) {
            f.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
            EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Löschen von ") + removed->GetCaption(ctCaption));
            EXPECT_TRUE(f.LabelInfo->text().contains(replacement->GetCaption(ctNameAndHintSingleLine)));
            TListItems& rows = f.ListViewCrosslinks->Items();
            EXPECT_EQ(rows.Count(), 2);
            // EXPECT goes on after a failure, so this keeps the checks below from reaching for
            // rows that do not exist.
            if (rows.Count() == 2) {
                // Sorted by place; the first place found has the focus.
                EXPECT_TRUE(rows.Item(0)->Caption().endsWith(QStringLiteral("Seite A")));
                EXPECT_EQ(rows.Item(0)->SubItems(), QStringList({QStringLiteral("Text"), QStringLiteral("1")}));
                EXPECT_TRUE(rows.Item(1)->Caption().endsWith(QStringLiteral("Seite B")));
                EXPECT_EQ(rows.Item(1)->SubItems(), QStringList({QStringLiteral("Text, Bild"), QStringLiteral("3")}));
                // Seite B is the second row after sorting but was the first link in the list,
                // which is why the focus is here and not on row 0.
                EXPECT_TRUE(rows.Item(1)->Focused());
            }
            if (c.button == 0)
                f.ButtonOK->click();
            else if (c.button == 1)
                f.ButtonCancel->click();
            else
                QTest::keyClick(&f, Qt::Key_Escape);
            // The button or Escape has closed the form by now, and its own result becomes the
            // answer.
            return f.result();
        });
        // The fixture leaves ConfirmRemoval null after each test, so it has to be installed before
        // the call below.
        InstallRemovalConfirmation();
        EXPECT_EQ(ModelServices().ConfirmRemoval(&links, removed, replacement), c.confirmed);
    }
    // Without a replacement the links are dissolved; an empty list still shows.
    TResourceItemCollection onlyLoose;
    onlyLoose.AddToEnd(&loose);
    // The refusal expected below would also come about if no dialog had opened; the flag rules
    // that out.
    bool shown = false;
    SetRemovalDialogRunner([&](TRemovalConfirmationForm& f) {
        shown = true;
        EXPECT_TRUE(f.LabelInfo->text().contains(QString::fromUtf8("automatisch aufgelöst!")));
        EXPECT_EQ(f.ListViewCrosslinks->Items().Count(), 0);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ModelServices().ConfirmRemoval(&onlyLoose, removed, nullptr));
    EXPECT_TRUE(shown);
    SetRemovalDialogRunner(nullptr);
    // loose is declared after links and so is destroyed first. Clearing keeps links from still
    // holding a pointer to it at that time.
    links.Clear();
    onlyLoose.Clear();
}

// At the size it opens with, in either language, the dialog shows its title,
// every column header, every place and the info text whole: measured with
// the fonts they are drawn in against the widths they are shown at.
TEST_F(Editors, RemovalDialogShowsTitleHeadersAndPlacesWholeInBothLanguages)
{
    // Each pass builds its own repository, items and dialog after the language is chosen, so no
    // text from the German pass is carried into the English one.
    for (const bool english : {false, true}) {
        // Stays empty in the German pass. In the English pass the object lives until the pass ends
        // and so covers the whole dialog.
        std::optional<TEnglishTexts> texts;
        if (english) {
            texts.emplace();
            ASSERT_TRUE(texts->Loaded()) << "the language module is not built";
        }
        TRepository repository;
        auto add = [&](TResourceColor* aColor) {
            repository.ResourceColors()->AddToEnd(aColor);
            return aColor;
        };
        TResourceColor* removed = add(new TPlaceColor(QString(), QString()));
        removed->SetEditName(QStringLiteral("Akzentfarbe Wohnzimmer dunkel"));
        TResourceItemCollection links;
        // A long place with three parts, to put the width of the first column to the test.
        links.AddToEnd(add(new TPlaceColor(QString::fromUtf8("Küche\\2. Seite\\Text „Deckenlicht über der Arbeitsplatte“"),
                                           QStringLiteral("Text"))));
        links.AddToEnd(add(new TPlaceColor(QStringLiteral("Flur\\1. Seite\\Hintergrund"), QStringLiteral("Hintergrundfarbe"))));
        // Added to the failure messages, since the same checks run in both passes.
        const std::string language = english ? "English" : "German";
        bool shown = false;
        SetRemovalDialogRunner([&](TRemovalConfirmationForm& f) {
            shown = true;
            f.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
            EXPECT_TRUE(f.windowTitle().endsWith(removed->GetCaption(ctCaption))) << language;
            EXPECT_GE(f.width(), 300) << language;
            EXPECT_GE(f.height(), 200) << language;
            // The title bar: its bold text beside the icon and the close button.
            QFont bold = f.font();
            bold.setBold(true);
            const int bar = f.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &f);
            // Allows a square of the bar's height for the icon and one for the close button: with
            // a bar of 30 and a text of 240 the form must be at least 300 wide.
            EXPECT_LE(QFontMetrics(bold).horizontalAdvance(f.windowTitle()) + 2 * bar, f.width())
                << language << ": " << f.windowTitle().toStdString();
            QHeaderView* header = f.ListViewCrosslinks->Header();
            QAbstractItemView* view = f.ListViewCrosslinks->CurrentView();
            const int headerMargin = f.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // The space an item view leaves on either side of a cell's text: the style's focus
            // margin and one pixel more. Without it a text could pass the check and still be drawn
            // shortened.
            const int cellMargin = f.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            TListItems& rows = f.ListViewCrosslinks->Items();
            EXPECT_EQ(rows.Count(), 2) << language;
            for (int c = 0; c < f.ListViewCrosslinks->Columns().Count(); ++c) {
                const QString caption = f.ListViewCrosslinks->Columns()[c]->Caption();
                EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 2 * headerMargin, header->sectionSize(c))
                    << language << ": " << caption.toStdString();
                for (int r = 0; r < rows.Count(); ++r) {
                    // Column 0 is the row's caption, and column c from 1 on is sub item c - 1.
                    // value() gives an empty text where a row has fewer sub items, so the loop
                    // does not run past the end.
                    const QString text = c == 0 ? rows.Item(r)->Caption() : rows.Item(r)->SubItems().value(c - 1);
                    EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + 2 * cellMargin, header->sectionSize(c))
                        << language << ": " << text.toStdString();
                }
            }
            // Every column inside the list: nothing hides to the right.
            EXPECT_LE(header->length(), view->viewport()->width()) << language;
            // The height the wrapped text needs at the label's present width; if it were more than
            // the label has, the last lines would be cut off.
            EXPECT_LE(f.LabelInfo->heightForWidth(f.LabelInfo->width()), f.LabelInfo->height()) << language;
            // Room for both rows without scrolling, measured by the height of the first.
            EXPECT_GE(view->viewport()->height(), 2 * view->sizeHintForRow(0)) << language;
            return int(QDialog::Rejected);
        });
        InstallRemovalConfirmation();
        EXPECT_FALSE(ModelServices().ConfirmRemoval(&links, removed, nullptr));
        EXPECT_TRUE(shown);
        // The script refers to shown, language and other locals of this pass, so it is taken out
        // before they end.
        SetRemovalDialogRunner(nullptr);
        links.Clear();
    }
}
