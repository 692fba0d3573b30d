// links: vesk_html Qt6::Gui
// Parses a generated 5 MB style sheet and reports the rate in MB/s; then
// times the same parse against tinycss2 (python3-tinycss2) tokenizing the
// same sheet in the same run, best of three each. Both sides are timed by
// the clock and by their own CPU time: on a busy machine the clock counts
// the waits for a core, which fall on the two sides unequally, while the
// CPU time counts the work alone.
#include "html/foundation/input_buffer.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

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

double ThreadCpuSeconds()
{
    timespec Ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
    return double(Ts.tv_sec) + double(Ts.tv_nsec) / 1e9;
}

// The times tinycss2 takes to tokenize the file, or -1.
TTimes TinyCss2Seconds(const QString& File)
{
    static const char* const cScript = "import sys, time, tinycss2\n"
                                       "text = open(sys.argv[1], encoding='utf-8').read()\n"
                                       "wall = cpu = None\n"
                                       "for i in range(3):\n"
                                       "    t, c = time.perf_counter(), time.thread_time()\n"
                                       "    tinycss2.parse_component_value_list(text, skip_comments=False)\n"
                                       "    d, e = time.perf_counter() - t, time.thread_time() - c\n"
                                       "    wall = d if wall is None or d < wall else wall\n"
                                       "    cpu = e if cpu is None or e < cpu else cpu\n"
                                       "print(wall, cpu)\n";
    // The Debian package serves the system interpreter, which need not be the
    // first python3 on the path.
    QProcess Py;
    const QString Python =
        QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    Py.start(Python, {QStringLiteral("-c"), QString::fromLatin1(cScript), File});
    if (!Py.waitForFinished(600000) || Py.exitCode() != 0)
        return {};
    const QList<QByteArray> Parts = Py.readAllStandardOutput().trimmed().split(' ');
    bool OkWall = false, OkCpu = false;
    TTimes T;
    if (Parts.size() == 2) {
        T.Wall = Parts[0].toDouble(&OkWall);
        T.Cpu = Parts[1].toDouble(&OkCpu);
    }
    return OkWall && OkCpu ? T : TTimes{};
}

void CompareWithTinyCss2()
{
    const QString Sheet = MakeSheet(5 * 1024 * 1024);
    const double Mb = Sheet.toUtf8().size() / (1024.0 * 1024.0);
    TTimes Best;
    for (int I = 0; I < 3; ++I) {
        QElapsedTimer T;
        T.start();
        const double C = ThreadCpuSeconds();
        benchmark::DoNotOptimize(ParseSheet(Sheet));
        const double S = T.nsecsElapsed() / 1e9;
        const double Cpu = ThreadCpuSeconds() - C;
        Best.Wall = Best.Wall < 0 || S < Best.Wall ? S : Best.Wall;
        Best.Cpu = Best.Cpu < 0 || Cpu < Best.Cpu ? Cpu : Best.Cpu;
    }
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("bench.css"));
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly) || F.write(Sheet.toUtf8()) < 0)
        return;
    F.close();
    const TTimes Tiny = TinyCss2Seconds(File);
    std::printf("style sheet of %.1f MB, best of 3:                  by the clock   by CPU time\n", Mb);
    std::printf("  parser (rules, declarations, shorthands expanded) %8.1f MB/s %8.1f MB/s\n", Mb / Best.Wall,
                Mb / Best.Cpu);
    if (Tiny.Wall > 0 && Tiny.Cpu > 0)
        std::printf("  tinycss2 tokenizer                                 %8.1f MB/s %8.1f MB/s\n"
                    "  ratio                                              %8.2fx     %8.2fx\n",
                    Mb / Tiny.Wall, Mb / Tiny.Cpu, Tiny.Wall / Best.Wall, Tiny.Cpu / Best.Cpu);
    else
        std::printf("  tinycss2 not available (Debian package python3-tinycss2)\n");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareWithTinyCss2();
    return 0;
}
