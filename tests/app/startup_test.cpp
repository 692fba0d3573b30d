// The start-up stages in the test process: what runs, in which order, with
// which locks, and how the project is chosen.
#include "app_fixtures.h"

#include "app/program_style.h"

#include "controls/vesk_list_view.h"
#include "design/symbol_library.h"
#include "model/document_writer.h"
#include "platform/file_replacement.h"
#include "model/project_nodes.h"
#include "model/colors.h"
#include "model/resource_item_collection.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

using namespace vesk::platform;

namespace {

// Runs the whole start-up through ExecuteSplash in the test process and checks its stages, locks,
// exit codes and choice of project. A test sets the command line, installs observers that are
// called back while the start-up runs, and then reads what is left behind: main form, project,
// shared repository, exit code and recorded prompts. Tests that start more than once free these
// objects between the runs, the main form first, because its deletion stores the last project. The
// binding declared here puts nothing into its control; it hangs a collection on the library list
// so that the preview stage has entries to render.
struct TTestBinding : TUIControl
{
    explicit TTestBinding(QWidget* aControl) : TUIControl(aControl, false, nullptr, QString(), 0) {}
    void PutPropertyIntoControl(TValueControlUpdateFlags) override {}
};

// Creates or replaces a file; it is closed when f goes out of scope, so the data is written before
// the caller goes on. A failed ASSERT_TRUE leaves just this function: the test is marked as
// failed, but its next lines still run.
void WriteFile(const QString& aPath, const QByteArray& aData)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

} // namespace

TEST_F(AppTest, StagesRunInOrderWithTheManagersLocked)
{
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty") });
    QStringList stages;
    QList<bool> locked;
    bool splashStayed = true;
    // The lambda fills the locals above by reference while ExecuteSplash runs, so they have to
    // outlive that call.
    SetStageObserver([&](const QString& aStage) {
        stages << aStage;
        // One flag stands for both managers, so a stage counts as locked just when neither of them
        // is open.
        locked << (GetUIManager()->IsLocked() && GetUndoManager()->IsLocked());
        // The user cannot close the splash while the start-up runs.
        if (TSplashForm* splash = GetSplashForm()) {
            splash->close();
            // Once the splash has vanished at some stage the flag stays false, whatever later
            // stages report.
            splashStayed = splashStayed && splash->isVisible();
        }
    });
    ExecuteSplash();

    // The texts are compared exactly. The preview stage ends in two dots, not three, and the tests
    // below recognise it by this same string.
    const QStringList expected {
        QStringLiteral("Initialisiere Programmmodule..."), QStringLiteral("Initialisiere Hilfesystem..."),
        QStringLiteral("Initialisiere Formulare..."),       QStringLiteral("Initialisiere Vesk Bibliothek..."),
        QStringLiteral("Initialisiere Projekt..."),         QStringLiteral("Initialisiere Vorschaugrafiken.."),
        QStringLiteral("Initialisierung abgeschlossen"),
    };
    EXPECT_EQ(stages, expected);
    // Locked from after the first report until the final block.
    ASSERT_EQ(locked.size(), expected.size());
    EXPECT_FALSE(locked.first());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(locked[i]) << stages[i].toStdString();
    EXPECT_FALSE(locked.last());
    EXPECT_FALSE(GetUIManager()->IsLocked());
    EXPECT_TRUE(splashStayed);

    EXPECT_NE(GetMainForm(), nullptr);
    ASSERT_NE(GetProject(), nullptr);
    // There is neither a project argument nor a stored project, so the start-up makes a new one,
    // which has no file name yet.
    EXPECT_TRUE(GetProject()->FileName().isEmpty());
    EXPECT_NE(GetGlobalRepository(), nullptr);
    EXPECT_EQ(GetProgramExitCode(), 0);
    EXPECT_FALSE(ApplicationTerminateRequested());
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    // The help was unpacked on the way.
    EXPECT_TRUE(LoadHelpTopic(15, nullptr));

    // The splash fades and closes; its close starts the follow-ups once.
    ASSERT_NE(GetSplashForm(), nullptr);
    EXPECT_TRUE(GetSplashForm()->TimerBlend()->isActive());
    // Waits up to 500 times 10 ms, about five seconds, and stops as soon as the splash is gone.
    // The wait has to process events, or the fade timer would not run.
    for (int i = 0; i < 500 && GetSplashForm(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(GetSplashForm(), nullptr);
    EXPECT_FALSE(SplashActive());
    // The stored version is the trace of the follow-ups: on a first start the change log writes it
    // without opening its window.
    EXPECT_FALSE(FormValue(QStringLiteral("ChangelogForm"), QStringLiteral("Settings"), QStringLiteral("ActiveVersion")).isEmpty());
    EXPECT_EQ(fChangelogShown, 0); // first start ever
}

TEST_F(AppTest, LibraryPreviewsRenderInBatchesOfEight)
{
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty") });
    // The collection receives plain pointers. The owning vector is declared before it and so
    // destroyed after it, which keeps the pointers valid for the collection's whole life.
    std::vector<std::unique_ptr<TResourceColor>> items;
    TResourceItemCollection collection;
    // 17 is two full batches of eight and one entry more, so the short last batch is covered too.
    for (int i = 0; i < 17; ++i) {
        items.push_back(std::make_unique<TResourceColor>());
        collection.AddToEnd(items.back().get());
    }
    SetStageObserver([&](const QString& aStage) {
        if (aStage == QStringLiteral("Initialisiere Vorschaugrafiken..")) {
            // The binding is made in this stage's report because the list belongs to the main
            // window, which does not exist before the start-up, and the previews are rendered
            // after the report.
            auto* binding = new TTestBinding(GetMainForm()->ListViewLibrary());
            GetUIManager()->Open(binding);
            binding->SetSourceItemCollection(&collection);
        }
    });
    QList<QPair<int, int>> batches;
    QList<int> rendered;
    // The main thread handles what came meanwhile before the next batch.
    int batchesWhenPostedCallRan = -1;
    // The first batch posts a call to the main thread. If events are handled between batches, it
    // runs while one batch is noted and stores 1; if it had to wait until the end, it would store
    // 3. The starting value of -1 would show that it did not run at all.
    SetLibraryBatchObserver([&](int aFirst, int aCount) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        batches.append({ aFirst, aCount });
        if (batches.size() == 1)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { batchesWhenPostedCallRan = int(batches.size()); }, Qt::QueuedConnection);
    });
    // This renderer notes the index in place of a picture, so the test can tell which entries were
    // asked for.
    SetLibraryEntryRenderer([&](TResourceItemCollection* aCollection, int aIndex) {
        EXPECT_EQ(aCollection, &collection);
        rendered << aIndex;
    });
    ExecuteSplash();
    const QList<QPair<int, int>> expected { { 0, 8 }, { 8, 8 }, { 16, 1 } };
    EXPECT_EQ(batches, expected);
    EXPECT_EQ(batchesWhenPostedCallRan, 1);
    ASSERT_EQ(rendered.size(), 17);
    EXPECT_EQ(rendered.first(), 0);
    EXPECT_EQ(rendered.last(), 16);
    // The binding refers to the local collection, so it is closed before that goes out of scope.
    GetUIManager()->Close(GetMainForm()->ListViewLibrary());
}

