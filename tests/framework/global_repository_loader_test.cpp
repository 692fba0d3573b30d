// Locating and loading the shared library at start-up, on real files.
#include "framework/global_repository_loader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "platform/command_line.h"
#include "platform/file_replacement.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/registry.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk::platform;

namespace
{
// Gives each test a temporary program folder, so that the candidates the loader derives from the
// program path lie on real files the test controls. A load is judged by up to three things: the
// path returned, the library then present with its name, and the ActiveRepository value in the
// registry. Program path, arguments, library and registry value are shared beyond one test, so
// SetUp and TearDown reset them.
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
        // The value outlives a test; left in place, a path kept by an earlier load would count as
        // a candidate in the next one.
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
        // A key that cannot be opened reads as empty, so the tests treat it like a value that was
        // not written.
        return r.OpenKey(Key(), false) ? r.ReadString(QStringLiteral("ActiveRepository")) : QString();
    }
    // A library file whose name tells where it lies.
    QString Library(const QString& aRelativePath)
    {
        const QString path = dir.filePath(aRelativePath);
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        // The name is padded with dots to 120 characters, and LoadedName cuts at the first dot.
        // "elsewhere/kept" therefore comes back whole, while "elsewhere/chosen.vesklib" would come
        // back as "elsewhere/chosen".
        library->SetEditName(aRelativePath.leftJustified(120, QLatin1Char('.')));
        vesk::platform::TFileReplacement file(path);
        QString error;
        EXPECT_TRUE(TDocumentWriter::SaveToFile(*library, file, QString(), true, error));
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
    // A path came back although nothing was loaded, so the return value alone does not tell
    // success; the library has to be asked for too.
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
    // With a library present the loader returns an empty path, which is why each further load
    // below is preceded by FreeGlobalRepository.
    EXPECT_EQ(LoadGlobalRepository(), QString()); // a second call changes nothing
    FreeGlobalRepository();

    // The program folder, then its "Repository" folder before it.
    Library(QStringLiteral("bin/TessaroRepository.vesklib"));
    // The kept file still exists, yet the program folder goes before it; the registry value then
    // changes to the file really loaded.
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/TessaroRepository.vesklib")));
    EXPECT_EQ(Active(), dir.filePath(QStringLiteral("bin/TessaroRepository.vesklib")));
    FreeGlobalRepository();
    Library(QStringLiteral("bin/Repository/TessaroRepository.vesklib"));
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/Repository/TessaroRepository.vesklib")));
    FreeGlobalRepository();

    // The switch: next argument or appended text; a missing file is ignored.
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    // Three spellings of one switch: the path as the next argument, after a colon with two dashes
    // and in lower case, and joined directly to the switch name.
    for (const QStringList& args : {QStringList{"-GlobalRepositoryFile", chosen}, QStringList{"--globalrepositoryfile:" + chosen},
                                    QStringList{"-GlobalRepositoryFile" + chosen}}) {
        SetCommandLineArguments(args);
        EXPECT_EQ(LoadGlobalRepository(), chosen) << args.join(' ').toStdString();
        EXPECT_EQ(Active(), chosen);
        FreeGlobalRepository();
    }
    SetCommandLineArguments({"-GlobalRepositoryFile", dir.filePath(QStringLiteral("missing.vesklib"))});
    // The registry still names the chosen file from the loop, and that file exists; the search
    // nevertheless falls back to the usual order, with the "Repository" folder first.
    EXPECT_EQ(LoadGlobalRepository(), dir.filePath(QStringLiteral("bin/Repository/TessaroRepository.vesklib")));
}

TEST_F(GlobalRepositoryLoader, EmptySwitchWinsAndDamagedFilesGiveNoLibrary)
{
    const QString chosen = Library(QStringLiteral("elsewhere/chosen.vesklib"));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen, "-GlobalRepositoryEmpty"});
    // Both switches are given and the named file is good, but the empty one wins: no path comes
    // back, yet a library exists.
    EXPECT_EQ(LoadGlobalRepository(), QString());
    ASSERT_TRUE(GetGlobalRepository());
    EXPECT_TRUE(GetGlobalRepository()->EditName().isEmpty());
    // An empty library is not bare: it has no name but already holds six resource colours.
    EXPECT_EQ(GetGlobalRepository()->ResourceColors()->Count(), 6);
    EXPECT_EQ(Active(), QString());
    FreeGlobalRepository();

    ASSERT_TRUE(Damage(chosen));
    SetCommandLineArguments({"-GlobalRepositoryFile", chosen});
    // Unlike a missing file, a damaged one ends the search: its own path is returned instead of
    // the last candidate, no library is left and the registry keeps no path.
    EXPECT_EQ(LoadGlobalRepository(), chosen);
    EXPECT_EQ(GetGlobalRepository(), nullptr);
    EXPECT_EQ(Active(), QString());
}
