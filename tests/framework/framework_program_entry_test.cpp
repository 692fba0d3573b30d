/*
 * Runs the program's start and end, AdvToolsInitialize and AdvToolsFinalize, inside a temporary
 * folder and checks what they set up: language, format settings, log file and the guard against a
 * second instance. The language comes from a stored registry value plus a matching file beside the
 * program, and it is read at the start, so a test that changes either has to finalize and
 * initialize again. The fixture redirects the home folder, the program path and the prompts before
 * a test's first start, and undoes this afterwards.
 */
#include "design/key_types.h"
#include "framework/general_helpers.h"
#include "live/evaluation_logic.h"
#include "live/value_text.h"
#include "live/variable_types.h"
#include "model/switch_font.h"
#include "model/vesk_types.h"
#include "platform/log_file.h"
#include "framework/program_entry.h"
#include "platform/folders.h"
#include "platform/format_settings.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/single_instance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk::platform;

namespace {

// A program file inside the test's own folder, so language files can be
// placed beside it.
class ProgramEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fOldHome = qgetenv("VESK_HOME");
        qputenv("VESK_HOME", (fDir.path() + QStringLiteral("/home")).toLocal8Bit());
        // Only the folder is created. The program file itself need not exist, because its path
        // alone serves to find the language file and to name the registry value.
        fProgram = fDir.path() + QStringLiteral("/bin/tessaro");
        QDir().mkpath(fDir.path() + QStringLiteral("/bin"));
        SetProgramFilePath(fProgram);
        auto prompts = std::make_unique<TScriptedPromptService>();
        // Ownership passes to the prompt service in the next step, so this pointer is kept to read
        // the records. It must not be used once TearDown has replaced the service.
        fPrompts = prompts.get();
        SetPromptService(std::move(prompts));
    }
    void TearDown() override
    {
        // Some tests have already finalized or never started successfully, so finalizing has to
        // cope with being called again.
        AdvToolsFinalize();
        SetProgramFilePath({});
        SetPromptService(nullptr);
        TRegistry reg;
        // The key is deleted while VESK_HOME still points to the test's folder, and only then is
        // the old value put back.
        reg.DeleteKey(LanguageRegistryKey());
        qputenv("VESK_HOME", fOldHome);
    }

    // The value is named after the full program path, so copies of the program in different
    // folders can each keep their own language.
    void StoreLanguageValue(const QString& aCode)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(LanguageRegistryKey(), true));
        ASSERT_TRUE(reg.WriteString(fProgram, aCode));
    }
    // An empty file is enough here: the choice of language depends on the file being present, not
    // on what it contains.
    void CreateEnglishFile()
    {
        QFile f(fDir.path() + QStringLiteral("/bin/tessaro.EN"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir fDir;
    QByteArray fOldHome;
    QString fProgram;
    TScriptedPromptService* fPrompts = nullptr;
};

} // namespace

TEST_F(ProgramEntryTest, GermanWithoutAStoredLanguage)
{
    ASSERT_EQ(AdvToolsInitialize(), 0);
    // Language 0 is German and 1 is English. The flag of GetLanguageCode selects upper case.
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_EQ(GetLanguageCode(true), QStringLiteral("DE"));
    EXPECT_EQ(GetLanguageCode(false), QStringLiteral("de"));
    EXPECT_EQ(GetProgramFormatSettings().localeName, QStringLiteral("de-DE"));
    EXPECT_EQ(GetProgramFormatSettings().decimalSeparator, QLatin1Char(','));
    // Reading the language created no key.
    EXPECT_FALSE(TRegistry().KeyExists(LanguageRegistryKey()));
}

TEST_F(ProgramEntryTest, StoredEnglishNeedsItsFile)
{
    // The code is stored in lower case on purpose: it must still be recognised as English once the
    // file exists.
    StoreLanguageValue(QStringLiteral("en"));
    ASSERT_EQ(AdvToolsInitialize(), 0);
    EXPECT_EQ(GetLanguage(), 0); // no file beside the program
    AdvToolsFinalize();

    CreateEnglishFile();
    ASSERT_EQ(AdvToolsInitialize(), 0);
    EXPECT_EQ(GetLanguage(), 1);
    EXPECT_EQ(GetLanguageCode(true), QStringLiteral("EN"));
    EXPECT_EQ(GetProgramFormatSettings().localeName, QStringLiteral("en-US"));
    AdvToolsFinalize();

    // The English file is still there, but an unknown code falls back to German.
    StoreLanguageValue(QStringLiteral("FR"));
    ASSERT_EQ(AdvToolsInitialize(), 0);
    EXPECT_EQ(GetLanguage(), 0);
}

#ifdef VESK_LANGUAGE_MODULE_EN
// The built module beside the program: the library texts and the variables'
// program date format turn English, and German returns after the end.
TEST_F(ProgramEntryTest, EnglishModuleTranslatesTheLibraryTexts)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_LANGUAGE_MODULE_EN), fDir.path() + QStringLiteral("/bin/tessaro.EN")));
    StoreLanguageValue(QStringLiteral("EN"));
    // A fixed time keeps the age text stable. The values count in days, and a day has 1440
    // minutes, so 3.0 / 1440 is three minutes.
    const double now = 46000.5;
    const std::unique_ptr<TResourceFont> font(TResourceFont::CreateManual());
    // The lambda looks up each text anew on every call, so the same list can be compared in
    // English and again after the end. The font was created before the start, which shows that its
    // caption follows the current language and is not fixed at creation.
    const auto texts = [now, &font] {
        return QStringList{LEDColorDisplayName(vkcGreen), VeskLEDColorNames().value(vkcWhite),
                           ButtonClickTypeName(bctDoubleCLick), EvaluationCompareModeName(ecmStrNotContains),
                           WeatherTargetText(tvwNightRain), ValueChangeTimeText(now - 3.0 / 1440, now),
                           BeaufortLevelName(8), font->GetCaption(ctNameAndHintSingleLine)};
    };
    ASSERT_EQ(AdvToolsInitialize(), 0);
    ASSERT_EQ(GetLanguage(), 1);
    EXPECT_EQ(texts(), (QStringList{"Green", "White", "Double click", "Text does not contain", "Rain",
                                    "changed 3 minutes ago", "Gale", "Default font (Arial 10)"}));
    EXPECT_EQ(font->EditName(), QStringLiteral("Standardschriftart")); // what the file keeps
    EXPECT_EQ(TVariableFormatSettings::Program().language(), QLocale::English);
    EXPECT_EQ(TVariableFormatSettings::Default().decimalPoint(), QStringLiteral("."));

    // Finalizing has to undo the translation as well as the separators and date language, or
    // German texts would stay replaced for the rest of the process.
    AdvToolsFinalize();
    EXPECT_EQ(texts(), (QStringList{"Grün", "Weiß", "Doppelklick", "Text enthält nicht", "Regen",
                                    "vor 3 Minuten geändert", "Stürm. Wind", "Standardschriftart (Arial 10)"}));
    EXPECT_EQ(TVariableFormatSettings::Program().language(), QLocale::German);
    EXPECT_EQ(TVariableFormatSettings::Default().decimalPoint(), QStringLiteral(","));
}
#endif

