/*
 * Unpacks compiled help files into the private temporary folder, maps help context numbers to
 * pages and shows these in a pane or through the desktop. ExtractIntegratedHelp has to run first:
 * it records the folder names from which GetHelpTopicFileName and LoadHelpTopic build their paths.
 * OpenExternalHelp does not need it and unpacks its own file on each call. Its folder lies below
 * the recorded help folder, so DoneHelpTools removes both together.
 */
#include "framework/help_tools.h"

#include "framework/compiled_help_check.h"
#include "framework/general_helpers.h"
#include "framework/program_entry.h"
#include "html/viewer/html_pane.h"
#include "platform/folders.h"
#include "platform/log_file.h"
#include "platform/program_module.h"
#include "platform/program_paths.h"
#include "platform/vesk_error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <chm_lib.h>

#include <filesystem>
#include <system_error>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands at file scope.
// Calling it registers the resources even when they are linked from a static library.
static void InitHelpResources()
{
    Q_INIT_RESOURCE(help_resources);
}

namespace {

// Context numbers must stay unique, because the lookup takes the first match. 0 has no entry: it
// is what GetHelpContext returns for a control without a topic. Page names carry no ".htm"; the
// functions that build paths append it.
const THelpTopic kTopics[] = {
    { 15, "Overview", "Overview" },
    { 23, "First Steps", "Overview_FirstSteps" },
    { 10, "Project Tree", "Overview_ProjectTree" },
    { 5, "Library Manager", "Overview_LibraryViewer" },
    { 26, "Integrated Help", "Overview_IntegratedHelpViewer" },
    { 4, "Variable Monitoring", "Overview_WatchViewer" },
    { 3, "Updates", "Overview_Updates" },
    { 14, "Vesk Library", "Library" },
    { 24, "Icon Library", "Library_SymbolLibrary" },
    { 21, "Background Design", "Library_DesignLibrary" },
    { 16, "Switch Layout", "SwitchLayout" },
    { 2, "Toolbars", "SwitchLayout_Designer" },
    { 17, "Text", "SwitchLayout_Text" },
    { 20, "Font", "Editor_Font" },
    { 19, "Color", "Editor_Color" },
    { 18, "Animation/Graphic", "SwitchLayout_Animation" },
    { 6, "General", "SwitchLayout_Common" },
    { 7, "Page", "SwitchLayout_Page" },
    { 1, "Icon", "SwitchLayout_Icon" },
    { 9, "Buttons", "SwitchLayout_Buttons" },
    { 25, "LEDs", "SwitchLayout_LEDs" },
    { 27, "Variables", "Variable" },
    { 29, "Functionality of Variables", "Editor_VariableFunctionality" },
    { 28, "System Variable", "Editor_SystemVariable" },
    { 30, "MQTT Variable", "Editor_MQTTVariable" },
    { 31, "Text Formatting", "Editor_MQTTVariable_TextFormat" },
    { 11, "MQTT Broker", "Editor_MQTTBroker" },
    { 33, "Topic Search", "Editor_MQTTBroker_TopicSearch" },
    { 8, "Sounds", "Editor_Sound" },
    { 13, "System Requirements", "SystemRequirements" },
};

constexpr qint64 kBlockSize = 1024 * 1024;
// A damaged or hostile file must not fill the disk.
constexpr qint64 kMaxUnpackedBytes = 256 * kBlockSize;

// Guards the two folder names below, which are set, read and cleared together with it held.
QMutex gFolderMutex;
QString gHelpFolder;
QString gIntegratedHelpFolder;

bool DesktopOpener(const QString& aFileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(aFileName));
}
// Is not null at any time, since SetHelpUrlOpener puts the desktop opener in place of nullptr;
// callers use it unchecked.
bool (*gOpener)(const QString&) = DesktopOpener;

// Removes aFolder with everything in it, without following links, and only
// when it lies inside the private temporary root.
void RemoveHelpFolder(const QString& aFolder)
{
    if (aFolder.isEmpty())
        return;
    const QString root = vesk::platform::PrivateTempRoot();
    if (root.isEmpty())
        return;
    const QString clean = QDir::cleanPath(aFolder);
    // Cleaning resolves ".." before the comparison, so "root/../other" does not match. The added
    // "/" keeps out the root itself and a neighbour such as "root2" that merely begins with the
    // same text.
    if (!clean.startsWith(QDir::cleanPath(root) + QLatin1Char('/')))
        return;
    // Passing an error code keeps a file that cannot be deleted from raising an exception; removal
    // is best effort and a missing folder is no error.
    std::error_code error;
    // remove_all deletes a link itself, never what it points to.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(clean).toStdString()), error);
}

