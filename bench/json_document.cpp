// links: vesk_core Qt6::Core Qt6::Widgets simdjson::simdjson ZLIB::ZLIB
// Loads and saves a generated document of about 100 MB of JSON, plain and
// compressed, beside simdjson parsing and zlib inflating the same bytes alone.
// Prints MB/s and the peak memory of the compressed load relative to the text.
#include "model/clipboard_repository.h"
#include "model/json_document.h"
#include "model/resource_item_collection.h"
#include "framework/undo_manager.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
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

long PeakKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

long CurrentKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

TClipboardRepository* Generate(size_t aTargetBytes)
{
    auto* store = new TClipboardRepository();
    store->SetEditName(QStringLiteral("Benchmark"));
    const QString name = QStringLiteral("Schaltfläche für das Wohnzimmer / Licht \"Decke\" Nummer ");
    size_t approx = 0;
    int n = 0;
    while (approx < aTargetBytes) {
        auto* list = new TResourceItemList();
        list->SetEditName(QStringLiteral("Liste %1").arg(n));
        for (int i = 0; i < 1000; ++i) {
            auto* item = new TResourceItem();
            item->SetEditName(name + QString::number(n * 1000 + i));
            list->AddToEnd(item);
        }
        store->Objects()->AddToEnd(list);
        approx += 1000 * 235;
        ++n;
    }
    return store;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TUndoManager undo;
    undo.Lock();
    const size_t target = argc > 1 ? size_t(std::atoll(argv[1])) << 20 : size_t(100) << 20;
    QTemporaryDir dir;
    const QString plainPath = dir.filePath(QStringLiteral("doc.veskiot")), packedPath = dir.filePath(QStringLiteral("doc.veskiotc"));
    std::unique_ptr<TClipboardRepository> store(Generate(target));
    std::string text;
    const double tText = Seconds([&] { text = store->SaveToJSONUtf8(jspFormatted); });
    const double mb = double(text.size()) / 1e6;
    QString error;
    double tSavePlain = 0, tSavePacked = 0;
    {
        QFile f(plainPath);
        f.open(QIODevice::ReadWrite);
        tSavePlain = Seconds([&] { store->SaveToStream(&f, QString(), false, error); });
    }
    {
        QFile f(packedPath);
        f.open(QIODevice::ReadWrite);
        tSavePacked = Seconds([&] { store->SaveToStream(&f, QString(), true, error); });
    }
    store.reset();

    QByteArray packed;
    {
        QFile f(packedPath);
        f.open(QIODevice::ReadOnly);
        packed = f.readAll();
    }
    // The same inflate the loader uses (one growing buffer, no copy).
    TByteBuffer inflated;
    const double tInflate = Seconds([&] { InflateZlib(packed.constData(), size_t(packed.size()), inflated, 64); });
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    const double tParse = Seconds([&] {
        simdjson::dom::element e;
        if (parser.parse(padded).get(e) != simdjson::SUCCESS)
            std::puts("parse failed");
    });
    inflated.Release();
    packed.clear();

    auto load = [&](const QString& aPath, double& aSeconds, long& aPeak, long& aBase) {
        int fd[2];
        if (pipe(fd) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            std::string().swap(text);
            { std::ofstream("/proc/self/clear_refs") << "5"; }
            const long base = CurrentKiB();
            TClipboardRepository loaded;
            QFile f(aPath);
            f.open(QIODevice::ReadOnly);
            const double s = Seconds([&] { loaded.LoadFromStream(&f); });
            const long peak = PeakKiB();
            double out[3] = {s, double(peak), double(base)};
            if (write(fd[1], out, sizeof(out)) < 0)
                _exit(1);
            _exit(0);
        }
        double in[3] = {0, 0, 0};
        if (read(fd[0], in, sizeof(in)) < 0)
            in[0] = 0;
        waitpid(pid, nullptr, 0);
        close(fd[0]);
        close(fd[1]);
        aSeconds = in[0];
        aPeak = long(in[1]);
        aBase = long(in[2]);
    };
    double tLoadPlain = 0, tLoadPacked = 0;
    long peakPlain = 0, basePlain = 0, peakPacked = 0, basePacked = 0;
    load(plainPath, tLoadPlain, peakPlain, basePlain);
    load(packedPath, tLoadPacked, peakPacked, basePacked);

    std::printf("document: %.1f MB of JSON text (compressed %.1f MB)\n", mb, double(QFile(packedPath).size()) / 1e6);
    std::printf("build text      %8.1f MB/s\n", mb / tText);
    std::printf("save plain      %8.1f MB/s\n", mb / tSavePlain);
    std::printf("save compressed %8.1f MB/s\n", mb / tSavePacked);
    std::printf("load plain      %8.1f MB/s   (simdjson parse alone %8.1f MB/s)\n", mb / tLoadPlain, mb / tParse);
    std::printf("load compressed %8.1f MB/s   (zlib inflate alone %8.1f MB/s, inflate + parse %8.1f MB/s)\n", mb / tLoadPacked,
                mb / tInflate, mb / (tInflate + tParse));
    std::printf("load compressed / (inflate + parse) = %.2f\n", tLoadPacked / (tInflate + tParse));
    std::printf("peak memory while loading: plain %.2fx, compressed %.2fx of the text size\n",
                double(peakPlain - basePlain) * 1024.0 / double(text.size()), double(peakPacked - basePacked) * 1024.0 / double(text.size()));
    return 0;
}
