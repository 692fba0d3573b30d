// links: vesk_framework Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Loads and saves a generated document of about 100 MB of JSON, plain and
// compressed, beside simdjson parsing and zlib inflating the same bytes alone,
// and beside Python's zlib and json modules reading the compressed file into
// objects. Prints MB/s (best of three runs each) and the highest peak memory
// of the loads relative to the text.
#include "model/clipboard_repository.h"
#include "model/byte_buffer.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/resource_item_collection.h"
#include "framework/item_classes.h"
#include "framework/undo_manager.h"
#include "platform/file_replacement.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <simdjson.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
double Seconds(const std::function<void()>& aWork)
{
    const auto t0 = std::chrono::steady_clock::now();
    aWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every figure is the best of a few runs: one run alone swings with the load
// of a shared machine. aPrepare runs untimed before each run.
constexpr int Runs = 3;
double BestSeconds(const std::function<void()>& aWork, const std::function<void()>& aPrepare = {})
{
    // The start value lies above any real run, so the first run replaces it.
    double best = 1e300;
    for (int i = 0; i < Runs; ++i) {
        if (aPrepare)
            aPrepare();
        best = std::min(best, Seconds(aWork));
    }
    return best;
}

// Seconds Python takes to inflate and parse the compressed file (best of
// three, by the clock as the loads are timed), or -1.
double PythonZlibJsonSeconds(const QString& aPath)
{
    // The script takes the elapsed time before it deletes the document, so freeing the objects is
    // not counted. Only the last line prints, which leaves one number on standard output to parse.
    static const char* const cScript = "import sys, time, zlib, json\n"
                                       "best = None\n"
                                       "for i in range(3):\n"
                                       "    t = time.perf_counter()\n"
                                       "    with open(sys.argv[1], 'rb') as f:\n"
                                       "        doc = json.loads(zlib.decompress(f.read()))\n"
                                       "    d = time.perf_counter() - t\n"
                                       "    del doc\n"
                                       "    best = d if best is None or d < best else best\n"
                                       "print(best)\n";
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(cScript), aPath});
    // Waits up to ten minutes. A python3 that cannot be started also ends here, because
    // waitForFinished then returns false.
    if (!py.waitForFinished(600000) || py.exitCode() != 0)
        return -1;
    bool ok = false;
    const double s = py.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

