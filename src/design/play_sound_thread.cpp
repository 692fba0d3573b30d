/*
 * Plays 16-bit mono sounds from memory on a thread of its own, through one output shared by the
 * whole program. Play and Stop run on the caller's side: under fSoundCS they clear fActiveSound,
 * replace or drop the queued sound and set the trigger. Execute takes the queued sound, builds its
 * WAV image and alternates starts with timed waits until the repeats are used up or the flag
 * drops.
 */
#include "design/play_sound_thread.h"

#include "design/sound_output.h"

#include <QtEndian>
#include <cstring>
#include <atomic>
#include <cmath>

namespace
{
// Not owned here. It is null while no output is set, so each use tests it.
std::atomic<TSoundOutput*> gSoundOutput{nullptr};

void PutLE32(char* aTo, quint32 aValue) { qToLittleEndian<quint32>(aValue, aTo); }
void PutLE16(char* aTo, quint16 aValue) { qToLittleEndian<quint16>(aValue, aTo); }
} // namespace

TSoundOutput* GetSoundOutput() { return gSoundOutput.load(); }
void SetSoundOutput(TSoundOutput* aOutput) { gSoundOutput.store(aOutput); }

void BuildWaveImage(const QByteArray& aSamples, quint32 aSampleRate, QByteArray& aImage)
{
    const quint32 n = quint32(aSamples.size());
    aImage.resize(46);
    char* h = aImage.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 46 + n - 8, so 1000 sample bytes give 1038.
    PutLE32(h + 4, 38 + n);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 18);
    PutLE16(h + 20, 1);  // PCM
    PutLE16(h + 22, 1);  // one channel
    PutLE32(h + 24, aSampleRate);
    PutLE32(h + 28, 2 * aSampleRate);
    PutLE16(h + 32, 2);  // block alignment
    PutLE16(h + 34, 16); // bits per sample
    PutLE16(h + 36, 0);  // no extra format bytes
    std::memcpy(h + 38, "data", 4);
    PutLE32(h + 42, n);
    aImage.append(aSamples);
}

quint32 SoundPlayTimeMs(qint64 aSampleBytes, quint32 aSampleRate)
{
    if (aSampleRate == 0)
        return 0;
    // Each sample takes 2 bytes: 22050 bytes at a rate of 22050 last 0.5 s, which gives 600 ms
    // with the extra 100.
    const double duration = double(aSampleBytes) / (2.0 * double(aSampleRate));
    return quint32(std::ceil(duration * 1000)) + 100;
}

quint32 SoundPauseMs(double aDelaySeconds)
{
    const double ms = std::nearbyint(aDelaySeconds * 1000); // the default rounding: ties to even
    // Written as a negation so that NaN also ends up as no pause.
    if (!(ms > 0))
        return 0;
    return ms >= 4294967295.0 ? 4294967295u : quint32(ms);
}

TPlaySoundThread::TPlaySoundThread() : TBaseThread(QStringLiteral("TPlaySoundThread"))
{
    Start();
}

TPlaySoundThread::~TPlaySoundThread()
{
    WaitForEnd();
}

void TPlaySoundThread::Play(const TSoundSample& aSound, quint16 aRepeats, double aDelay)
{
    // Copied before the lock is taken, to keep the locked section short.
    auto sound = std::make_shared<const TSoundSample>(aSound);
    std::lock_guard<std::mutex> lock(fSoundCS);
    fActiveSound = false;
    fNextSound = std::move(sound);
    fNextRepeats = aRepeats == 0 ? 1 : aRepeats;
    fDelay = aDelay;
    Trigger();
}

void TPlaySoundThread::Stop()
{
    std::lock_guard<std::mutex> lock(fSoundCS);
    fActiveSound = false;
    fNextSound.reset();
    fNextRepeats = 0;
    fDelay = 0;
    Trigger();
    // Under the lock: a start the thread is about to make cannot follow this stop.
    if (TSoundOutput* output = GetSoundOutput())
        output->Stop();
}

void TPlaySoundThread::Execute()
{
    NameThreadForDebugging(ThreadClassName());
    QByteArray stream; // one buffer, rebuilt per sound start
    while (!Terminated()) {
        bool pending = false;
        {
            std::lock_guard<std::mutex> lock(fSoundCS);
            pending = fNextSound != nullptr;
        }
        // A Play between the check and this wait sets the trigger, so the wait returns and the
        // sound is found.
        if (!pending) {
            WaitForTrigger(-1);
            continue;
        }
        if (TSoundOutput* output = GetSoundOutput())
            output->Stop();
        quint32 playTime = 0, pause = 0;
        quint16 repeats = 0;
        {
            // Stop may have emptied the queue since the check above, so fNextSound is tested
            // again.
            std::lock_guard<std::mutex> lock(fSoundCS);
            // A rate of 0 has no duration: such a sound plays nothing.
            const bool playable = fNextSound && fNextSound->SampleRate != 0;
            fActiveSound = playable;
            if (playable) {
                BuildWaveImage(fNextSound->Samples, fNextSound->SampleRate, stream);
                playTime = SoundPlayTimeMs(fNextSound->Samples.size(), fNextSound->SampleRate);
                repeats = fNextRepeats;
                pause = SoundPauseMs(fDelay);
            }
            fNextSound.reset();
            fNextRepeats = 0;
            // The trigger of this hand-over may still be set (the sound came
            // before the thread waited): it must not cut the first wait short.
            WaitForTrigger(0);
        }
        while (!Terminated() && fActiveSound && repeats > 0) {
            {
                // Test and start share the lock with Stop: either the start comes first and Stop
                // ends it, or the cleared flag is seen here.
                std::lock_guard<std::mutex> lock(fSoundCS);
                if (!fActiveSound)
                    break;
                if (TSoundOutput* output = GetSoundOutput())
                    output->Start(stream);
            }
            if (!Terminated() && fActiveSound && playTime > 0)
                WaitForTrigger(playTime);
            --repeats;
            // Pauses lie only between repeats: 3 repeats make 3 starts and 2 pauses. A trigger
            // ends either wait early, and the cleared flag then ends the loop.
            if (!Terminated() && fActiveSound && repeats > 0 && pause > 0)
                WaitForTrigger(pause);
        }
        fActiveSound = false;
    }
    if (TSoundOutput* output = GetSoundOutput())
        output->Stop();
}