// The relative file name of an archive entry, or empty when it must be skipped.
QString SafeEntryName(const char* aPath)
{
    QString name = QString::fromUtf8(aPath);
    // Ordinary entries of a compiled help file begin with "/", so "/Overview.htm" becomes
    // "Overview.htm". Names in another form belong to the container's internal data.
    if (!name.startsWith(QLatin1Char('/')))
        return {};
    name.remove(0, 1);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
        return {};
    // A second "/" would leave an absolute path; "#" and "$" mark the format's own tables.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('$')))
        return {};
    // A "#" can be no page name (links would take it for a fragment); the
    // compiler's own marker entries carry one.
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) || name.contains(QChar(0))
        || name.contains(QLatin1Char('#')))
        return {};
    // The name is appended to the target folder, so no part may lead out of it: "a/../b" and
    // "a//b" are both skipped.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return name;
}

// chmlib is opened with the first help file to unpack, not linked: the
// program starts without it.
struct TChmCalls
{
    // The types come from the library's header, so the casts in ChmCalls follow its signatures
    // while nothing is linked.
    decltype(&chm_open) Open = nullptr;
    decltype(&chm_enumerate) Enumerate = nullptr;
    decltype(&chm_retrieve_object) RetrieveObject = nullptr;
    decltype(&chm_close) Close = nullptr;
};

// Null when the library or one of its functions is missing.
const TChmCalls* ChmCalls()
{
    // Resolved once, on the first call, and under the language's guard for static locals; a
    // missing library stays missing until the program ends.
    static const TChmCalls calls = [] {
        auto resolve = [](const char* aSymbol) { return ResolveSystemLibraryExport("chm", 1, aSymbol); };
        TChmCalls c;
        c.Open = reinterpret_cast<decltype(&chm_open)>(resolve("chm_open"));
        c.Enumerate = reinterpret_cast<decltype(&chm_enumerate)>(resolve("chm_enumerate"));
        c.RetrieveObject = reinterpret_cast<decltype(&chm_retrieve_object)>(resolve("chm_retrieve_object"));
        c.Close = reinterpret_cast<decltype(&chm_close)>(resolve("chm_close"));
        return c;
    }();
    return calls.Open && calls.Enumerate && calls.RetrieveObject && calls.Close ? &calls : nullptr;
}

// Carries the state of one unpacking run through the C callback. Written adds up over all entries,
// not per file. ExtractCompiledHelp fills the first three fields by position, so their order
// matters.
struct TExtractContext
{
    QString Folder;
    QStringList* Pages;
    const TChmCalls* Chm = nullptr;
    qint64 Written = 0;
    bool Failed = false;
};

// Called by chmlib once for each entry. A skipped or unreadable entry returns continue and costs
// only itself; only the size limit stops the whole run, and then Failed tells the caller why.
int ExtractEntry(chmFile* aFile, chmUnitInfo* aInfo, void* aContext)
{
    auto* context = static_cast<TExtractContext*>(aContext);
    // The enumeration also reports folders; those are passed over here and made on demand for the
    // files inside them.
    if (!(aInfo->flags & CHM_ENUMERATE_FILES))
        return CHM_ENUMERATOR_CONTINUE;
    const QString name = SafeEntryName(aInfo->path);
    if (name.isEmpty())
        return CHM_ENUMERATOR_CONTINUE;
    const QString target = context->Folder + QLatin1Char('/') + name;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return CHM_ENUMERATOR_CONTINUE;
    QFile out(target);
    // Written in whole blocks: a write buffer would only copy them once more.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return CHM_ENUMERATOR_CONTINUE;
    // The stored length is unsigned. One too large for qint64 turns negative here: the block is
    // then empty, the loop does not run, and the comparison after it removes the file. A length of
    // 0 leaves an empty file that counts as a page.
    const qint64 length = qint64(aInfo->length);
    // Most pages are a few KiB: a block sized for the largest entry would be paid for by each.
    QByteArray block(int(qBound<qint64>(0, length, kBlockSize)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // Tested before each block, so the total can pass 256 MiB by less than one block. The
        // entry being written is removed, while those finished earlier stay.
        if (context->Written >= kMaxUnpackedBytes) {
            context->Failed = true;
            out.close();
            out.remove();
            return CHM_ENUMERATOR_FAILURE;
        }
        // The last read asks only for the rest: an entry of 2.5 MiB is read as 1, 1 and 0.5 MiB.
        const qint64 want = qMin(kBlockSize, length - done);
        const LONGINT64 got = context->Chm->RetrieveObject(aFile, aInfo, reinterpret_cast<unsigned char*>(block.data()),
                                                  LONGUINT64(done), want);
        // No more data before the stated length ends the loop with done short of it, which marks
        // the entry as truncated below.
        if (got <= 0)
            break;
        out.write(block.constData(), got);
        done += got;
        context->Written += got;
    }
    out.close();
    if (done != length) {
        // A truncated entry is no page.
        out.remove();
        return CHM_ENUMERATOR_CONTINUE;
    }
    if (context->Pages)
        context->Pages->append(name);
    return CHM_ENUMERATOR_CONTINUE;
}

QString ExternalFileName(const char* aExtension)
{
    return vesk::platform::GetProgramFolder() + QStringLiteral("/help/Tessaro_") + GetLanguageCode(false)
        + QLatin1Char('.') + QLatin1String(aExtension);
}

} // namespace