// The highest resident memory of this process so far, in KiB, or 0 when the line is not found. The
// six characters of the label are skipped and atol stops at the unit, so "VmHWM:   123456 kB"
// gives 123456.
long PeakKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The resident memory at this moment, read the same way from the VmRSS line.
long CurrentKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Builds lists of 1000 items until the estimated size reaches aTargetBytes; the caller owns the
// result. A target of 0 gives a repository without lists.
TClipboardRepository* Generate(size_t aTargetBytes)
{
    auto* store = new TClipboardRepository();
    store->SetEditName(QStringLiteral("Benchmark"));
    // The umlauts take several bytes in UTF-8 and the quotation marks must be escaped in JSON, so
    // the names exercise more than plain ASCII copying.
    const QString name = QStringLiteral("Schaltfläche für das Wohnzimmer / Licht \"Decke\" Nummer ");
    size_t approx = 0;
    int n = 0;
    while (approx < aTargetBytes) {
        auto* list = new TResourceItemList();
        list->SetEditName(QStringLiteral("Liste %1").arg(n));
        for (int i = 0; i < 1000; ++i) {
            auto* item = new TResourceItem();
            // The running number makes each name different: list 2, item 5 gets 2005.
            item->SetEditName(name + QString::number(n * 1000 + i));
            list->AddToEnd(item);
        }
        store->Objects()->AddToEnd(list);
        // Each item is estimated at 235 bytes of text. For the default target of 104,857,600
        // bytes, 446 lists come to 104,810,000, still below it, so a 447th is added and the
        // document has 447,000 items. The rates use the measured text size, not this estimate.
        approx += 1000 * 235;
        ++n;
    }
    return store;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterAllItemClasses();
    TUndoManager undo;
    undo.Lock();
    // The argument counts in units of 2^20 bytes, while the sizes and rates printed later use 10^6
    // bytes.
    const size_t target = argc > 1 ? size_t(std::atoll(argv[1])) << 20 : size_t(100) << 20;
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("doc.veskiot")), packedPath = dir.filePath(QStringLiteral("doc.veskiotc"));
    std::unique_ptr<TClipboardRepository> store(Generate(target));
    // Counted before the repository is released, as the number each load must reproduce. The
    // static_cast holds because Generate adds nothing but lists at this level.
    size_t items = 0;
    for (TResourceItem* list : store->Objects()->Items())
        items += size_t(static_cast<TResourceItemList*>(list)->Count());
    std::string text;
    // Swapping with an empty string gives back the capacity as well, so each run allocates its
    // text anew. The text of the last run stays for measuring its size.
    const double tText = BestSeconds([&] { text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted); }, [&] { std::string().swap(text); });
    const double mb = double(text.size()) / 1e6;
    QString error;
    double tSavePlain = 0, tSavePacked = 0;
    // As the program saves: a new file beside the old, put in its place once on the disk.
    const auto save = [&](const QString& aPath, bool aCompressed) {
        vesk::platform::TFileReplacement file(aPath);
        if (!TDocumentWriter::SaveToFile(*store, file, QString(), aCompressed, error))
            std::printf("save of %s failed: %s\n", qPrintable(aPath), qPrintable(error));
    };
    tSavePlain = BestSeconds([&] { save(plainPath, false); });
    tSavePacked = BestSeconds([&] { save(packedPath, true); });
    // The document and its text are released before the first fork, so the children do not start
    // with them in memory. The files on disk and the size in mb are all that the later steps need.
    store.reset();

    std::string().swap(text);

    // Every measurement of reading runs in a fresh child process, so that the
    // baseline and the loads meet the same memory state.
    auto inChild = [](const std::function<void(double*)>& aWork, double* aOut) {
        // The child works on its own copy of memory, so its results come back through a pipe as
        // four doubles. What each slot means is agreed between the work function and its caller;
        // unused slots stay 0.
        int fd[2];
        if (pipe(fd) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            double out[4] = {0, 0, 0, 0};
            aWork(out);
            if (write(fd[1], out, sizeof(out)) < 0)
                _exit(1);
            // _exit ends the child without the parent's exit handlers and destructors, which would
            // otherwise remove the temporary directory and print buffered output a second time.
            _exit(0);
        }
        if (read(fd[0], aOut, 4 * sizeof(double)) < 0)
            aOut[0] = 0;
        waitpid(pid, nullptr, 0);
        close(fd[0]);
        close(fd[1]);
    };
    // Baseline: the same inflate the loader uses, then simdjson alone on its output.
    double tInflate = 1e300, tParse = 1e300;
    for (int i = 0; i < Runs; ++i) {
        double r[4] = {0, 0, 0, 0};
        inChild(
            [&](double* aOut) {
                QFile f(packedPath);
                f.open(QIODevice::ReadOnly);
                // The file is read before the clock starts, so the baseline holds inflating and
                // parsing alone.
                const QByteArray packed = f.readAll();
                TByteBuffer inflated;
                // simdjson reads a little past the end of its input, so the inflate is asked for
                // that much padding behind the text.
                aOut[0] = Seconds([&] { InflateZlib(packed.constData(), size_t(packed.size()), inflated, simdjson::SIMDJSON_PADDING); });
                simdjson::dom::parser parser;
                aOut[1] = Seconds([&] {
                    simdjson::dom::element e;
                    // The false tells the parser not to copy the input into a padded buffer of its
                    // own, which would add a copy to the timing. It relies on the padding
                    // requested above.
                    if (parser.parse(inflated.Data(), inflated.Size(), false).get(e) != simdjson::SUCCESS)
                        std::puts("parse failed");
                });
            },
            r);
        // The two minima are kept apart and may come from different runs.
        tInflate = std::min(tInflate, r[0]);
        tParse = std::min(tParse, r[1]);
    }

    auto load = [&](const QString& aPath, double& aSeconds, long& aPeak, long& aBase) {
        double r[4] = {0, 0, 0, 0};
        inChild(
            [&](double* aOut) {
                { std::ofstream("/proc/self/clear_refs") << "5"; }
                // Writing 5 to clear_refs has just set the peak mark back to the current resident
                // size. The base is taken before the repository exists, so peak minus base is what
                // the load added.
                const long base = CurrentKiB();
                TClipboardRepository loaded;
                QFile f(aPath);
                f.open(QIODevice::ReadOnly);
                aOut[0] = Seconds([&] { TDocumentReader().LoadFromStream(loaded, &f); });
                // Slot 1 is the peak, slot 2 the base and slot 3 the item count; slot 0 holds the
                // seconds.
                aOut[1] = double(PeakKiB());
                aOut[2] = double(base);
                // Entries that are not lists add nothing, so a document read back with another
                // structure shows up as a wrong count.
                for (TResourceItem* list : loaded.Objects()->Items())
                    if (auto* l = dynamic_cast<TResourceItemList*>(list))
                        aOut[3] += l->Count();
            },
            r);
        if (size_t(r[3]) != items)
            std::printf("load of %s gave %.0f items instead of %zu\n", qPrintable(aPath), r[3], items);
        aSeconds = r[0];
        aPeak = long(r[1]);
        aBase = long(r[2]);
    };
    double tLoadPlain = 0, tLoadPacked = 0;
    long peakPlain = 0, basePlain = 0, peakPacked = 0, basePacked = 0;
    // Keeps the shortest time but the largest rise in memory, so the two may stem from different
    // runs. aPeak and aBase must come in as equal values, here 0.
    auto bestLoad = [&](const QString& aPath, double& aSeconds, long& aPeak, long& aBase) {
        aSeconds = 1e300;
        for (int i = 0; i < Runs; ++i) {
            double s = 0;
            long peak = 0, base = 0;
            load(aPath, s, peak, base);
            aSeconds = std::min(aSeconds, s);
            // Peak and base are replaced together, since only their difference counts. After
            // 300,000 over 20,000 KiB, a run with 310,000 over 35,000 is dropped: it rose by
            // 275,000, not 280,000.
            if (peak - base > aPeak - aBase) {
                aPeak = peak;
                aBase = base;
            }
        }
    };
    bestLoad(plainPath, tLoadPlain, peakPlain, basePlain);
    bestLoad(packedPath, tLoadPacked, peakPacked, basePacked);
    const double tPython = PythonZlibJsonSeconds(packedPath);
    const double textBytes = mb * 1e6;

    std::printf("document: %.1f MB of JSON text (compressed %.1f MB), %zu items\n", mb, double(QFile(packedPath).size()) / 1e6, items);
    // All rates divide by the size of the uncompressed text, also for the compressed file, so they
    // can be compared directly.
    std::printf("build text      %8.1f MB/s\n", mb / tText);
    std::printf("save plain      %8.1f MB/s\n", mb / tSavePlain);
    std::printf("save compressed %8.1f MB/s\n", mb / tSavePacked);
    std::printf("load plain      %8.1f MB/s   (simdjson parse alone %8.1f MB/s)\n", mb / tLoadPlain, mb / tParse);
    std::printf("load compressed %8.1f MB/s   (zlib inflate alone %8.1f MB/s, inflate + parse %8.1f MB/s)\n", mb / tLoadPacked,
                mb / tInflate, mb / (tInflate + tParse));
    // 1.00 means the load took as long as inflating and parsing alone; the part above it is the
    // loader's additional time.
    std::printf("load compressed / (inflate + parse) = %.2f\n", tLoadPacked / (tInflate + tParse));
    if (tPython > 0)
        std::printf("Python zlib + json on the compressed file %8.1f MB/s: the compressed load is %.2fx as fast\n",
                    mb / tPython, tPython / tLoadPacked);
    else
        std::printf("Python zlib + json: python3 not available\n");
    // The differences are in KiB and the text in bytes, hence the 1024: a rise of 293,000 KiB over
    // 100,000,000 bytes prints as 3.00x.
    std::printf("peak memory while loading: plain %.2fx, compressed %.2fx of the text size\n",
                double(peakPlain - basePlain) * 1024.0 / textBytes, double(peakPacked - basePacked) * 1024.0 / textBytes);
    return 0;
}
