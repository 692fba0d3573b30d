// links: vesk_app Qt6::Core Qt6::Widgets
// The program's start, and what it leaves behind for the rest of the run.
//  1. Start to main window: the built program with a shared library of 2,000
//     icons (complete icon libraries, every icon a drawn text of its name) and
//     a 50-page project, from process start to the first expose of its main
//     window, beside a bare Qt Widgets program (bench_bare_window: an
//     application object, a main window, shown, to its first expose) started
//     alternately in the same run. Best of five each; target: at most 5x the
//     bare window.
//  2. After the start: 2,000 allocations of 1 MiB (each written to and freed)
//     and 2,000 paints of a help pane showing a page of the integrated help,
//     timed (processor time of the main thread, page faults included, so
//     that the figures hold on a busy machine) in a process of this benchmark
//     that ran the program's start-up with the same files first (main window
//     shown, splash closed) and in one that never did, taking turns. Best of
//     five each; target: at most 1.1x the process without the start-up, for
//     each of the two.
// Every program run here asks for its version check and statistics at a
// loopback port that refuses at once. Exits non-zero when a target is missed
// or the work did not happen.
#include "app/program_start.h"
#include "app/program_style.h"
#include "app/splash.h"
#include "design/resource_graphic_base.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "design/symbol_library.h"
#include "framework/help_tools.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "net/ssl_root_store.h"
#include "platform/command_line.h"
#include "platform/file_replacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include "../tests/common/loopback_services.h"
#include "bench_targets.h"

namespace
{
constexpr int kIcons = 2000;
// Best of five: the figures hold on a busy machine.
constexpr int kRuns = 5;
constexpr int kAllocations = 2000;
constexpr std::size_t kAllocationBytes = std::size_t(1) << 20;
constexpr int kPaints = 2000;
const QString kShownLine = QStringLiteral("main window shown\n");
// "Erste Schritte": a page of text, headings and pictures.
constexpr int kHelpTopic = 23;

TResourcePage* Page(const QString& aName, int aGraphics)
{
    auto* page = new TResourcePage();
    page->SetEditName(aName);
    for (int i = 0; i < aGraphics; ++i) {
        auto* g = new TResourceGraphicBase();
        g->SetEditName(QStringLiteral("Grafik %1").arg(i));
        g->SetPosAndSize(QRect(i % 176, (i * 7) % 184, 24, 24));
        page->ResourceGraphics()->AddToEnd(g);
    }
    return page;
}

// Complete icon libraries until kIcons icons: each icon shows its name.
int AddIconLibraries(TGlobalRepository& aLibrary)
{
    int icons = 0;
    for (int n = 1; icons < kIcons; ++n) {
        TSymbolLibrary* library = TSymbolLibrary::CreateManual();
        library->SetEditName(QStringLiteral("Icons %1").arg(n));
        for (int i = 0; i < library->Count() && icons < kIcons; ++i) {
            TSymbolLibraryPage* page = library->Get(i);
            if (page->SymbolType() == stTitle)
                continue;
            QString name, hint;
            page->GetNameAndHint(name, hint);
            const QRect area = page->GetUsableDrawArea();
            auto* text = TResourceGraphicText::CreateManual(nullptr);
            text->SetPosAndSize(QRect(area.left(), area.top(), std::max(area.width(), 16), 16));
            text->LocalDataset()->SetResourceMode(rmStaticText);
            text->LocalDataset()->SetStaticText(hint);
            page->ResourceGraphics()->AddToEnd(text);
            ++icons;
        }
        aLibrary.Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(library));
    }
    return icons;
}

bool Save(const TItem& aItem, const QString& aPath, bool aCompressed)
{
    vesk::platform::TFileReplacement file(aPath);
    QString error;
    if (TDocumentWriter::SaveToFile(aItem, file, QString(), aCompressed, error))
        return true;
    std::printf("save of %s failed: %s\n", qPrintable(aPath), qPrintable(error));
    return false;
}

// Seconds from the start of aProgram to its "main window shown" line; -1 when
// it never came or the program did not end with exit code 0.
double SecondsToShown(const QString& aProgram, const QStringList& aArguments, const QProcessEnvironment& aEnv)
{
    QProcess process;
    process.setProcessEnvironment(aEnv);
    QElapsedTimer clock;
    clock.start();
    process.start(aProgram, aArguments);
    QByteArray out;
    double shown = -1;
    while (shown < 0 && process.waitForReadyRead(120000)) {
        out += process.readAllStandardOutput();
        if (out.contains(kShownLine.toUtf8()))
            shown = double(clock.nsecsElapsed()) / 1e9;
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? shown : -1;
}

// --- the work after the start (runs in a child process) ------------------------------------

struct TWorkFigures
{
    double Allocations = -1; // seconds
    double Paints = -1;
    bool Done = false; // every allocation written and read back, every paint seen
};

// The processor time of this thread (its page faults included): what the work
// costs, however busy the machine is with other processes.
double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keeps the compiler from dropping memory that is written and never read.
inline void Escape(void* aPointer)
{
    asm volatile("" : : "g"(aPointer) : "memory");
}

double TimeAllocations(bool& aDone)
{
    std::size_t seen = 0;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kAllocations; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(kAllocationBytes));
        if (!block) {
            aDone = false;
            return -1;
        }
        std::memset(block, i & 0xFF, kAllocationBytes);
        Escape(block);
        seen += block[kAllocationBytes - 1] == (i & 0xFF) ? 1 : 0;
        std::free(block);
    }
    const double t1 = ThreadSeconds();
    aDone = seen == std::size_t(kAllocations);
    return t1 - t0;
}

