#pragma once
// Playback of a WAV image through the audio device. Qt Multimedia pulls about
// twenty shared libraries into a process: the program links none of them and
// loads the player from its sound module when the first sound plays.
#include <QByteArray>

class TSoundPlayer
{
public:
    virtual ~TSoundPlayer() = default;
    // Replaces what plays by the image (16-bit mono, 46-byte header); silent
    // without an audio device. Main thread.
    virtual void Play(const QByteArray& aWaveImage) = 0;
    // Stops and frees what plays. Main thread.
    virtual void Halt() = 0;
};

// The module's one export: extern "C" TSoundPlayer* VeskCreateSoundPlayer().
using TSoundPlayerFactory = TSoundPlayer* (*)();
inline constexpr char kSoundPlayerFactoryName[] = "VeskCreateSoundPlayer";
