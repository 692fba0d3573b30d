// links: vesk_design Qt6::Core
// WAV streams from any bytes: the chunk walk and the trimming never read
// outside the stream, and what comes back is whole 16-bit samples.
#include "design/resource_sound.h"
#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    buffer.open(QIODevice::ReadOnly);
    QByteArray samples;
    quint32 rate = 0;
    const bool found = ReadWaveSamples(buffer, samples, rate);
    if (samples.size() % 2 != 0 || samples.size() > qsizetype(aSize) || (!found && !samples.isEmpty()))
        std::abort();
    QByteArray wave;
    BuildWaveImage(samples, rate, wave);
    if (wave.size() != 46 + samples.size())
        std::abort();
    return 0;
}
