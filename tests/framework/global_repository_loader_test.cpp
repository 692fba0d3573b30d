// Locating and loading the shared library at start-up, on real files.
#include "framework/global_repository_loader.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design/symbol_library.h"
#include "model/document_writer.h"
#include "model/project_nodes.h"
#include "model/global_repository.h"
#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace vesk::platform;

namespace
{
struct GlobalRepositoryLoader : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldProgram = ProgramFilePath();
        SetProgramFilePath(dir.filePath(QStringLiteral("bin/tessaro")));
        QDir().mkpath(dir.filePath(QStringLiteral("bin/Repository")));
        QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
        TRegistry r;
        if (r.OpenKey(Key(), true))
            r.DeleteValue(QStringLiteral("ActiveRepository"));
    }
    void TearDown() override
    {
        FreeGlobalRepository();
        SetProgramFilePath(oldProgram);
        SetCommandLineArguments({});
    }
    static QString Key() { return GetRegistrySettingsKey() + QStringLiteral("\\Repository"); }
    static QString Active()
    {
        TRegistry r;
        return r.OpenKey(Key(), false) ? r.ReadString(QStringLiteral("ActiveRepository")) : QString();
    }
    // A library file whose name tells where it lies.
    QString Library(const QString& aRelativePath)
    {
        const QString path = dir.filePath(aRelativePath);
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        library->SetEditName(aRelativePath.leftJustified(120, QLatin1Char('.')));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QString error;
        EXPECT_TRUE(TDocumentWriter::SaveToStream(*library, &f, QString(), true, error));
        return path;
    }
    // Overwrites a library file with bytes that are no library.
    static bool Damage(const QString& aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QByteArray(500, 'x')) == 500;
    }
    static QString LoadedName() { return GetGlobalRepository() ? GetGlobalRepository()->EditName().section(QLatin1Char('.'), 0, 0) : QString(); }
    QTemporaryDir dir;
    QString oldProgram;
};
} // namespace

TEST_F(GlobalRepositoryLoader, LocationOrder)
{
    // Nothing anywhere: no library, the last candidate comes back.
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/TessaroRepository.vesklib")));
    EXPECT_EQ(GetGlobalRepository(), nullptr);

    // The path kept from the last successful load.
    const QString kept = Library(QStringLiteral("elsewhere/kept"));
    {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(Key(), true));
        r.WriteString(QStringLiteral("ActiveRepository"), kept);
    }
    EXPECT_EQ(LoadGlobalRepository(), kept);
    EXPECT_EQ(LoadedName(), QStringLiteral("elsewhere/kept"));
    EXPECT_EQ(LoadGlobalRepository(), QString()); // a second call changes nothing
    FreeGlobalRepository();

    // The program folder, then its "Repository" folder before it.
    Library(QStringLiteral("bin/TessaroRepository.vesklib"));
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/TessaroRepository.vesklib")));
    EXPECT_EQ(Active(), dir.filePath(QStringLiteral("bin/TessaroRepository.vesklib")));
    FreeGlobalRepository();
    Library(QStringLiteral("bin/Repository/TessaroRepository.vesklib"));
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/Repository/TessaroRepository.vesklib")));
    FreeGlobalRepository();

    // The switch: next argument or appended text; a missing file is ignored.
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    for (const QStringList& args : {QStringList{"-GlobalRepositoryFile", chosen}, QStringList{"--globalrepositoryfile:" + chosen},
                                    QStringList{"-GlobalRepositoryFile" + chosen}}) {
        SetCommandLineArguments(args);
        EXPECT_EQ(LoadGlobalRepository(), chosen) << args.join(' ').toStdString();
        EXPECT_EQ(Active(), chosen);
        FreeGlobalRepository();
    }
    SetCommandLineArguments({"-GlobalRepositoryFile", dir.filePath(QStringLiteral("missing.vesklib"))});
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/Repository/TessaroRepository.vesklib")));
}

TEST_F(GlobalRepositoryLoader, EmptySwitchWinsAndDamagedFilesGiveNoLibrary)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen, "-GlobalRepositoryEmpty"});
    EXPECT_EQ(LoadGlobalRepository(), QString());
    ASSERT_TRUE(GetGlobalRepository());
    EXPECT_TRUE(GetGlobalRepository()->EditName().isEmpty());
    EXPECT_EQ(GetGlobalRepository()->ResourceColors()->Count(), 6);
    EXPECT_EQ(Active(), QString());
    FreeGlobalRepository();

    ASSERT_TRUE(Damage(chosen));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen});
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(Active(), QString());
}

