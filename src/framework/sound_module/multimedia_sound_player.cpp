// The sound module: the only code that links Qt Multimedia.
#include "framework/sound_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <memory>

namespace
{
class TMultimediaSoundPlayer final : public TSoundPlayer
{
public:
    ~TMultimediaSoundPlayer() override { Halt(); }

    void Play(const QByteArray& aWaveImage) override
    {
        Halt();
        // The image is the thread's own: 46-byte header, rate at offset 24, then the samples.
        if (aWaveImage.size() < 46)
            return;
        const quint32 rate = qFromLittleEndian<quint32>(aWaveImage.constData() + 24);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || rate == 0)
            return;
        QAudioFormat format;
        format.setSampleRate(int(std::min<quint32>(rate, 1000000)));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        fBuffer = std::make_unique<QBuffer>();
        fBuffer->setData(aWaveImage.mid(46));
        fBuffer->open(QIODevice::ReadOnly);
        fSink = std::make_unique<QAudioSink>(device, format);
        fSink->start(fBuffer.get());
    }

    void Halt() override
    {
        // The sink reads the buffer: it goes first.
        if (fSink)
            fSink->stop();
        fSink.reset();
        fBuffer.reset();
    }

private:
    std::unique_ptr<QBuffer> fBuffer;
    std::unique_ptr<QAudioSink> fSink;
};
} // namespace

extern "C" Q_DECL_EXPORT TSoundPlayer* VeskCreateSoundPlayer()
{
    return new TMultimediaSoundPlayer();
}
