// links: vesk_framework Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Opens a project of 5 switch layouts with 10 pages each (on design library
// backgrounds, 32 graphics and 8 icons from icon libraries per page, two key
// functions and an LED per key) beside the synthetic shared library (two
// design and two complete icon libraries), both compressed, and compares the
// time with inflating and parsing the same files alone, the two taking turns.
// Best of five runs; target: at most 1.5x.
#include "../tests/design/library_fixtures.cpp"
#include "design/resource_graphic_base.h"
#include "design/switch_design.h"
#include "design/symbol_link.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "model/byte_buffer.h"
#include "model/document_writer.h"
#include "platform/file_replacement.h"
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

#include "bench_targets.h"

namespace
{
// Builds a synthetic library and a project that refers into it, saves both to a temporary
// directory and times two ways of reading them back: InflateAndParse on the raw files, and the
// real LoadFromFile calls. Both go through Seconds, which runs its work once on a steady clock, so
// a change of the system time cannot distort a result. The library is the global repository before
// the project is built or loaded, and is deleted after it. A last, untimed open counts the pages
// that found their background, and the ratio is judged only if all of them did.
double Seconds(const std::function<void()>& aWork)
{
    const auto t0 = std::chrono::steady_clock::now();
    aWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Looks only at the nodes directly below the library's root and does not descend. A reference that
// is empty or leads to another type fails the cast and is skipped, so the result can be an empty
// list.
template<class T> QList<T*> Published(TGlobalRepository* aLibrary)
{
    QList<T*> found;
    for (TResourceItem* node : aLibrary->Nodes()->SubNodes()->Items())
        if (auto* reference = dynamic_cast<TReferenceNode*>(node))
            if (T* item = dynamic_cast<T*>(reference->Reference()))
                found << item;
    return found;
}

TSwitchDesign* Layout(int aNumber, TGlobalRepository* aLibrary)
{
    // Both lists need at least one library, and each library at least one entry: the sizes and
    // counts are divisors below.
    const QList<TDesignLibrary*> designs = Published<TDesignLibrary>(aLibrary);
    const QList<TSymbolLibrary*> icons = Published<TSymbolLibrary>(aLibrary);
    TSwitchDesign* layout = TSwitchDesign::CreateManual();
    layout->SetEditName(QStringLiteral("Schalter %1").arg(aNumber));
    for (int p = 0; p < 10; ++p) {
        // Page 0 is taken from the new layout, so only pages 1 to 9 are created and appended.
        TSwitchDesignPage* page = p == 0 ? layout->Get(0) : new TSwitchDesignPage();
        if (p > 0)
            layout->AddToEnd(page);
        page->SetEditName(QStringLiteral("Seite %1").arg(p));
        TDesignLibraryPage* background = designs[p % designs.size()]->Get(p % designs[0]->Count());
        page->DoApply(true, background, nullptr);
        for (int i = 0; i < 32; ++i) {
            auto* g = new TResourceGraphicBase();
            g->SetEditName(QStringLiteral("Grafik %1").arg(i));
            // Spreads the graphics without random numbers, so every build gives the same layout.
            // The vertical place wraps from i = 27 on: 27 * 7 = 189 becomes 5.
            g->SetPosAndSize(QRect(i % 176, (i * 7) % 184, 24, 24));
            page->ResourceGraphics()->AddToEnd(g);
        }
        for (int i = 0; i < 8; ++i) {
            TSymbolLibrary* library = icons[i % icons.size()];
            // Each page asks for the next eight indexes, so pages do not simply repeat the same
            // icons: page 1 starts at 8, and its i = 3 gives 11, wrapped at the library's count.
            auto* link = TResourceGraphicSymbolLink::CreateManual(library->Get((p * 8 + i) % library->Count()));
            // Four columns and two rows: i = 5 lands in column 1, row 1, at 22 + 44 = 66 and 46 +
            // 92 = 138.
            link->SetPosAndSize(QRect(22 + (i % 4) * 44, 46 + (i / 4) * 92, 1, 1));
            page->ResourceGraphics()->AddToEnd(link);
        }
        for (TButtonPosition key : {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight}) {
            for (int f = 0; f < 2; ++f) {
                auto* function = TResourceButton::CreateManual();
                function->SetClickTypes(ClickTypeBit(f == 0 ? bctSingleClick : bctLongtimeClick));
                // Key and function index together make the topic different for each of the eight
                // functions on a page; other pages use the same topics again.
                function->DirectMQTTCommandTopic()->SetEditName(QStringLiteral("haus/taste/%1/%2").arg(int(key)).arg(f));
                function->SetDirectMQTTCommandPayload(QStringLiteral("TOGGLE"));
                page->GetResourceButton(key)->AddToEnd(function);
            }
            page->GetResourceLED(key)->SetLEDStaticColor(vkcGreen);
        }
    }
    return layout;
}

void Save(const TItem& aItem, const QString& aPath)
{
    vesk::platform::TFileReplacement file(aPath);
    QString error;
    if (!TDocumentWriter::SaveToFile(aItem, file, QString(), true, error))
        std::printf("save failed: %s\n", qPrintable(error));
}

// The file is read before the clock starts, so disk time is not part of the baseline, while the
// open it is compared with reads its file inside the timed part.
double InflateAndParse(const QString& aPath)
{
    QFile f(aPath);
    f.open(QIODevice::ReadOnly);
    const QByteArray packed = f.readAll();
    return Seconds([&] {
        TByteBuffer text;
        // simdjson may read past the end of the text, so spare bytes are requested behind it. They
        // are what permits the false passed to parse, which tells it not to make a padded copy
        // first.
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
    // Like the other window benchmarks: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks the platform plugin while this object is constructed, so the variable has to be set
    // before it.
    QApplication app(argc, argv);
    RegisterAllItemClasses();
    TUndoManager undo;
    // Removes the directory with both files when main returns.
    QTemporaryDir dir;
    const QString projectPath = dir.filePath(QStringLiteral("bench.veskiotc"));
    const QString libraryPath = dir.filePath(QStringLiteral("TessaroRepository.vesklib"));
    {
        undo.Lock();
        TGlobalRepository* library = MakeSyntheticSharedLibrary();
        SetGlobalRepository(library);
        Save(*library, libraryPath);
        {
            // The inner scope destroys the project before the library its layouts point into is
            // deleted.
            TVeskIoTProject project;
            TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Schalter"));
            project.Repository()->Nodes()->SubNodes()->AddToEnd(folder);
            for (int i = 0; i < 5; ++i)
                folder->SubNodes()->AddToEnd(TReferenceNode::CreateManual(Layout(i, library)));
            Save(project, projectPath);
        }
        delete GetGlobalRepository();
        undo.UnLock();
    }
    // Inflate + parse and the open take turns, so a busy machine weighs on
    // both alike; best of five each, the shared library also on its own.
    double libraryBaseline = 1e300, projectBaseline = 1e300, libraryOpen = 1e300, projectOpen = 1e300, baseline = 1e300,
           open = 1e300;
    for (int run = 0; run < 5; ++run) {
        const double libraryParse = InflateAndParse(libraryPath);
        const double projectParse = InflateAndParse(projectPath);
        // Loaded first, because the project's references lead into this library.
        const double libraryLoad = Seconds([&] { SetGlobalRepository(TGlobalRepository::LoadFromFile(libraryPath)); });
        // The returned pointer is dropped here; the project is reached again through GetProject
        // for the delete, which is not timed.
        const double projectLoad = Seconds([&] { TVeskIoTProject::LoadFromFile(projectPath); });
        delete GetProject();
        delete GetGlobalRepository();
        libraryBaseline = std::min(libraryBaseline, libraryParse);
        projectBaseline = std::min(projectBaseline, projectParse);
        libraryOpen = std::min(libraryOpen, libraryLoad);
        projectOpen = std::min(projectOpen, projectLoad);
        // The smallest sum of a single run, not the sum of the two separate minima. Runs of 10 +
        // 50 and 12 + 40 ms give 52 here, though the separate bests are 10 and 40, so the printed
        // parts can add up to less than the total.
        baseline = std::min(baseline, libraryParse + projectParse);
        open = std::min(open, libraryLoad + projectLoad);
    }
    // The references into the shared library resolve: every page has its background.
    int pagesOpened = 0, pagesOnBackground = 0;
    {
        SetGlobalRepository(TGlobalRepository::LoadFromFile(libraryPath));
        TVeskIoTProject* project = TVeskIoTProject::LoadFromFile(projectPath);
        int pages = 0, onBackground = 0;
        // A std::function, so that the lambda can call itself. The descent is needed because the
        // layouts sit in a folder, one level below the root.
        std::function<void(TResourceItem*)> walk = [&](TResourceItem* aNode) {
            if (auto* reference = dynamic_cast<TReferenceNode*>(aNode))
                if (auto* layout = dynamic_cast<TSwitchDesign*>(reference->Reference()))
                    for (int i = 0; i < layout->Count(); ++i, ++pages)
                        onBackground += layout->Get(i)->UsedDesignLibraryPage() != nullptr;
            if (auto* node = dynamic_cast<TBaseNode*>(aNode))
                for (TResourceItem* child : node->SubNodes()->Items())
                    walk(child);
        };
        for (TResourceItem* node : project->Repository()->Nodes()->SubNodes()->Items())
            walk(node);
        // With 5 layouts of 10 pages each, a complete open prints 50 of 50.
        std::printf("pages on a design background after the open: %d of %d\n", onBackground, pages);
        pagesOpened = pages;
        pagesOnBackground = onBackground;
        delete GetProject();
        delete GetGlobalRepository();
    }
    // The attach (tree entries are left out: no main window) is part of the open.
    std::printf("files: project %.1f kB, library %.1f kB (compressed)\n", double(QFile(projectPath).size()) / 1e3,
                double(QFile(libraryPath).size()) / 1e3);
    std::printf("inflate + parse %8.1f ms (library %.2f ms, project %.2f ms)\n", baseline * 1e3, libraryBaseline * 1e3,
                projectBaseline * 1e3);
    std::printf("open            %8.1f ms (library %.2f ms, project %.2f ms; loaded and attached)\n", open * 1e3, libraryOpen * 1e3,
                projectOpen * 1e3);
    std::printf("ratios: both %.2fx, library %.2fx, project %.2fx\n", open / baseline, libraryOpen / libraryBaseline,
                projectOpen / projectBaseline);
    TBenchTargets targets;
    // Zero pages must count as a failure of its own, since 0 of 0 would otherwise pass as equal.
    if (pagesOpened == 0 || pagesOnBackground != pagesOpened)
        targets.Failed("open / (inflate + parse)", "the project's pages did not open on their backgrounds");
    else
        targets.AtMost("open / (inflate + parse)", open / baseline, 1.5);
    return targets.Finish();
}