// The shared library named on the command line is loaded on the start-up
// thread in its own stage, after the main window exists, and attached there;
// a damaged one ends the start-up with exit code 2.
TEST_F(AppTest, LibraryFileIsLoadedAndAttachedInItsStage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/TessaroRepository.vesklib");
    {
        // The undo manager is locked while the library is built and saved. It is unlocked again
        // before ExecuteSplash, so that the start-up takes its own locks from an open state.
        GetUndoManager()->Lock();
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        library->SetEditName(QStringLiteral("Bibliothek beim Start"));
        TSymbolLibrary* icons = TSymbolLibrary::CreateManual();
        icons->SetEditName(QStringLiteral("Icons"));
        library->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(icons));
        TFileReplacement file(path);
        QString error;
        ASSERT_TRUE(TDocumentWriter::SaveToFile(*library, file, QString(), true, error)) << error.toStdString();
        GetUndoManager()->UnLock();
    }
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryFile"), path });
    // Both flags start with the value that fails the test, so an observer that is not called
    // cannot pass unnoticed.
    bool loadedBeforeItsStage = true;
    bool attachedInItsStage = false;
    SetStageObserver([&](const QString& aStage) {
        // This becomes false just when no repository is attached yet and the main window already
        // exists.
        if (aStage == QStringLiteral("Initialisiere Vesk Bibliothek..."))
            loadedBeforeItsStage = GetGlobalRepository() != nullptr || !GetMainForm();
        if (aStage == QStringLiteral("Initialisiere Projekt..."))
            attachedInItsStage = GetGlobalRepository() != nullptr;
    });
    int previews = 0;
    SetLibraryBatchObserver([&](int, int aCount) { previews += aCount; });
    ExecuteSplash();
    EXPECT_FALSE(loadedBeforeItsStage);
    EXPECT_TRUE(attachedInItsStage);
    ASSERT_NE(GetGlobalRepository(), nullptr);
    EXPECT_EQ(GetGlobalRepository()->EditName(), QStringLiteral("Bibliothek beim Start"));
    // The count is left open: it is enough that the loaded library gave the preview stage
    // something to render.
    EXPECT_GT(previews, 0);
    EXPECT_EQ(GetProgramExitCode(), 0);
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    EXPECT_FALSE(GetUIManager()->IsLocked());
    // The second start must find nothing of the first one, or the repository attached above would
    // hide the failed load.
    delete GetMainForm();
    FreeSplash();
    delete GetProject();
    FreeGlobalRepository();

    QFile damaged(path);
    // The damaged bytes go to the same path, so the command line set above still names the file.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(300, 'x'));
    // Closed before the start-up reads the file, as written data may still sit in the buffer until
    // then.
    damaged.close();
    ExecuteSplash();
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(GetProgramExitCode(), 2);
    ASSERT_EQ(fPrompts->Records().size(), 1);
    // Just the beginning is compared; what follows it in the message is left open.
    EXPECT_TRUE(fPrompts->Records()[0].text.startsWith(QStringLiteral("Kritischer Fehler: Das globale Repository konnte nicht geladen werden!")));
    EXPECT_FALSE(GetUIManager()->IsLocked());
}

