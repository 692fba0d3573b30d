// links: vesk_framework Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Opens a project of 50 pages with 40 graphics each beside a shared library
// of 2,000 icon-sized entries (pages with one graphic, until icon libraries
// exist), both compressed, and compares the time with inflating and parsing
// the same files alone. Best of three runs; target: at most 2x.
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

// aAfter runs untimed after each run.
double Best(const std::function<void()>& aWork, const std::function<void()>& aAfter = {})
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, Seconds(aWork));
        if (aAfter)
            aAfter();
    }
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

void Save(const TItem& aItem, const QString& aPath)
{
    QFile f(aPath);
    f.open(QIODevice::ReadWrite | QIODevice::Truncate);
    QString error;
    if (!TDocumentWriter::SaveToStream(aItem, &f, QString(), true, error))
        std::printf("save failed: %s\n", qPrintable(error));
}

double InflateAndParse(const QString& aPath)
{
    QFile f(aPath);
    f.open(QIODevice::ReadOnly);
    const QByteArray packed = f.readAll();
    return Seconds([&] {
        TByteBuffer text;
        InflateZlib(packed.constData(), size_t(packed.size()), text, simdjson::SIMDJSON_PADDING);
        simdjson::dom::parser parser;
        simdjson::dom::element e;
        if (parser.parse(text.Data(), text.Size(), false).get(e) != simdjson::SUCCESS)
            std::puts("parse failed");
    });
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterAllItemClasses();
    TUndoManager undo;
    QTemporaryDir dir;
    const QString projectPath = dir.filePath(QStringLiteral("bench.veskiotc"));
    const QString libraryPath = dir.filePath(QStringLiteral("TessaroRepository.vesklib"));
    {
        undo.Lock();
        std::unique_ptr<TGlobalRepository> library(TGlobalRepository::CreateManual());
        for (int i = 0; i < 2000; ++i)
            library->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Icon %1").arg(i), 1)));
        Save(*library, libraryPath);
        TVeskIoTProject project;
        TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Seiten"));
        project.Repository()->Nodes()->SubNodes()->AddToEnd(folder);
        for (int i = 0; i < 50; ++i)
            folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Page(QStringLiteral("Seite %1").arg(i), 40)));
        Save(project, projectPath);
        undo.UnLock();
    }
    const double baseline = Best([&] {
        InflateAndParse(libraryPath);
        InflateAndParse(projectPath);
    });
    const double open = Best(
        [&] {
            SetGlobalRepository(TGlobalRepository::LoadFromFile(libraryPath));
            TVeskIoTProject::LoadFromFile(projectPath);
        },
        [] {
            delete GetProject();
            delete GetGlobalRepository();
        });
    // The attach (tree entries are left out: no main window) is part of the open.
    std::printf("files: project %.1f kB, library %.1f kB (compressed)\n", double(QFile(projectPath).size()) / 1e3,
                double(QFile(libraryPath).size()) / 1e3);
    std::printf("inflate + parse %8.1f ms\n", baseline * 1e3);
    std::printf("open            %8.1f ms (library and project, loaded and attached)\n", open * 1e3);
    std::printf("open / (inflate + parse) = %.2f (target at most 2)\n", open / baseline);
    return 0;
}
