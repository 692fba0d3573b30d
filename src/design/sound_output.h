#pragma once
// Sound output as the sound player thread needs it: start playing a WAV image
// from memory without waiting, and stop whatever is playing. The program
// installs the real output; without one nothing is heard. Tests record.
#include <QByteArray>

class TSoundOutput
{
public:
    virtual ~TSoundOutput() = default;
    // Replaces what plays by the given WAV image; returns at once. Any thread.
    virtual void Start(const QByteArray& aWaveImage) = 0;
    // Stops what plays; returns at once. Any thread.
    virtual void Stop() = 0;
};

// The output in use; nil when none is installed (then playing is silent).
TSoundOutput* GetSoundOutput();
// Installs an output (not owned; nil removes it). Install before threads play.
void SetSoundOutput(TSoundOutput* aOutput);