// The icons the program's style makes once are Fusion's own, in each direction.
TEST(StartupStyle, FileIconsAsFusionMakesThem)
{
    // A separate Fusion style serves as the reference, independent of the style the application
    // gets on the next lines.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    ApplyProgramStyle();
    QStyle* style = QApplication::style();
    for (const QStyle::StandardPixmap icon : { QStyle::SP_FileDialogContentsView,
                                               QStyle::SP_ToolBarHorizontalExtensionButton,
                                               QStyle::SP_ToolBarVerticalExtensionButton })
        for (const Qt::LayoutDirection direction : { Qt::LeftToRight, Qt::RightToLeft }) {
            SCOPED_TRACE(testing::Message() << "icon " << int(icon) << " direction " << int(direction));
            QStyleOption option;
            option.direction = direction;
            const QIcon made = style->standardIcon(icon, &option);
            const QIcon own = fusion->standardIcon(icon, &option);
            // Two requests giving the same cache key show that the icon is made once and handed
            // out again; an icon built anew would carry another key.
            EXPECT_EQ(style->standardIcon(icon, &option).cacheKey(), made.cacheKey());
            ASSERT_EQ(made.availableSizes(), own.availableSizes());
            // Without a size the loop below would compare no picture and still pass.
            EXPECT_FALSE(own.availableSizes().isEmpty());
            for (const QSize size : own.availableSizes())
                for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled })
                    EXPECT_EQ(made.pixmap(size, mode).toImage(), own.pixmap(size, mode).toImage());
        }
    // Asked without a style option, the application's direction counts.
    EXPECT_EQ(style->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16).toImage(),
              fusion->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16).toImage());
}

TEST(StartupProject, FirstExistingPlainProjectArgument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString compressed = dir.path() + QStringLiteral("/a.veskiotc");
    // The mixed case of the ending is on purpose: the choice must not depend on how the extension
    // is written.
    const QString plain = dir.path() + QStringLiteral("/b.VeskIoT");
    const QString second = dir.path() + QStringLiteral("/c.veskiot");
    const QString missing = dir.path() + QStringLiteral("/missing.veskiot");
    WriteFile(compressed, "{}");
    WriteFile(plain, "{}");
    WriteFile(second, "{}");
    // No file is made for this path, yet it is expected back unchanged, so the fallback is not
    // checked for existence.
    const QString stored = QStringLiteral("/stored/project.veskiot");
    // In the fourth case the option, the compressed file and the missing file are passed over, and
    // plain wins over second because it comes first. With the two swapped second wins, so the
    // order of the arguments decides. A folder does not count as a project.
    const struct { QStringList args; QString expected; } cases[] = {
        { {}, stored },
        { { compressed }, stored },
        { { missing }, stored },
        { { QStringLiteral("-GlobalRepositoryEmpty"), compressed, missing, plain, second }, plain },
        { { second, plain }, second },
        { { dir.path() }, stored },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseStartupProjectFile(c.args, stored), c.expected) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ChooseStartupProjectFile({}, QString()).isEmpty());
}

