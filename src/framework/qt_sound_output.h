#pragma once
// The program's sound output: plays 16-bit mono WAV images through the
// default audio device, silently when there is none. Start and Stop may come
// from any thread; playback itself runs on the main thread, through the sound
// module loaded with the first sound (sound_player.h).
#include "design/sound_output.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class TQtSoundOutput : public TSoundOutput
{
public:
    // aModulePath: a sound module of its own instead of the program's (tests).
    explicit TQtSoundOutput(const QString& aModulePath = QString());
    ~TQtSoundOutput() override;
    TQtSoundOutput(const TQtSoundOutput&) = delete;
    TQtSoundOutput& operator=(const TQtSoundOutput&) = delete;

    void Start(const QByteArray& aWaveImage) override;
    void Stop() override;

private:
    class TPlayer;
    // Lives on the main thread; posted requests die with it.
    QPointer<TPlayer> fPlayer;
    // Every request takes a new number; a posted request that is no longer the
    // newest is dropped, so a stop is never overtaken by an older start.
    std::shared_ptr<std::atomic<quint64>> fGeneration;
};
