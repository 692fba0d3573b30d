// links: vesk_model Qt6::Core ZLIB::ZLIB
// Opens packed documents of about 1 and 10 MB whose text would unpack to
// 1 and 10 GiB (past the limit of what a document may unpack to) through the
// document reader, and checks that each is refused as damaged. Prints the
// packed size, the time and the reader's peak memory above what the process
// held before; target: the peak stays within 1.1 times the limit for both,
// so that a larger file costs no more.
//   bench_packed_limit
#include "../tests/common/packed_bomb.h"
#include "model/byte_buffer.h"
#include "model/document_reader.h"
#include "model/model_classes.h"
#include "model/repository.h"
#include <QBuffer>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_targets.h"

namespace
{
long StatusKiB(const char* aKey)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(aKey, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(aKey));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterModelClasses();
    TBenchTargets targets;
    const double limit = double(cMaxUnpackedText);
    for (const qint64 gib : {1, 10}) {
        const QByteArray packed =
            PackedBomb("{\"Object\": {\"Classname\": \"TRepository\", \"EditName\": \"", (gib << 10) + 1, "\"}}");
        const std::string name = std::to_string(gib) + " GiB";
        if (packed.isEmpty()) {
            targets.Failed(name, "this zlib cannot build the packed file");
            continue;
        }
        QBuffer stream;
        stream.setData(packed);
        stream.open(QIODevice::ReadOnly);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = StatusKiB("VmHWM:");
        const auto t0 = std::chrono::steady_clock::now();
        bool damaged = false;
        try {
            TRepository store;
            TDocumentReader().LoadFromStream(store, &stream);
        } catch (const EDocumentError& e) {
            damaged = e.Fault() == TDocumentFault::dfDamaged;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double peak = double(StatusKiB("VmHWM:") - before) * 1024.0;
        std::printf("packed %.2f MB, text %lld GiB: refused %s in %.2f s, peak %.0f MiB above the start\n", double(packed.size()) / 1e6,
                    static_cast<long long>(gib), damaged ? "as damaged" : "NOT as damaged", seconds, peak / double(1 << 20));
        if (!damaged) {
            targets.Failed(name, "not refused as damaged");
            continue;
        }
        targets.AtMost("peak memory / limit (" + name + ")", peak / limit, 1.1);
    }
    return targets.Finish();
}