const THelpTopic* HelpTopics()
{
    return kTopics;
}

int HelpTopicCount()
{
    return int(std::size(kTopics));
}

// The pointer leads into the static table: it stays valid for the whole run and must not be freed.
// An unknown number, 0 included, gives nullptr.
const THelpTopic* FindHelpTopic(int aHelpContext)
{
    for (const THelpTopic& topic : kTopics)
        if (topic.HelpContext == aHelpContext)
            return &topic;
    return nullptr;
}

QString HelpFolder()
{
    // The copy is made under the lock, so the caller keeps its text even if DoneHelpTools clears
    // the name right after.
    QMutexLocker lock(&gFolderMutex);
    return gHelpFolder;
}

QString IntegratedHelpFolder()
{
    QMutexLocker lock(&gFolderMutex);
    return gIntegratedHelpFolder;
}

// True means that the archive was opened and stayed under the size limit; single entries may still
// have been skipped, and aPages names those written. The target folder is not emptied first, and
// after a failure it may hold part of the pages. aError is set only on failure.
bool ExtractCompiledHelp(const QString& aHelpFile, const QString& aFolder, QStringList* aPages, QString* aError)
{
    auto fail = [&](const QString& aReason) {
        if (aError)
            *aError = QStringLiteral("Help file %1 %2").arg(aHelpFile, aReason);
        return false;
    };
    // The help library must never see a file it would divide by zero on or read forever.
    if (const QString reason = CheckCompiledHelpFile(aHelpFile); !reason.isEmpty())
        return fail(reason);
    const TChmCalls* chm = ChmCalls();
    if (!chm)
        return fail(QStringLiteral("cannot be read: the compiled help library libchm.so.1 is missing"));
    chmFile* file = chm->Open(QFile::encodeName(aHelpFile).constData());
    if (!file)
        return fail(QStringLiteral("cannot be opened as a compiled help file"));
    TExtractContext context { QDir::cleanPath(aFolder), aPages, chm };
    chm->Enumerate(file, CHM_ENUMERATE_ALL, ExtractEntry, &context);
    chm->Close(file);
    if (context.Failed)
        return fail(QStringLiteral("unpacks to more than %1 MiB").arg(kMaxUnpackedBytes / kBlockSize));
    return true;
}

void ExtractIntegratedHelp()
{
    InitHelpResources();
    // Only the path is wanted here; the folder is emptied first and created afterwards.
    const QString helpFolder = GetTempFolder(QStringLiteral("Help"), false);
    if (helpFolder.isEmpty())
        return;
    const QString internal = helpFolder + QStringLiteral("/Internal");
    {
        // The lock covers just the two names, so readers do not wait for the unpacking. They may
        // therefore see the folder before its pages are there, and LoadHelpTopic tests for the
        // file.
        QMutexLocker lock(&gFolderMutex);
        gHelpFolder = helpFolder;
        gIntegratedHelpFolder = internal;
    }
    // Pages of another language or version must not survive.
    RemoveHelpFolder(helpFolder);
    GetTempFolder(QStringLiteral("Help/Internal"), true);

    const QString resource = QStringLiteral(":/help/INTERNAL_CHMHELP_") + GetLanguageCode(true);
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        throw EVeskError(QStringLiteral("ExtractIntegratedHelp: Resource %1 not found!").arg(resource.mid(7)));
    // chmlib opens files by name and cannot read a Qt resource, so the archive is first copied to
    // disk.
    const QString helpFile = internal + QStringLiteral("/Tessaro.chm");
    {
        // The block closes the copy and so flushes it before it is opened for unpacking.
        QFile target(helpFile);
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        while (!source.atEnd()) {
            const QByteArray block = source.read(kBlockSize);
            if (block.isEmpty() || target.write(block) != block.size())
                break;
        }
    }
    if (QFileInfo::exists(helpFile)) {
        QString error;
        if (!ExtractCompiledHelp(helpFile, internal, nullptr, &error))
            WriteLog(QStringLiteral("ExtractIntegratedHelp: ") + error);
        // The copy is needed only for unpacking and goes whether that succeeded or not; the
        // failure is just logged.
        QFile::remove(helpFile);
    }
}

