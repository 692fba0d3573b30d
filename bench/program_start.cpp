// links: vesk_framework Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Starts the built program with a shared library of 2,000 icon-sized entries
// (pages with one graphic, until icon libraries fill it) and a 50-page
// project, and compares the time from process start to the main window with
// inflating and parsing the same files in the same run. The program ends
// itself once its main window shows (VESK_EXIT_WHEN_SHOWN), so the measure
// also holds its orderly end: an upper bound. Best of three; target: at most 2x.
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/byte_buffer.h"
#include "model/document_writer.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <simdjson.h>

namespace
{
double Seconds(const std::function<void()>& aWork)
{
    const auto t0 = std::chrono::steady_clock::now();
    aWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Best(const std::function<void()>& aWork)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, Seconds(aWork));
    return best;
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

void Save(const TItem& aItem, const QString& aPath, bool aCompressed)
{
    QFile f(aPath);
    f.open(QIODevice::ReadWrite | QIODevice::Truncate);
    QString error;
    if (!TDocumentWriter::SaveToStream(aItem, &f, QString(), aCompressed, error))
        std::printf("save failed: %s\n", qPrintable(error));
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
    QApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tessaro");
    if (!QFile::exists(program)) {
        std::printf("program not built: %s\n", qPrintable(program));
        return 1;
    }
    RegisterAllItemClasses();
    TUndoManager undo;
    QTemporaryDir dir;
    // The start-up opens plain project files named on the command line.
    const QString projectPath = dir.filePath(QStringLiteral("bench.veskiot"));
    const QString libraryPath = dir.filePath(QStringLiteral("TessaroRepository.vesklib"));
    {
        undo.Lock();
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        for (int i = 0; i < 2000; ++i)
            library->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Icon %1").arg(i), 1)));
        Save(*library, libraryPath, true);
        TVeskIoTProject project;
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Seiten"));
        project.Repository()->Nodes()->SubNodes()->AddToEnd(folder);
        for (int i = 0; i < 50; ++i)
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Seite %1").arg(i), 40)));
        Save(project, projectPath, false);
        undo.UnLock();
    }
    const double baseline = Best([&] {
        InflateAndParse(libraryPath, true);
        InflateAndParse(projectPath, false);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("VESK_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("VESK_PROMPT_LOG"), dir.filePath(QStringLiteral("prompts.log")));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    int failures = 0;
    const double start = Best([&] {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, { QStringLiteral("-GlobalRepositoryFile"), libraryPath, projectPath });
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            ++failures;
    });
    if (failures)
        std::printf("%d runs did not end with exit code 0\n", failures);
    std::printf("inflate + parse       %8.1f ms\n", baseline * 1e3);
    std::printf("start to main window  %8.1f ms (process start to its end once the main window shows)\n", start * 1e3);
    std::printf("start / (inflate + parse) = %.2f (target at most 2)\n", start / baseline);
    return failures ? 1 : 0;
}
