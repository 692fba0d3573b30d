// links: vesk_design Qt6::Widgets
// The library viewer's search over 10,010 library entries (77 icon libraries
// of 130 listed icons): a word is typed letter by letter, and each keystroke
// runs the search the library list runs (split the text, let every library
// collect its matching pages through names, hints, categories and keyword
// tables). Prints the time of each keystroke beside a plain case-insensitive
// substring scan over the same texts, prepared in advance, in the same run.
// Target: every keystroke's search under 5 ms of CPU time (the wall time is
// printed too; on a busy machine it includes waiting for a core).
#include "design/symbol_library.h"
#include "model/library_search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <memory>
#include <vector>

namespace
{
constexpr int cLibraries = 77;
constexpr int cRepeats = 7;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The median of cRepeats runs of aRun in milliseconds of this thread's CPU
// time (a shared machine's preemption does not count), and of wall time.
template<class F> std::pair<double, double> MedianMs(F&& aRun)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < cRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = ThreadCpuMs();
        aRun();
        cpu.push_back(ThreadCpuMs() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<TSymbolLibrary>> libraries;
    std::vector<QString> plainTexts; // every text a page is found by, joined
    for (int i = 0; i < cLibraries; ++i) {
        libraries.emplace_back(TSymbolLibrary::CreateManual());
        TSymbolLibrary* library = libraries.back().get();
        library->SetEditName(QStringLiteral("Bibliothek %1").arg(i));
        for (int p = 0; p < library->Count(); ++p) {
            TSymbolLibraryPage* page = library->Get(p);
            if (!page->IsLibraryItem())
                continue;
            QString name, hint;
            page->GetNameAndHint(name, hint);
            QStringList texts{page->EditName(), page->GetCategory(), name, hint};
            texts += SymbolTypeKeywordsAsWritten(page->SymbolType());
            texts += SymbolSubTypeOwnKeywords(page->SymbolSubType());
            if (SymbolSubTypeHasMeasurands(page->SymbolSubType()))
                texts += MeasurandKeywords();
            plainTexts.push_back(texts.join(QLatin1Char('\n')));
        }
    }
    std::printf("library entries: %zu\n", plainTexts.size());

    const QString word = QStringLiteral("Temperatursensor");
    double worst = 0;
    std::printf("%-18s %8s %14s %14s %18s\n", "typed", "listed", "search cpu ms", "search wall ms", "plain scan cpu ms");
    for (int n = 1; n <= word.size(); ++n) {
        const QString typed = word.left(n);
        int listed = 0, counted = 0;
        const auto [search, searchWall] = MedianMs([&] {
            TResourceItemCollection found;
            counted = 0;
            const QStringList words = SplitLibrarySearchWords(typed);
            for (auto& library : libraries)
                library->CollectLibraryItems(words, &found, counted);
            listed = found.Count();
            found.Clear();
        });
        int plainHits = 0;
        const auto [plain, plainWall] = MedianMs([&] {
            plainHits = 0;
            for (const QString& text : plainTexts)
                if (text.contains(typed, Qt::CaseInsensitive))
                    ++plainHits;
        });
        worst = std::max(worst, search);
        (void)plainWall;
        std::printf("%-18s %8d %14.3f %14.3f %18.3f\n", qPrintable(typed), listed, search, searchWall, plain);
    }
    std::printf("slowest keystroke: %.3f ms CPU time (target < 5 ms): %s\n", worst, worst < 5.0 ? "PASS" : "FAIL");
    return worst < 5.0 ? 0 : 1;
}