TEST_F(ProgramEntryTest, SetLanguageForTheNextStart)
{
    ASSERT_EQ(AdvToolsInitialize(), 0);
    // German needs no file, English does, and a number outside the known languages is never
    // available.
    EXPECT_TRUE(IsLanguageAvailable(0));
    EXPECT_FALSE(IsLanguageAvailable(1));
    EXPECT_FALSE(IsLanguageAvailable(2));
    // A refused change must leave the registry untouched, so not even the key may appear.
    EXPECT_FALSE(SetLanguage(1));
    EXPECT_FALSE(TRegistry().KeyExists(LanguageRegistryKey()));

    CreateEnglishFile();
    EXPECT_TRUE(SetLanguage(1));
    // The code changes at once, whereas the format settings keep the language of the current
    // start.
    EXPECT_EQ(GetLanguageCode(false), QStringLiteral("en"));
    EXPECT_EQ(GetProgramFormatSettings().localeName, QStringLiteral("de-DE")); // until the next start
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(LanguageRegistryKey()));
    EXPECT_EQ(reg.ReadString(fProgram), QStringLiteral("EN"));
}

TEST_F(ProgramEntryTest, LogFileOfThisMonthInThePrivateTempFolder)
{
    ASSERT_EQ(AdvToolsInitialize(), 0);
    // Passing false keeps the test from creating the folder itself, so a log file found later
    // comes from the program's own logging.
    const QString expected = GetTempFolder(QStringLiteral("Log"), false) + QLatin1Char('/')
        + LogFileBaseName(QDateTime::currentDateTime());
    EXPECT_EQ(LogFileName(), expected);
    EXPECT_TRUE(expected.startsWith(PrivateTempRoot()));
    EXPECT_TRUE(expected.contains(QStringLiteral("/tessaro/Log/Tessaro_")));
    WriteLog(QStringLiteral("Start"));
    EXPECT_TRUE(QFileInfo(expected).isFile());
    // Finalizing clears the log file name, which is why the path was worked out beforehand.
    AdvToolsFinalize();
    EXPECT_TRUE(LogFileName().isEmpty());
}

TEST_F(ProgramEntryTest, SecondInstanceIsRefusedWithItsMessage)
{
    // This guard takes the name that the start asks for. The refusal works within one process too,
    // so no second program has to be launched.
    TSingleInstanceGuard other;
    ASSERT_EQ(other.Acquire(QStringLiteral("Global\\veskTessaro")), TSingleInstanceGuard::irAcquired);
    EXPECT_EQ(AdvToolsInitialize(), 1);
    // The check must stop the test on failure, because first() on an empty list is not allowed.
    ASSERT_EQ(fPrompts->Records().size(), 1);
    const auto& box = fPrompts->Records().first();
    EXPECT_EQ(box.kind, TPromptKind::pkError);
    EXPECT_EQ(box.text, QStringLiteral("Vesk Tessaro läuft bereits.\r\nBitte schließen Sie die laufende Instanz, "
                                       "bevor Sie erneut starten."));
    EXPECT_EQ(box.answer, QStringLiteral("OK"));
    // Nothing was set up on this path.
    EXPECT_TRUE(LogFileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(GetTempFolder(QStringLiteral("Log"), false)));

    // A refused start must leave nothing behind that blocks the next one, so initializing succeeds
    // as soon as the other guard lets go.
    other.Release();
    EXPECT_EQ(AdvToolsInitialize(), 0);
}
