// links: vesk_design Qt6::Widgets
// The library viewer's search over icon libraries of 130 listed icons at three
// sizes, 1x / 4x / 16x the entries (19, 77 and 308 libraries: 2,470 / 10,010
// / 40,040 entries): a word is typed letter by letter, and each keystroke
// runs the search the library list runs (split the text, let every library
// collect its matching pages through names, hints, categories and keyword
// tables). The sizes take turns keystroke by keystroke, so a busy machine
// weighs on all of them alike; a plain case-insensitive substring scan over
// the same texts of the largest size, prepared in advance, is printed beside.
// Targets: the slowest keystroke at 40,040 entries under 5 ms of CPU time
// (the wall time is printed too; on a busy machine it includes waiting for a
// core), and growth at most linear: the slowest keystroke grows by at most
// 1.3 times the ratio of the entries from one size to the next.
#include "design/symbol_library.h"
#include "model/library_search.h"

#include "bench_targets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr std::array<int, 3> cLibraries{19, 77, 308};
constexpr int cRepeats = 7;
constexpr double cGrowthSlack = 1.3;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

struct TSize
{
    std::vector<std::unique_ptr<TSymbolLibrary>> Libraries;
    int Entries = 0;
    std::vector<QString> PlainTexts; // every text a page is found by, joined
};

void Fill(TSize& aSize, int aLibraries)
{
    for (int i = 0; i < aLibraries; ++i) {
        aSize.Libraries.emplace_back(TSymbolLibrary::CreateManual());
        TSymbolLibrary* library = aSize.Libraries.back().get();
        library->SetEditName(QStringLiteral("Bibliothek %1").arg(i));
        for (int p = 0; p < library->Count(); ++p) {
            TSymbolLibraryPage* page = library->Get(p);
            if (!page->IsLibraryItem())
                continue;
            ++aSize.Entries;
            QString name, hint;
            page->GetNameAndHint(name, hint);
            QStringList texts{page->EditName(), page->GetCategory(), name, hint};
            texts += SymbolTypeKeywordsAsWritten(page->SymbolType());
            texts += SymbolSubTypeOwnKeywords(page->SymbolSubType());
            if (SymbolSubTypeHasMeasurands(page->SymbolSubType()))
                texts += MeasurandKeywords();
            aSize.PlainTexts.push_back(texts.join(QLatin1Char('\n')));
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::array<TSize, cLibraries.size()> sizes;
    for (size_t s = 0; s < sizes.size(); ++s)
        Fill(sizes[s], cLibraries[s]);

    const QString word = QStringLiteral("Temperatursensor");
    const int keys = int(word.size());
    // [size][keystroke][repeat]
    std::vector<std::vector<std::vector<double>>> cpu(sizes.size(), std::vector<std::vector<double>>(size_t(keys)));
    std::vector<std::vector<std::vector<double>>> wall = cpu;
    std::vector<std::vector<int>> listed(sizes.size(), std::vector<int>(size_t(keys), -1));
    std::vector<std::vector<int>> counted = listed;
    bool stable = true; // the same search always lists the same number
    for (int r = 0; r < cRepeats; ++r)
        for (int n = 1; n <= keys; ++n) {
            const QString typed = word.left(n);
            for (size_t s = 0; s < sizes.size(); ++s) {
                TResourceItemCollection found;
                int seen = 0;
                QElapsedTimer timer;
                timer.start();
                const double start = ThreadCpuMs();
                const QStringList words = SplitLibrarySearchWords(typed);
                for (auto& library : sizes[s].Libraries)
                    library->CollectLibraryItems(words, &found, seen);
                cpu[s][size_t(n - 1)].push_back(ThreadCpuMs() - start);
                wall[s][size_t(n - 1)].push_back(double(timer.nsecsElapsed()) / 1e6);
                int& l = listed[s][size_t(n - 1)];
                int& c = counted[s][size_t(n - 1)];
                if ((l >= 0 && l != found.Count()) || (c >= 0 && c != seen))
                    stable = false;
                l = found.Count();
                c = seen;
                found.Clear();
            }
        }

    const TSize& largest = sizes.back();
    std::printf("entries: %d / %d / %d\n", sizes[0].Entries, sizes[1].Entries, largest.Entries);
    std::printf("%-18s %8s %8s %8s %10s %10s %10s %12s %12s\n", "typed", "listed", "", "", "cpu ms", "", "", "wall ms",
                "plain cpu ms");
    std::vector<double> worst(sizes.size(), 0.0);
    // Every size lists the same share of its entries: the libraries are alike.
    bool proportional = true;
    for (int n = 1; n <= keys; ++n) {
        const QString typed = word.left(n);
        std::vector<double> plain;
        int plainHits = 0;
        for (int r = 0; r < cRepeats; ++r) {
            const double start = ThreadCpuMs();
            plainHits = 0;
            for (const QString& text : largest.PlainTexts)
                if (text.contains(typed, Qt::CaseInsensitive))
                    ++plainHits;
            plain.push_back(ThreadCpuMs() - start);
        }
        std::array<double, cLibraries.size()> median{};
        for (size_t s = 0; s < sizes.size(); ++s) {
            median[s] = Median(cpu[s][size_t(n - 1)]);
            worst[s] = std::max(worst[s], median[s]);
            if (int64_t(listed[s][size_t(n - 1)]) * cLibraries[0] != int64_t(listed[0][size_t(n - 1)]) * cLibraries[s])
                proportional = false;
        }
        std::printf("%-18s %8d %8d %8d %10.3f %10.3f %10.3f %12.3f %12.3f\n", qPrintable(typed), listed[0][size_t(n - 1)],
                    listed[1][size_t(n - 1)], listed.back()[size_t(n - 1)], median[0], median[1], median[2],
                    Median(wall.back()[size_t(n - 1)]), Median(plain));
        (void)plainHits;
    }

    TBenchTargets targets;
    bool counts = true;
    for (size_t s = 0; s < sizes.size(); ++s)
        for (int c : counted[s])
            counts = counts && c == sizes[s].Entries;
    // The search did its work: every entry was seen, the first letter lists
    // every entry (each library's name holds a "t") and the whole word the
    // one temperature sensor icon of each library.
    if (!counts)
        targets.Failed("search", "not every entry was counted");
    else if (!stable || !proportional)
        targets.Failed("search", "the same search listed different numbers");
    else if (listed.back().front() != largest.Entries || listed.back().back() != cLibraries.back())
        targets.Failed("search", "the typed word did not list what it finds");
    else {
        targets.Below("slowest keystroke at " + std::to_string(largest.Entries) + " entries", worst.back(), 5.0, " ms");
        for (size_t s = 1; s < sizes.size(); ++s) {
            const double entries = double(sizes[s].Entries) / double(sizes[s - 1].Entries);
            targets.AtMost("growth " + std::to_string(sizes[s - 1].Entries) + " -> " + std::to_string(sizes[s].Entries) +
                               " / entries ratio",
                           (worst[s] / worst[s - 1]) / entries, cGrowthSlack);
        }
    }
    std::printf("slowest keystroke: %.3f / %.3f / %.3f ms CPU time\n", worst[0], worst[1], worst[2]);
    return targets.Finish();
}