// The start-up loads the library ahead, beside its earlier stages: the load
// in its turn takes that library, reports its failure as its own, and loads
// afresh (freeing the one ahead) when it locates another file by then.
TEST_F(GlobalRepositoryLoader, LibraryLoadedAheadIsTakenReportedOrFreed)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    const QString other = Library(QStringLiteral("elsewhere/other.vesklib"));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen});
    LoadGlobalRepositoryAhead();
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_EQ(LoadedName(), QStringLiteral("elsewhere/chosen"));
    EXPECT_EQ(Active(), chosen);
    // With a library there, nothing is loaded ahead.
    LoadGlobalRepositoryAhead();
    DiscardGlobalRepositoryLoadedAhead();
    FreeGlobalRepository();

    LoadGlobalRepositoryAhead();
    SetCommandLineArguments({"-GlobalRepositoryFile", other});
    EXPECT_EQ(LoadGlobalRepository(), other);
    EXPECT_EQ(LoadedName(), QStringLiteral("elsewhere/other"));
    FreeGlobalRepository();

    // Freed unused: the load afterwards reads the file itself.
    LoadGlobalRepositoryAhead();
    DiscardGlobalRepositoryLoadedAhead();
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(LoadGlobalRepository(), other);
    EXPECT_EQ(LoadedName(), QStringLiteral("elsewhere/other"));
    FreeGlobalRepository();

    ASSERT_TRUE(Damage(other));
    LoadGlobalRepositoryAhead();
    EXPECT_EQ(LoadGlobalRepository(), other);
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(Active(), other); // still the last file that loaded
}

// What the start-up prepares of a library loaded ahead runs on its loading
// thread, on the built library, before the load takes it; a failure there
// costs only the preparation, and a library that fails to load is not handed.
TEST_F(GlobalRepositoryLoader, LibraryLoadedAheadIsPreparedOnItsThreadBeforeItIsTaken)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen});
    std::atomic<TGlobalRepository*> prepared{nullptr};
    std::atomic<bool> onOtherThread{false};
    std::atomic<bool> builtWhenPrepared{false};
    const std::thread::id caller = std::this_thread::get_id();
    LoadGlobalRepositoryAhead([&](TGlobalRepository& aLibrary) {
        prepared = &aLibrary;
        onOtherThread = std::this_thread::get_id() != caller;
        builtWhenPrepared = aLibrary.EditName().startsWith(QStringLiteral("elsewhere/chosen"));
    });
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_NE(GetGlobalRepository(), nullptr);
    EXPECT_EQ(prepared.load(), GetGlobalRepository());
    EXPECT_TRUE(onOtherThread);
    EXPECT_TRUE(builtWhenPrepared);
    FreeGlobalRepository();

    LoadGlobalRepositoryAhead([](TGlobalRepository&) { throw std::runtime_error("no memory for the previews"); });
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_EQ(LoadedName(), QStringLiteral("elsewhere/chosen"));
    FreeGlobalRepository();

    ASSERT_TRUE(Damage(chosen));
    bool called = false;
    LoadGlobalRepositoryAhead([&called](TGlobalRepository&) { called = true; });
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_FALSE(called);
}

// The start asks, without waiting, whether the library loaded ahead is there
// to take: only once its load has ended, and no more once it was taken.
TEST_F(GlobalRepositoryLoader, LoadedAheadOnlyOnceItsLoadEnded)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen});
    EXPECT_FALSE(GlobalRepositoryLoadedAhead());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LoadGlobalRepositoryAhead([released](TGlobalRepository&) { released.wait(); });
    EXPECT_FALSE(GlobalRepositoryLoadedAhead());
    release.set_value();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!GlobalRepositoryLoadedAhead() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(GlobalRepositoryLoadedAhead());
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_FALSE(GlobalRepositoryLoadedAhead());
    FreeGlobalRepository();
}

