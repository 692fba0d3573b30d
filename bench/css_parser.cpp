// links: vesk_html Qt6::Gui
// Parses a generated 5 MB style sheet and reports the rate in MB/s, by the
// clock and by CPU time (best of three): on a busy machine the clock counts
// the waits for a core, while the CPU time counts the work alone. Fails when
// the parse did not produce the sheet's rules.
#include "html/foundation/input_buffer.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"

#include "bench_measures.h"
#include "bench_targets.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <ctime>

namespace {

class TBenchStyleList : public TStyleList
{
public:
    void SetLinksActive(bool) override {}
};

QString MakeSheet(int Bytes, int* aRules = nullptr)
{
    QString S;
    S.reserve(Bytes + 1024);
    int N = 0;
    while (S.size() < Bytes) {
        S += QStringLiteral("/* rule %1 */\n.c%1, div#m%2 p.note:hover > span { margin: 1px 2px 3px 4px; "
                            "border: 1px solid #%3; color: rgb(%4, 20, 30) !important; "
                            "font: bold 12px/1.5 Arial, sans-serif; background: url(img/p%1.png) no-repeat center top; }\n"
                            "@media print { .p%1 { padding: 1em } }\n")
                 .arg(N).arg(N % 97).arg(N % 0xFFF, 3, 16, QLatin1Char('0')).arg(N % 256);
        ++N;
    }
    if (aRules)
        *aRules = N;
    return S;
}

int ParseSheet(const QString& Sheet)
{
    TBenchStyleList Styles;
    TBuffer Doc(Sheet, QStringLiteral("bench.css"), 1200);
    THtmlStyleTagParser P(false);
    QChar C;
    P.DoStyle(&Styles, C, &Doc, QStringLiteral("C:\\help"), QString(), true);
    return Styles.Count();
}

void BM_ParseStyleSheet(benchmark::State& State)
{
    const QString Sheet = MakeSheet(5 * 1024 * 1024);
    for (auto _ : State)
        benchmark::DoNotOptimize(ParseSheet(Sheet));
    const double Mb = Sheet.size() / (1024.0 * 1024.0);
    State.counters["MB/s"] = benchmark::Counter(Mb * double(State.iterations()), benchmark::Counter::kIsRate);
    State.SetBytesProcessed(int64_t(State.iterations()) * Sheet.size());
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds by the clock and of CPU time, each the best of three.
struct TTimes
{
    double Wall = -1;
    double Cpu = -1;
};

// The rate once more outside the benchmark loop, with a check that the
// rules were really made.
int ReportRate()
{
    int Rules = 0;
    const QString Sheet = MakeSheet(5 * 1024 * 1024, &Rules);
    const double Mb = Sheet.toUtf8().size() / (1024.0 * 1024.0);
    TTimes Best;
    int Made = 0;
    for (int I = 0; I < 3; ++I) {
        QElapsedTimer T;
        T.start();
        const double C = ThreadCpuSeconds();
        Made = ParseSheet(Sheet);
        const double S = T.nsecsElapsed() / 1e9;
        const double Cpu = ThreadCpuSeconds() - C;
        Best.Wall = Best.Wall < 0 || S < Best.Wall ? S : Best.Wall;
        Best.Cpu = Best.Cpu < 0 || Cpu < Best.Cpu ? Cpu : Best.Cpu;
    }
    std::printf("style sheet of %.1f MB, best of 3:                  by the clock   by CPU time\n", Mb);
    std::printf("  parser (rules, declarations, shorthands expanded) %8.1f MB/s %8.1f MB/s\n", Mb / Best.Wall,
                Mb / Best.Cpu);
    TBenchTargets Targets;
    // Each generated rule makes at least one entry of the screen's sheet.
    Targets.AtLeast("style entries per rule", Rules > 0 ? double(Made) / Rules : 0, 1);
    return Targets.Finish();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ReportRate();
}