TEST_F(AppTest, ProjectFromArgumentOrStoredOrNew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.path() + QStringLiteral("/good.veskiot");
    {
        TVeskIoTProject::New();
        ASSERT_TRUE(GetProject()->SaveAsToFile(good));
        // The project is deleted after saving, so the one found later must come from the file.
        delete GetProject();
    }
    const QString broken = dir.path() + QStringLiteral("/broken.veskiot");
    // The text breaks off after the first key, so it is not complete JSON and cannot be read.
    WriteFile(broken, "{ \"Classname\": ");

    // The argument is opened.
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty"), good });
    ExecuteSplash();
    ASSERT_NE(GetProject(), nullptr);
    EXPECT_EQ(GetProject()->FileName(), good);
    delete GetMainForm(); // stores "ActiveProject"
    FreeSplash();
    EXPECT_EQ(FormValue(QStringLiteral("MainForm"), QStringLiteral("Settings"), QStringLiteral("ActiveProject")), good);
    delete GetProject();
    FreeGlobalRepository();

    // Without an argument the stored project is opened.
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty") });
    // No argument names a project now, so the path can come just from the value stored when the
    // main form was deleted above.
    ExecuteSplash();
    ASSERT_NE(GetProject(), nullptr);
    EXPECT_EQ(GetProject()->FileName(), good);
    delete GetMainForm();
    FreeSplash();
    delete GetProject();
    FreeGlobalRepository();

    // A project that cannot be read gives a new one, without a message while
    // the splash shows; once it has gone, the user is told which file and why,
    // once, and the file stays the last project.
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty"), broken });
    ExecuteSplash();
    ASSERT_NE(GetProject(), nullptr);
    EXPECT_TRUE(GetProject()->FileName().isEmpty());
    // An unreadable project is not a failed start: the exit code stays 0 and the program goes on
    // with the new project.
    EXPECT_EQ(GetProgramExitCode(), 0);
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    // The message comes after the splash has gone, so the loop waits for both, for at most 1000
    // times 10 ms or about ten seconds.
    for (int i = 0; i < 1000 && (GetSplashForm() || fPrompts->Records().isEmpty()); ++i)
        QTest::qWait(10);
    // A little more time lets a second message show up, which the count on the next line would
    // then catch.
    QTest::qWait(50);
    ASSERT_EQ(fPrompts->Records().size(), 1);
    EXPECT_EQ(fPrompts->Records()[0].kind, TPromptKind::pkError);
    EXPECT_EQ(fPrompts->Records()[0].text,
              QStringLiteral("Die Datei\r%1\rist keine Projektdatei des Vesk Tessaros und kann daher nicht geöffnet werden!\r\rStattdessen ist ein neues, "
                             "leeres Projekt geöffnet; die Datei bleibt unverändert und als letztes Projekt vermerkt.")
                  .arg(broken));
    delete GetMainForm();
    // The open project has no file name of its own, so the path stored here is the one that could
    // not be read.
    EXPECT_EQ(FormValue(QStringLiteral("MainForm"), QStringLiteral("Settings"), QStringLiteral("ActiveProject")), broken);
    delete GetProject();
    FreeGlobalRepository();

    // Once a project is saved under a name of its own, that one is kept instead.
    fPrompts->Clear();
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty"), broken });
    ExecuteSplash();
    // The splash is freed at once instead of waiting for it to fade, since this part is about the
    // stored path and not about the message.
    FreeSplash();
    const QString saved = dir.path() + QStringLiteral("/saved.veskiot");
    ASSERT_TRUE(GetProject()->SaveAsToFile(saved));
    delete GetMainForm();
    EXPECT_EQ(FormValue(QStringLiteral("MainForm"), QStringLiteral("Settings"), QStringLiteral("ActiveProject")), saved);
}

