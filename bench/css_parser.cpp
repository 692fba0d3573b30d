// links: vesk_html Qt6::Gui
// Parses a generated 5 MB style sheet and reports the rate in MB/s.
#include "html/foundation/input_buffer.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

class TBenchStyleList : public TStyleList
{
public:
    void SetLinksActive(bool) override {}
};

QString MakeSheet(int Bytes)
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
    return S;
}

void BM_ParseStyleSheet(benchmark::State& State)
{
    const QString Sheet = MakeSheet(5 * 1024 * 1024);
    for (auto _ : State) {
        TBenchStyleList Styles;
        TBuffer Doc(Sheet, QStringLiteral("bench.css"), 1200);
        THtmlStyleTagParser P(false);
        QChar C;
        P.DoStyle(&Styles, C, &Doc, QStringLiteral("C:\\help"), QString(), true);
        benchmark::DoNotOptimize(Styles.Count());
    }
    const double Mb = Sheet.size() / (1024.0 * 1024.0);
    State.counters["MB/s"] = benchmark::Counter(Mb * double(State.iterations()), benchmark::Counter::kIsRate);
    State.SetBytesProcessed(int64_t(State.iterations()) * Sheet.size());
}
BENCHMARK(BM_ParseStyleSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