// The lock is held during the removal, so RemoveHelpFolder must not take it itself: the mutex is
// not recursive. With the names cleared, later topic lookups find no page and a second call does
// nothing.
void DoneHelpTools()
{
    QMutexLocker lock(&gFolderMutex);
    RemoveHelpFolder(gHelpFolder);
    gHelpFolder.clear();
    gIntegratedHelpFolder.clear();
}

// Context 20 gives "Editor_Font.htm" in the integrated folder. The file itself is not tested; the
// result is empty for an unknown number or before the folder is recorded.
QString GetHelpTopicFileName(int aHelpContext)
{
    const THelpTopic* topic = FindHelpTopic(aHelpContext);
    const QString folder = IntegratedHelpFolder();
    if (!topic || folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QLatin1String(topic->PageName) + QStringLiteral(".htm");
}

// With nullptr as viewer it only tells whether the page exists.
bool LoadHelpTopic(int aHelpContext, THtmlPane* aViewer)
{
    const QString fileName = GetHelpTopicFileName(aHelpContext);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    if (aViewer) {
        // A page that cannot be read leaves the pane on what it showed; the
        // caller treats it like a missing page.
        try {
            aViewer->LoadFromFile(fileName);
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("LoadHelpTopic: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }
    return true;
}

THtmlPane* CreateHelpPane(QWidget* aParent, const THelpPaneSettings& aSettings)
{
    // The pane becomes a child of aParent, which deletes it; without a parent the caller owns it.
    auto* pane = new THtmlPane(aParent);
    pane->setObjectName(QStringLiteral("HTMLPaneHelp"));
    pane->SetBorderStyle(aSettings.BorderStyle);
    pane->SetHistoryMaxCount(0);
    // A margin of 0 is a setting too and is applied; only an unset one leaves the pane's own. The
    // minimum width differs: there 0 means not set.
    if (aSettings.Margin) {
        pane->SetMarginWidth(*aSettings.Margin);
        pane->SetMarginHeight(*aSettings.Margin);
    }
    if (aSettings.MinimumWidth > 0)
        pane->setMinimumWidth(aSettings.MinimumWidth);
    pane->SetNoSelect(false);
    pane->SetDefBackground(ThtColor(aSettings.Background));
    // An own colour paints the pane whatever its parent's palette says.
    if (aSettings.ParentColor)
        pane->SetParentColor(true);
    else
        pane->SetColor(ThtColor(aSettings.Background));
    if (aSettings.FontColor)
        pane->SetDefFontColor(ThtColor(*aSettings.FontColor));
    pane->SetLayoutWhenSized(aSettings.LayoutWhenShown);
    return pane;
}

QWidget* HelpPaneWidget(THtmlPane* aPane)
{
    return aPane;
}

const QWidget* HelpPaneWidget(const THtmlPane* aPane)
{
    return aPane;
}

QString HelpPaneFile(const THtmlPane* aPane)
{
    return aPane ? aPane->CurrentFile() : QString();
}

// False lets the caller react to anything that kept the page from opening: no file for the
// language, no private folder, a failed unpacking, a missing page or a refusing opener.
bool OpenExternalHelp(int aHelpContext)
{
    const QString helpFile = ExternalFileName("chm");
    if (!QFileInfo(helpFile).isFile())
        return false;
    const QString external = GetTempFolder(QStringLiteral("Help/External"), false);
    if (external.isEmpty())
        return false;
    // Each call unpacks afresh, so no page of an earlier help file is left among the new ones.
    RemoveHelpFolder(external);
    if (GetTempFolder(QStringLiteral("Help/External"), true).isEmpty())
        return false;
    QString error;
    if (!ExtractCompiledHelp(helpFile, external, nullptr, &error)) {
        WriteLog(QStringLiteral("OpenExternalHelp: ") + error);
        return false;
    }
    const THelpTopic* topic = FindHelpTopic(aHelpContext);
    // An unknown context opens the overview page instead of failing.
    const QString page = external + QLatin1Char('/')
        + (topic ? QLatin1String(topic->PageName) : QLatin1String("Overview")) + QStringLiteral(".htm");
    if (!QFileInfo(page).isFile())
        return false;
    return gOpener(page);
}

bool OpenManual()
{
    const QString manual = ExternalFileName("pdf");
    if (!QFileInfo(manual).isFile())
        return false;
    return gOpener(manual);
}

// nullptr brings the desktop opener back.
void SetHelpUrlOpener(bool (*aOpener)(const QString& aFileName))
{
    gOpener = aOpener ? aOpener : DesktopOpener;
}

int GetHelpContext(const QObject* aControl)
{
    // The number lives in a dynamic property; where it was not set, the invalid value converts to
    // 0, the same answer as for nullptr.
    return aControl ? aControl->property("HelpContext").toInt() : 0;
}

void SetHelpContext(QObject* aControl, int aHelpContext)
{
    if (aControl)
        aControl->setProperty("HelpContext", aHelpContext);
}
