#include "framework/program_entry.h"
#include "platform/ui_text.h"

#include "framework/general_helpers.h"
#include "live/value_text.h"
#include "platform/log_file.h"
#include "platform/folders.h"
#include "platform/format_settings.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutex>
#include <QTranslator>

#include <atomic>

using namespace vesk::platform;

namespace {

const char* const kLanguageCodes[] = { "DE", "EN" };
constexpr quint8 kLanguageCount = 2;

std::atomic<quint8> gLanguage { 0 };
std::atomic<int> gExitCode { 0 };
QMutex gFormatMutex;
std::unique_ptr<TFormatSettings> gFormatSettings;
TSingleInstanceGuard* gInstanceGuard = nullptr;
QTranslator* gTranslator = nullptr;
QTranslator* gQtTranslator = nullptr;
bool gVariableProgramLocaleSet = false;
// Qt's own texts (message box buttons, file dialogs) in each interface language;
// English needs none.
const char* const kQtTranslations[] = { "qtbase_de", nullptr };

const QString kInstanceName = QStringLiteral("Global\\veskTessaro");

} // namespace

QString LanguageRegistryKey()
{
    return QStringLiteral("\\Software\\Embarcadero\\Locales");
}

QString GetLanguageFileName(quint8 aLanguage)
{
    if (aLanguage >= kLanguageCount)
        return {};
    const QFileInfo program(ProgramFilePath());
    return program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QLatin1Char('.')
        + QLatin1String(kLanguageCodes[aLanguage]);
}

quint8 GetLanguage()
{
    return gLanguage;
}

QString GetLanguageCode(bool aUpperCase)
{
    const QString code = QLatin1String(kLanguageCodes[gLanguage < kLanguageCount ? gLanguage.load() : 0]);
    return aUpperCase ? code : code.toLower();
}

bool IsLanguageAvailable(quint8 aLanguage)
{
    if (aLanguage == 0)
        return true;
    if (aLanguage >= kLanguageCount)
        return false;
    return QFileInfo(GetLanguageFileName(aLanguage)).isFile();
}

bool SetLanguage(quint8 aLanguage)
{
    if (!IsLanguageAvailable(aLanguage))
        return false;
    TRegistry reg;
    if (!reg.OpenKey(LanguageRegistryKey(), true)
        || !reg.WriteString(ProgramFilePath(), QLatin1String(kLanguageCodes[aLanguage])))
        return false;
    gLanguage = aLanguage;
    return true;
}

TFormatSettings GetProgramFormatSettings()
{
    QMutexLocker lock(&gFormatMutex);
    if (gFormatSettings)
        return *gFormatSettings;
    // Before the module start (or after its end) the German default applies.
    return TFormatSettings::Create(QStringLiteral("de-DE"));
}

int GetProgramExitCode()
{
    return gExitCode;
}

void SetProgramExitCode(int aCode)
{
    gExitCode = aCode;
}

int AdvToolsInitialize()
{
    // 1. Language of this run. Reading needs no key, so none is created here:
    // a second instance must leave the settings untouched.
    gLanguage = 0;
    {
        TRegistry reg;
        QString code;
        if (reg.OpenKeyReadOnly(LanguageRegistryKey()) && reg.TryReadString(ProgramFilePath(), code)) {
            for (quint8 i = 0; i < kLanguageCount; ++i) {
                if (code.compare(QLatin1String(kLanguageCodes[i]), Qt::CaseInsensitive) == 0
                    && IsLanguageAvailable(i)) {
                    gLanguage = i;
                    break;
                }
            }
        }
    }
    if (gLanguage != 0 && QCoreApplication::instance() && !gTranslator) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(GetLanguageFileName(gLanguage))) {
            QCoreApplication::installTranslator(translator);
            gTranslator = translator;
        } else {
            delete translator;
        }
    }

    // Qt's own dialogs speak the interface language too.
    if (QCoreApplication::instance() && !gQtTranslator && kQtTranslations[gLanguage]) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLatin1String(kQtTranslations[gLanguage]),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
            gQtTranslator = translator;
        } else {
            delete translator;
        }
    }

    // 2. Single instance.
    if (!gInstanceGuard)
        gInstanceGuard = new TSingleInstanceGuard;
    if (gInstanceGuard->Acquire(kInstanceName) == TSingleInstanceGuard::irHeldElsewhere) {
        TPromptRequest box;
        box.kind = TPromptKind::pkError;
        box.buttons = TPromptButtons::pbOK;
        box.caption = QStringLiteral("Vesk Tessaro");
        box.text = TUiText::tr("Vesk Tessaro läuft bereits.\r\nBitte schließen Sie die laufende "
                                               "Instanz, bevor Sie erneut starten.");
        box.centerOnScreen = true;
        GetPromptService().MessageBox(box);
        delete gInstanceGuard;
        gInstanceGuard = nullptr;
        return 1;
    }
    // A guard that could not be set up is no second instance: run without it.

    // 3./4. Log file of this month, then logging is on.
    const QString logFolder = GetTempFolder(QStringLiteral("Log"), true);
    LogStart(logFolder.isEmpty() ? QString()
                                 : logFolder + QLatin1Char('/') + LogFileBaseName(QDateTime::currentDateTime()));

    // 5. Format settings.
    {
        QMutexLocker lock(&gFormatMutex);
        gFormatSettings = std::make_unique<TFormatSettings>(
            TFormatSettings::Create(gLanguage == 1 ? QStringLiteral("en-US") : QStringLiteral("de-DE")));
    }
    // The variables' own date and time texts follow the program's settings too,
    // and so do their numbers ("0.000" in English).
    if (gLanguage != 0) {
        TVariableFormatSettings::SetProgram(gFormatSettings->locale);
        TVariableFormatSettings::SetDefault(gFormatSettings->locale);
        gVariableProgramLocaleSet = true;
    }
    return 0;
}

void AdvToolsFinalize()
{
    // The next run in this process chooses its language anew.
    for (QTranslator** translator : { &gTranslator, &gQtTranslator }) {
        if (*translator) {
            QCoreApplication::removeTranslator(*translator);
            delete *translator;
            *translator = nullptr;
        }
    }
    delete gInstanceGuard;
    gInstanceGuard = nullptr;
    LogEnd();
    if (gVariableProgramLocaleSet) {
        TVariableFormatSettings::SetProgram(QLocale(QLocale::German, QLocale::Germany));
        TVariableFormatSettings::SetDefault(QLocale(QLocale::German, QLocale::Germany));
        gVariableProgramLocaleSet = false;
    }
    QMutexLocker lock(&gFormatMutex);
    gFormatSettings.reset();
}