// The project, loaded on the start-up thread once the shared library is
// attached, keeps the library manager's state it names (a disabled library),
// and the window shows it.
TEST_F(AppTest, ProjectLoadedAtTheStartKeepsItsDisabledLibraries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString libraryPath = dir.path() + QStringLiteral("/TessaroRepository.vesklib");
    const QString projectPath = dir.path() + QStringLiteral("/disabled.veskiot");
    // The library object is gone at the end of the block below, so its GUID is kept to find the
    // loaded counterpart later.
    QUuid hiddenGUID;
    {
        GetUndoManager()->Lock();
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        TSymbolLibrary* hidden = TSymbolLibrary::CreateManual();
        hidden->SetEditName(QStringLiteral("Versteckt"));
        hiddenGUID = hidden->GUID();
        library->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(hidden));
        TFileReplacement file(libraryPath);
        QString error;
        ASSERT_TRUE(TDocumentWriter::SaveToFile(*library, file, QString(), true, error)) << error.toStdString();
        GetUndoManager()->UnLock();
    }
    // The project file below is written by hand and names the library by this text: with braces
    // and in upper case.
    const QString guid = hiddenGUID.toString(QUuid::WithBraces).toUpper();
    WriteFile(projectPath, QStringLiteral("{\r\n    \"Classname\": \"TVeskIoTProject\",\r\n    \"Object\": {\r\n"
                                          "        \"DisabledLibraries\": [\"%1\"]\r\n    }\r\n}\r\n")
                                   .arg(guid)
                                   .toUtf8());
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryFile"), libraryPath, projectPath });
    ExecuteSplash();
    ASSERT_NE(GetProject(), nullptr);
    EXPECT_EQ(GetProject()->FileName(), projectPath);
    ASSERT_NE(GetGlobalRepository(), nullptr);
    // This is not the object built above but the one the start-up read from the file, found again
    // by the same GUID.
    auto* hidden = dynamic_cast<TResourceItem*>(GetGlobalRepository()->FindByGUID(hiddenGUID));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->DisabledInLibraryManager());
    // Its entry in the library list's menu is unchecked, made on the main
    // thread although the project was loaded on the start-up thread.
    QAction* entry = GetUIManager()->LibraryMenuEntry(hidden);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->thread(), QCoreApplication::instance()->thread());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(GetProgramExitCode(), 0);
    EXPECT_TRUE(fPrompts->Records().isEmpty());
    EXPECT_FALSE(GetUIManager()->IsLocked());
}

TEST_F(AppTest, UnavailableDriveEndsWithCodeFive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + QStringLiteral("/net.veskiot");
    WriteFile(file, "{}");
    SetCommandLineArguments({ QStringLiteral("-GlobalRepositoryEmpty"), file });
    QStringList probed;
    // Answering true makes the start-up treat the drive as unavailable, although the file exists.
    // The list of probed files shows that it is asked once, and about this file.
    SetDriveProbe([&](const QString& aFile) {
        probed << aFile;
        return true;
    });
    QStringList stages;
    SetStageObserver([&](const QString& aStage) { stages << aStage; });
    ExecuteSplash();

    EXPECT_EQ(probed, QStringList { file });
    EXPECT_EQ(GetProgramExitCode(), 5);
    EXPECT_TRUE(ApplicationTerminateRequested());
    ASSERT_EQ(fPrompts->Records().size(), 1);
    EXPECT_EQ(fPrompts->Records()[0].kind, TPromptKind::pkWarning);
    EXPECT_EQ(fPrompts->Records()[0].text,
              QStringLiteral("Die Projektdatei konnte nicht geladen werden da der Zugriff auf das Netzwerk von Windows "
                             "nach einem Update verweigert wird!\rWir empfehlen Ihnen daher den Vesk Tessaro zu beenden "
                             "und nochmals neu zu starten."));
    // The preview stage was skipped, the managers were still unlocked.
    EXPECT_FALSE(stages.contains(QStringLiteral("Initialisiere Vorschaugrafiken..")));
    // Skipping the previews does not cut the start-up short: the final stage is still reported.
    EXPECT_EQ(stages.last(), QStringLiteral("Initialisierung abgeschlossen"));
    EXPECT_FALSE(GetUIManager()->IsLocked());
    // The hidden splash was freed without its close handler: no follow-ups.
    EXPECT_EQ(GetSplashForm(), nullptr);
    // Follow-ups that had been queued would run in this time and leave a stored version behind.
    QTest::qWait(50);
    EXPECT_TRUE(FormValue(QStringLiteral("ChangelogForm"), QStringLiteral("Settings"), QStringLiteral("ActiveVersion")).isEmpty());
    // Nothing of the main window is stored.
    delete GetMainForm();
    // After a good start the deletion stores the last project; after this one the entry has to
    // stay empty.
    EXPECT_TRUE(FormValue(QStringLiteral("MainForm"), QStringLiteral("Settings"), QStringLiteral("ActiveProject")).isEmpty());
}
