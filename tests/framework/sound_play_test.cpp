// A sound played from the project tree reaches the sound output as a WAV
// image of its own samples: 16-bit mono at its rate, with repeats and pauses,
// from a copy that a reload on the main thread does not touch.
#include "design/resource_sound.h"
#include "design/sound_output.h"
#include "framework/qt_sound_output.h"
#include "framework/ui_manager.h"
#include "model/project_nodes.h"
#include "common/event_pump.h"
#include "common/process_mappings.h"
#include "platform/log_file.h"

#include <thread>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
class TRecordingOutput : public TSoundOutput
{
public:
    struct TStart
    {
        QByteArray Wave;
        qint64 AtMs;
    };
    TRecordingOutput()
    {
        fClock.start();
        SetSoundOutput(this);
    }
    ~TRecordingOutput() override { SetSoundOutput(nullptr); }
    void Start(const QByteArray& aWave) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStarts.push_back({QByteArray(aWave.constData(), aWave.size()), fClock.elapsed()});
    }
    void Stop() override {}
    std::vector<TStart> Starts()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fStarts;
    }

private:
    QElapsedTimer fClock;
    std::mutex fLock;
    std::vector<TStart> fStarts;
};

quint32 LE(const QByteArray& aBytes, int aOffset, int aSize)
{
    quint32 v = 0;
    for (int i = aSize - 1; i >= 0; --i)
        v = (v << 8) | quint8(aBytes[aOffset + i]);
    return v;
}

// 800 loud samples at 8000 Hz: 0.1 s.
QByteArray Samples(char aMark)
{
    QByteArray s;
    for (int i = 0; i < 800; ++i)
        s += QByteArray(1, aMark) + char(0x10);
    return s;
}
} // namespace

TEST(SoundPlay, ReferenceNodePlaysTheSoundAsSixteenBitMono)
{
    TRecordingOutput output;
    auto ui = std::make_unique<TUIManager>();
    auto* sound = new TResourceSound();
    sound->SetSampleRate(8000);
    sound->SetFileData(Samples('a'));
    std::unique_ptr<TReferenceNode> node(TReferenceNode::CreateManual(sound));
    EXPECT_TRUE(node->UserOperationAllowed(uoPlay, nullptr));
    ASSERT_TRUE(node->DoUserPlay());
    ASSERT_TRUE(PumpUntil([&] { return output.Starts().size() >= 1; }));
    const QByteArray wave = output.Starts().front().Wave;
    ASSERT_EQ(wave.size(), 46 + 1600);
    EXPECT_EQ(wave.left(4), QByteArray("RIFF"));
    EXPECT_EQ(LE(wave, 20, 2), 1u);     // PCM
    EXPECT_EQ(LE(wave, 22, 2), 1u);     // mono
    EXPECT_EQ(LE(wave, 24, 4), 8000u);  // the sound's rate
    EXPECT_EQ(LE(wave, 34, 2), 16u);    // 16 bits
    EXPECT_EQ(wave.mid(46), sound->FileData());
    // Repeat count 1 plays once.
    QThread::msleep(400);
    EXPECT_EQ(output.Starts().size(), 1u);
    ui.reset();
}

TEST(SoundPlay, RepeatsPausesAndACopyThatAReloadDoesNotChange)
{
    TRecordingOutput output;
    auto ui = std::make_unique<TUIManager>();
    TResourceSound sound;
    sound.SetSampleRate(8000);
    sound.SetFileData(Samples('a'));
    ui->PlaySound(&sound, 3, 0.25);
    sound.SetFileData(Samples('b')); // the player keeps its own copy
    ASSERT_TRUE(PumpUntil([&] { return output.Starts().size() >= 3; }));
    const auto starts = output.Starts();
    for (const auto& s : starts)
        EXPECT_EQ(s.Wave.mid(46, 2), QByteArray("a\x10", 2));
    // Each start waits the duration (rounded up, plus 100 ms) and the pause.
    EXPECT_GE(starts[1].AtMs - starts[0].AtMs, 200 + 250 - 5);
    EXPECT_GE(starts[2].AtMs - starts[1].AtMs, 200 + 250 - 5);
    // Not a sound: nothing is played.
    TResourceItem other;
    ui->PlaySound(&other, 0, 0);
    QThread::msleep(100);
    EXPECT_EQ(output.Starts().size(), 3u);
    ui.reset();
}

TEST(SoundPlay, TheProgramsOutputLoadsQtMultimediaWithTheFirstSoundOnly)
{
    // No device in a test run: the sound is silent, start and stop still hold.
    TQtSoundOutput output;
    QByteArray wave(46, '\0');
    wave.replace(0, 4, "RIFF");
    wave[24] = char(8000 & 0xFF);
    wave[25] = char(8000 >> 8);
    wave += Samples('a');
    output.Stop();
    PumpFor(50);
    EXPECT_FALSE(LibraryMapped("libQt6Multimedia"));
    output.Start(wave);
    ASSERT_TRUE(PumpUntil([] { return LibraryMapped("tessaro_sound"); }));
    EXPECT_TRUE(LibraryMapped("libQt6Multimedia"));
    output.Stop();
    output.Start(wave);
    PumpFor(50);
}

// Without a usable sound module every sound is silent; the program's log
// says so once, with the reason, however many sounds follow.
TEST(SoundPlay, AMissingOrBrokenModuleWritesOneLogRowWithTheReason)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("tessaro_sound.so"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a shared library");
    f.close();
    QByteArray wave(46, '\0');
    wave.replace(0, 4, "RIFF");
    wave += Samples('c');
    const QString missing = dir.filePath(QStringLiteral("gone/tessaro_sound.so"));
    for (const QString& module : {missing, broken}) {
        const QString logFile = dir.filePath(QStringLiteral("sound.log"));
        QFile::remove(logFile);
        LogStart(logFile);
        auto rows = [&] {
            QFile log(logFile);
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        {
            TQtSoundOutput output(module);
            output.Start(wave);
            EXPECT_TRUE(PumpUntil([&] { return rows().contains(QLatin1String("sound module")); }));
            output.Stop();
            output.Start(wave);
            PumpFor(100);
        }
        LogEnd();
        const QString text = rows();
        EXPECT_EQ(text.count(QStringLiteral("sound module is missing or broken")), 1) << text.toStdString();
        // The reason names the file looked for.
        EXPECT_TRUE(text.contains(QLatin1String("tessaro_sound.so"))) << text.toStdString();
    }
}

TEST(SoundPlay, RequestsFromAnotherThreadThatOutliveTheOutputDoNothing)
{
    QByteArray wave(46, '\0');
    wave.replace(0, 4, "RIFF");
    wave += Samples('b');
    {
        TQtSoundOutput output;
        std::thread([&output, &wave] {
            output.Start(wave);
            output.Stop();
            output.Start(wave);
        }).join();
        // Gone before the main thread took the requests.
    }
    PumpFor(50);
    SUCCEED();
}
