// links: vesk_framework Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Starts the built program with a shared library of 2,000 icons (complete icon
// libraries, every icon a drawn text of its name) and a 50-page project, and
// compares the time from process start to the main window with loading the
// same files (the document benchmark's measure: reading them into items) in
// the same run. The program prints a line once its main window shows and
// then ends itself (VESK_EXIT_WHEN_SHOWN); the time to its orderly end is
// printed beside. The load and the start take turns; best of five each;
// target: start to main window at most 2x the load.
#include "design/resource_graphic_base.h"
#include "design/resource_dataset.h"
#include "design/resource_graphic_editable.h"
#include "design/resource_page.h"
#include "design/symbol_library.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/byte_buffer.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <simdjson.h>

#include "bench_targets.h"

namespace
{
constexpr int kIcons = 2000;
// Best of five: the figures hold on a busy machine.
constexpr int kRuns = 5;

double Seconds(const std::function<void()>& aWork)
{
    const auto t0 = std::chrono::steady_clock::now();
    aWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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

void Save(const TItem& aItem, const QString& aPath, bool aCompressed)
{
    QFile f(aPath);
    f.open(QIODevice::ReadWrite | QIODevice::Truncate);
    QString error;
    if (!TDocumentWriter::SaveToStream(aItem, &f, QString(), aCompressed, error))
        std::printf("save failed: %s\n", qPrintable(error));
}

// Seconds to read the file into a new item; freeing it is not timed.
template<class T> double Load(const QString& aPath)
{
    auto item = std::make_unique<T>();
    QFile f(aPath);
    f.open(QIODevice::ReadOnly);
    return Seconds([&] { TDocumentReader().LoadFromStream(*item, &f); });
}

void InflateAndParse(const QString& aPath, bool aCompressed)
{
    QFile f(aPath);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    TByteBuffer text;
    if (aCompressed) {
        InflateZlib(data.constData(), size_t(data.size()), text, simdjson::SIMDJSON_PADDING);
    } else {
        text.Reserve(size_t(data.size()) + simdjson::SIMDJSON_PADDING);
        text.Append(data.constData(), size_t(data.size()));
    }
    simdjson::dom::parser parser;
    simdjson::dom::element e;
    if (parser.parse(text.Data(), text.Size(), false).get(e) != simdjson::SUCCESS)
        std::puts("parse failed");
}
} // namespace

int main(int argc, char** argv)
{
    // Like the other window benchmarks: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tessaro");
    if (!QFile::exists(program)) {
        std::printf("program not built: %s\n", qPrintable(program));
        return 1;
    }
    RegisterAllItemClasses();
    TUndoManager undo;
    QTemporaryDir dir;
    // "--keep": the files stay for profiling the program by hand.
    if (QCoreApplication::arguments().contains(QStringLiteral("--keep"))) {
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
        Save(*library, libraryPath, true);
        TVeskIoTProject project;
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Seiten"));
        project.Repository()->Nodes()->SubNodes()->AddToEnd(folder);
        for (int i = 0; i < 50; ++i)
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Seite %1").arg(i), 40)));
        Save(project, projectPath, false);
        undo.UnLock();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("VESK_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("VESK_PROMPT_LOG"), dir.filePath(QStringLiteral("prompts.log")));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    int failures = 0;
    double shown = 1e300, ended = 1e300;
    // The load in this process and the program's start take turns, so a busy
    // machine weighs on both alike.
    double load = 1e300, parse = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        undo.Lock();
        load = std::min(load, Load<TGlobalRepository>(libraryPath) + Load<TVeskIoTProject>(projectPath));
        undo.UnLock();
        parse = std::min(parse, Seconds([&] {
                             InflateAndParse(libraryPath, true);
                             InflateAndParse(projectPath, false);
                         }));
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(program, { QStringLiteral("-GlobalRepositoryFile"), libraryPath, projectPath });
        QByteArray out;
        double atShown = -1;
        while (atShown < 0 && process.waitForReadyRead(120000)) {
            out += process.readAllStandardOutput();
            if (out.contains("main window shown\n"))
                atShown = double(clock.nsecsElapsed()) / 1e9;
        }
        const bool finished = process.waitForFinished(120000);
        const double atEnd = double(clock.nsecsElapsed()) / 1e9;
        if (atShown < 0 || !finished || process.exitCode() != 0) {
            ++failures;
            continue;
        }
        shown = std::min(shown, atShown);
        ended = std::min(ended, atEnd);
    }
    if (failures)
        std::printf("%d runs did not show the main window and end with exit code 0\n", failures);
    std::printf("shared library: %d icons; project: 50 pages of 40 graphics\n", icons);
    std::printf("load of both files    %8.1f ms (inflate + parse alone %.1f ms)\n", load * 1e3, parse * 1e3);
    std::printf("start to main window  %8.1f ms\n", shown * 1e3);
    std::printf("start to its end      %8.1f ms (main window shown, then closed)\n", ended * 1e3);
    TBenchTargets targets;
    if (failures == kRuns)
        targets.Failed("start to main window / load", "the main window never showed");
    else
        targets.AtMost("start to main window / load", shown / load, 2.0);
    if (failures > 0 && failures < kRuns)
        targets.Failed("runs", std::to_string(failures) + " did not show the main window and end with exit code 0");
    return targets.Finish();
}
