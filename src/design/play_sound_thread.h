#pragma once
// The one sound player thread: plays a sound from memory with repeats and
// pauses, and can be interrupted at any moment by a new sound or a stop.
#include "design/base_thread.h"
#include <QByteArray>
#include <memory>

// What is played of a sound: raw signed 16-bit little-endian mono samples and
// their rate. A copy (QByteArray shares its bytes and never changes them under
// a reader), so the thread never reads the sound item itself.
struct TSoundSample
{
    QByteArray Samples;
    quint32 SampleRate = 0;
};

// The complete WAV image of 16-bit mono samples (46-byte header, then the samples).
void BuildWaveImage(const QByteArray& aSamples, quint32 aSampleRate, QByteArray& aImage);
// Milliseconds waited after each start: the duration rounded up, plus 100.
quint32 SoundPlayTimeMs(qint64 aSampleBytes, quint32 aSampleRate);
// Pause between repeats in milliseconds: rounded to the nearest, ties to even.
quint32 SoundPauseMs(double aDelaySeconds);

class TPlaySoundThread : public TBaseThread
{
public:
    TPlaySoundThread();
    ~TPlaySoundThread() override;

    // Interrupts what plays and queues the sound; 0 repeats play it once.
    // A sample rate of 0 plays nothing.
    void Play(const TSoundSample& aSound, quint16 aRepeats, double aDelay);
    // Stops playback at once; nothing plays until the next Play.
    void Stop();

protected:
    void Execute() override;

private:
    std::mutex fSoundCS;
    // Cleared by Play and Stop to interrupt what plays.
    std::atomic<bool> fActiveSound{false};
    std::shared_ptr<const TSoundSample> fNextSound; // guarded by fSoundCS
    quint16 fNextRepeats = 0;                        // guarded by fSoundCS
    double fDelay = 0;                               // guarded by fSoundCS
};