// The start reads the library ahead before the application object gives the
// command line: located from the arguments it is handed, as the library's
// stage later locates it from the program's own.
TEST_F(GlobalRepositoryLoader, LocatedFromGivenArgumentsAsFromTheProgramsOwn)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    const QString inFolder = Library(QStringLiteral("bin/Repository/TessaroRepository.vesklib"));
    const QString missing = dir.filePath(QStringLiteral("missing.vesklib"));
    const struct
    {
        QStringList Args;
        QString Expected;
    } cases[] = {
        {{"-GlobalRepositoryFile", chosen, "project.veskiot"}, chosen},
        {{"--globalrepositoryfile:" + chosen}, chosen},
        {{"-GlobalRepositoryFile", missing}, inFolder},
        {{}, inFolder},
        {{"-GlobalRepositoryFile", chosen, "-GlobalRepositoryEmpty"}, QString()},
    };
    for (const auto& c : cases) {
        // The program's own command line says otherwise: the given one counts.
        SetCommandLineArguments({"-GlobalRepositoryEmpty"});
        EXPECT_EQ(LocateGlobalRepositoryFile(c.Args), c.Expected) << c.Args.join(' ').toStdString();
        SetCommandLineArguments(c.Args);
        EXPECT_EQ(LocateGlobalRepositoryFile(), c.Expected);
        EXPECT_EQ(LoadGlobalRepository(), c.Expected);
        FreeGlobalRepository();
    }
}

// The start builds the library's top-level libraries on threads beside its
// load: the items, their references and what was left out are those of the
// load in turn, down to the saved bytes.
TEST_F(GlobalRepositoryLoader, LibrariesBuiltBesideSaveTheSameBytes)
{
    std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
    for (int n = 1; n <= 6; ++n) {
        TSymbolLibrary* icons = TSymbolLibrary::CreateManual();
        icons->SetEditName(QStringLiteral("Icons %1").arg(n));
        for (int i = 0, texts = 0; i < icons->Count() && texts < 3 * n; ++i) {
            TSymbolLibraryPage* page = icons->Get(i);
            if (page->SymbolType() == stTitle)
                continue;
            auto* text = TResourceGraphicText::CreateManual(nullptr);
            text->SetPosAndSize(QRect(2, 2, 40, 16));
            text->LocalDataset()->SetResourceMode(rmStaticText);
            text->LocalDataset()->SetStaticText(QStringLiteral("Text %1.%2").arg(n).arg(i));
            // References out of the library, resolved once the whole document stands.
            text->SetBackgroundColor(library->ResourceColors()->Get((n + i) % library->ResourceColors()->Count()));
            page->ResourceGraphics()->AddToEnd(text);
            ++texts;
        }
        library->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(icons));
    }
    std::string text = TDocumentWriter::SaveToJSONUtf8(*library, jspFormatted);
    // Entries the load leaves out, between the others: not an object, an
    // unknown class, a class the list does not take.
    const std::string items = "\"Items\": [";
    const size_t at = text.find(items, text.find("\"SubNodes\""));
    ASSERT_NE(at, std::string::npos);
    text.insert(at + items.size(), "17, {\"Classname\": \"TNoSuchNode\"}, {\"Classname\": \"TGlobalRepository\"},");
    const size_t third = text.find("\"Icons 3\"");
    ASSERT_NE(third, std::string::npos);
    const size_t entry = text.rfind("\"Classname\": \"TReferenceNode\"", third);
    ASSERT_NE(entry, std::string::npos);
    text.insert(text.rfind('{', entry), "\"loose\", ");
    const QString path = dir.filePath(QStringLiteral("beside.vesklib"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    std::unique_ptr<TGlobalRepository> inTurn(TGlobalRepository::LoadFromFile(path));
    const std::string expected = TDocumentWriter::SaveToJSONUtf8(*inTurn, jspFormatted);
    EXPECT_EQ(inTurn->Nodes()->SubNodes()->Count(), 6);
    EXPECT_EQ(expected.find("TNoSuchNode"), std::string::npos);
    // The references resolved: the colours know who uses them.
    auto crossLinks = [](const TGlobalRepository& aLibrary) {
        QList<int> counts;
        for (int i = 0; i < aLibrary.ResourceColors()->Count(); ++i)
            counts << aLibrary.ResourceColors()->Get(i)->CrossLinks()->Count();
        return counts;
    };
    EXPECT_GE(crossLinks(*inTurn).value(1), 3);
    for (int threads : {1, 2, 5}) {
        std::unique_ptr<TGlobalRepository> beside(TGlobalRepository::LoadFromFile(path, threads));
        EXPECT_TRUE(TDocumentWriter::SaveToJSONUtf8(*beside, jspFormatted) == expected) << threads;
        EXPECT_EQ(crossLinks(*beside), crossLinks(*inTurn)) << threads;
    }
}