// Counts the paints each widget of the pane receives.
class TPaintCounter : public QObject
{
public:
    std::map<QObject*, int> Paints;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        if (aEvent->type() == QEvent::Paint)
            ++Paints[aWatched];
        return false;
    }
};

// A help pane as the main window has one, with the integrated help's page.
double TimePaints(bool& aDone)
{
    aDone = false;
    QWidget host;
    host.resize(300, 860);
    THelpPaneSettings settings;
    settings.Background = 2235673;
    THtmlPane* pane = CreateHelpPane(&host, settings);
    QWidget* paneWidget = HelpPaneWidget(pane);
    paneWidget->setGeometry(host.rect());
    host.show();
    if (!LoadHelpTopic(kHelpTopic, pane))
        return -1;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    TPaintCounter counter;
    const QList<QWidget*> widgets = paneWidget->findChildren<QWidget*>() << paneWidget;
    for (QWidget* widget : widgets)
        widget->installEventFilter(&counter);
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kPaints; ++i)
        paneWidget->repaint();
    const double t1 = ThreadSeconds();
    for (QWidget* widget : widgets)
        widget->removeEventFilter(&counter);
    int most = 0;
    for (const auto& [widget, paints] : counter.Paints)
        most = std::max(most, paints);
    // The page shows: its text differs from the background somewhere.
    const QImage shot = paneWidget->grab().toImage();
    const QRgb background = shot.pixel(shot.width() / 2, shot.height() - 4);
    bool drawn = false;
    for (int y = 0; y < shot.height() && !drawn; y += 2)
        for (int x = 0; x < shot.width() && !drawn; ++x)
            drawn = shot.pixel(x, y) != background;
    aDone = most >= kPaints && drawn;
    return t1 - t0;
}

TWorkFigures DoWork()
{
    TWorkFigures figures;
    bool allocated = false, painted = false;
    figures.Allocations = TimeAllocations(allocated);
    figures.Paints = TimePaints(painted);
    figures.Done = allocated && painted;
    return figures;
}

void PrintWork(const TWorkFigures& aFigures)
{
    std::printf("work %.6f %.6f %d\n", aFigures.Allocations, aFigures.Paints, aFigures.Done ? 1 : 0);
    std::fflush(stdout);
}

