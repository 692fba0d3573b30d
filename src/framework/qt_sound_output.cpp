#include "framework/qt_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <QtEndian>
#include <algorithm>

class TQtSoundOutput::TPlayer : public QObject
{
public:
    void Play(const QByteArray& aWaveImage)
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
        fBuffer = new QBuffer(this);
        fBuffer->setData(aWaveImage.mid(46));
        fBuffer->open(QIODevice::ReadOnly);
        fSink = new QAudioSink(device, format, this);
        fSink->start(fBuffer);
    }
    void Halt()
    {
        if (fSink) {
            fSink->stop();
            delete fSink;
            fSink = nullptr;
        }
        delete fBuffer;
        fBuffer = nullptr;
    }

private:
    QAudioSink* fSink = nullptr;
    QBuffer* fBuffer = nullptr;
};

TQtSoundOutput::TQtSoundOutput() : fGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    fPlayer = new TPlayer();
    if (QCoreApplication* app = QCoreApplication::instance())
        fPlayer->moveToThread(app->thread());
}

TQtSoundOutput::~TQtSoundOutput()
{
    if (GetSoundOutput() == this)
        SetSoundOutput(nullptr);
    if (fPlayer) {
        fPlayer->Halt();
        delete fPlayer.data();
    }
}

void TQtSoundOutput::Start(const QByteArray& aWaveImage)
{
    TPlayer* player = fPlayer.data();
    if (!player)
        return;
    const quint64 request = fGeneration->fetch_add(1) + 1;
    std::shared_ptr<std::atomic<quint64>> generation = fGeneration;
    QMetaObject::invokeMethod(
        player,
        [player, generation, request, aWaveImage] {
            if (generation->load() == request)
                player->Play(aWaveImage);
        },
        Qt::QueuedConnection);
}

void TQtSoundOutput::Stop()
{
    TPlayer* player = fPlayer.data();
    if (!player)
        return;
    const quint64 request = fGeneration->fetch_add(1) + 1;
    if (QThread::currentThread() == player->thread()) {
        player->Halt();
        return;
    }
    std::shared_ptr<std::atomic<quint64>> generation = fGeneration;
    QMetaObject::invokeMethod(
        player,
        [player, generation, request] {
            if (generation->load() == request)
                player->Halt();
        },
        Qt::QueuedConnection);
}