// Child: "--work" without the start-up (the program's style applied and the
// integrated help unpacked, as the start-up does, so that both paint alike); "--work --after-start ARGS..." runs the
// program's start-up in this process with the program's ARGS first, as its
// main() does, and does the work once the main window shows.
int WorkMain(QApplication& aApp, const QStringList& aArguments)
{
    const int afterStart = int(aArguments.indexOf(QStringLiteral("--after-start")));
    if (afterStart < 0) {
        // The pane as the program shows it: its style, fonts and help pages.
        ApplyProgramStyle();
        ExtractIntegratedHelp();
        PrintWork(DoWork());
        DoneHelpTools();
        return 0;
    }
    vesk::platform::SetCommandLineArguments(aArguments.mid(afterStart + 1));
    SslModuleStartup(false);
    TWorkFigures figures;
    const int result = RunProgram(aApp, [&figures]() -> std::unique_ptr<QWidget> {
        std::unique_ptr<QWidget> mainWindow = StartProgram();
        if (!mainWindow || !mainWindow->isVisible())
            return nullptr;
        // The splash fades and closes, and starts its follow-ups.
        QElapsedTimer waited;
        waited.start();
        while (SplashActive() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        figures = DoWork();
        return nullptr; // the main window goes here; the program ends
    });
    SslModuleShutdown();
    PrintWork(figures);
    return result;
}

bool RunWork(const QString& aSelf, const QStringList& aArguments, const QProcessEnvironment& aEnv, TWorkFigures& aFigures)
{
    QProcess process;
    process.setProcessEnvironment(aEnv);
    process.start(aSelf, aArguments);
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4 && parts[0] == "work") {
            aFigures.Allocations = parts[1].toDouble();
            aFigures.Paints = parts[2].toDouble();
            aFigures.Done = parts[3] == "1";
        }
    }
    return aFigures.Done && aFigures.Allocations > 0 && aFigures.Paints > 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Like the other window benchmarks: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--work"))
        return WorkMain(app, arguments);

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString program = binDir + QStringLiteral("/../src/tessaro");
    const QString bare = binDir + QStringLiteral("/bench_bare_window");
    for (const QString& needed : { program, bare })
        if (!QFile::exists(needed)) {
            std::printf("not built: %s\n", qPrintable(needed));
            return 1;
        }
    RegisterAllItemClasses();
    TUndoManager undo;
    QTemporaryDir dir;
    // "--keep": the files stay for profiling the program by hand.
    if (arguments.contains(QStringLiteral("--keep"))) {
        dir.setAutoRemove(false);
        std::printf("files kept in %s\n", qPrintable(dir.path()));
    }
    // The start-up opens plain project files named on the command line.
    const QString projectPath = dir.filePath(QStringLiteral("bench.veskiot"));
    const QString libraryPath = dir.filePath(QStringLiteral("TessaroRepository.vesklib"));
    int icons = 0;
    {
        undo.Lock();
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        icons = AddIconLibraries(*library);
        bool saved = Save(*library, libraryPath, true);
        TVeskIoTProject project;
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Seiten"));
        project.Repository()->Nodes()->SubNodes()->AddToEnd(folder);
        for (int i = 0; i < 50; ++i)
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Seite %1").arg(i), 40)));
        saved = Save(project, projectPath, false) && saved;
        undo.UnLock();
        if (!saved)
            return 1;
    }
    const QStringList programArguments { QStringLiteral("-GlobalRepositoryFile"), libraryPath, projectPath };
    const QString selfName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const auto environment = [&](const QString& aHome, const QString& aProgramBaseName) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_HOME"), dir.filePath(aHome));
        env.insert(QStringLiteral("VESK_PROMPT_LOG"), dir.filePath(aHome + QStringLiteral("/prompts.log")));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!PointServicesAtLoopback(dir.filePath(aHome), aProgramBaseName))
            std::printf("the settings below %s cannot be written\n", qPrintable(aHome));
        return env;
    };
    QProcessEnvironment programEnv = environment(QStringLiteral("program"), QStringLiteral("tessaro"));
    programEnv.insert(QStringLiteral("VESK_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    const QProcessEnvironment bareEnv = environment(QStringLiteral("bare"), QStringLiteral("bench_bare_window"));

    TBenchTargets targets;
    // 1. The start and the bare window take turns, so a busy machine weighs on both alike.
    double shown = 1e300, bareShown = 1e300;
    int failures = 0, bareFailures = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double s = SecondsToShown(program, programArguments, programEnv);
        const double b = SecondsToShown(bare, {}, bareEnv);
        failures += s < 0 ? 1 : 0;
        bareFailures += b < 0 ? 1 : 0;
        if (s >= 0)
            shown = std::min(shown, s);
        if (b >= 0)
            bareShown = std::min(bareShown, b);
    }
    std::printf("shared library: %d icons; project: 50 pages of 40 graphics\n", icons);
    std::printf("start to main window   %8.1f ms\n", shown * 1e3);
    std::printf("bare Qt window         %8.1f ms\n", bareShown * 1e3);
    if (failures > 0 || bareFailures > 0)
        targets.Failed("start to main window / bare window",
                       std::to_string(failures) + " program and " + std::to_string(bareFailures) +
                           " bare runs did not show their window and end with exit code 0");
    else
        targets.AtMost("start to main window / bare window", shown / bareShown, 5.0);

    // 2. The work in a process that ran the start-up and in one that never did, taking turns.
    TWorkFigures plain { 1e300, 1e300, true }, started { 1e300, 1e300, true };
    int workFailures = 0;
    for (int run = 0; run < kRuns; ++run) {
        TWorkFigures p, s;
        const bool plainDone = RunWork(QCoreApplication::applicationFilePath(), { QStringLiteral("--work") },
                                       environment(QStringLiteral("plain%1").arg(run), selfName), p);
        const bool startedDone =
            RunWork(QCoreApplication::applicationFilePath(),
                    QStringList { QStringLiteral("--work"), QStringLiteral("--after-start") } + programArguments,
                    environment(QStringLiteral("started%1").arg(run), selfName), s);
        if (!plainDone || !startedDone) {
            ++workFailures;
            continue;
        }
        plain.Allocations = std::min(plain.Allocations, p.Allocations);
        plain.Paints = std::min(plain.Paints, p.Paints);
        started.Allocations = std::min(started.Allocations, s.Allocations);
        started.Paints = std::min(started.Paints, s.Paints);
    }
    std::printf("processor time of the main thread:\n");
    std::printf("%d x 1 MiB allocate/touch/free: %8.1f ms without the start-up, %8.1f ms after it\n", kAllocations,
                plain.Allocations * 1e3, started.Allocations * 1e3);
    std::printf("%d help-pane paints:             %8.1f ms without the start-up, %8.1f ms after it\n", kPaints,
                plain.Paints * 1e3, started.Paints * 1e3);
    if (workFailures == kRuns) {
        targets.Failed("work after the start-up", "no run did all of its work");
    } else {
        targets.AtMost("allocations after start / without", started.Allocations / plain.Allocations, 1.1);
        targets.AtMost("help-pane paints after start / without", started.Paints / plain.Paints, 1.1);
        if (workFailures > 0)
            targets.Failed("work runs", std::to_string(workFailures) + " did not do all of their work");
    }
    return targets.Finish();
}
