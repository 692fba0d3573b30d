#include "design/page_update_thread.h"
#include "design/play_sound_thread.h"
#include "design/resource_page_list.h"
#include "design/sound_output.h"
#include "design_fixtures.h"
#include "live_fixtures.h"
#include "platform/log_file.h"
#include "common/event_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Asks for a recalculation on every step and counts the steps.
class TRecalcGraphic : public TResourceGraphicBase
{
public:
    std::atomic<int> fSteps{0};
    quint32 UpdateAnimation(quint32, TResourceDatasetList*, TResourcePage*, TGraphicUpdateFlags& aFlags) override
    {
        ++fSteps;
        aFlags |= gufRecalcRequired;
        return 0;
    }
};

struct PageThreadFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePageList* fList = fStore.fPages;
    TResourcePage* fPage = new TResourcePage();
    TResourcePage* fOther = new TResourcePage();
    TTestVariable* fVariable = new TTestVariable();
    TRecordingWindowFactory fFactory;
    PageThreadFixture()
    {
        fList->AddToEnd(fPage);
        fList->AddToEnd(fOther);
        fStore.fVariables->AddToEnd(fVariable);
        fList->SetActivePage(fPage);
    }
    ~PageThreadFixture() override { fList->SetMDIFormVisible(false); }
    TResourcePageUpdateThread* Open()
    {
        fList->SetMDIFormVisible(true);
        TResourcePageUpdateThread* thread = fList->PageUpdateThread();
        // Settled: the first pass is done and nothing is pending.
        EXPECT_TRUE(PumpUntil([&] { return thread->Passes() >= 1 && fFactory.fLast && !fFactory.fLast->fUpdates.isEmpty(); }));
        return thread;
    }
};

class TRecordingOutput : public TSoundOutput
{
public:
    TRecordingOutput() { SetSoundOutput(this); }
    ~TRecordingOutput() override { SetSoundOutput(nullptr); }
    void Start(const QByteArray& aWave) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.push_back("start " + std::to_string(quint8(aWave.size() > 46 ? aWave.at(46) : 0)));
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.push_back("stop");
    }
    // A copy of its own (no shared text data with the playing thread).
    QStringList Events()
    {
        std::vector<std::string> copy;
        {
            std::lock_guard<std::mutex> lock(fLock);
            copy = fEvents;
        }
        QStringList events;
        for (const std::string& e : copy)
            events << QString::fromStdString(e);
        return events;
    }
    int Starts() { return int(Events().filter(QStringLiteral("start")).size()); }

private:
    std::mutex fLock;
    std::vector<std::string> fEvents;
};

// aBytes sample bytes of the value aMark at aRate.
TSoundSample Sound(int aBytes, quint32 aRate, char aMark)
{
    return TSoundSample{QByteArray(aBytes, aMark), aRate};
}
} // namespace

TEST(PageUpdateThread, WaitTimeOfAPass)
{
    struct Case { quint32 next, tick; qint64 expected; };
    const Case cases[] = {
        {0, 1000, -1},           // nothing due: no time-out
        {1003, 1000, 10},        // 3 ms ahead still sleeps 10 ms
        {1500, 1000, 500},
        {999, 1000, 10},         // passed
        {1000, 1000, 10},
        {5, 0xFFFFFFF0u, 10},    // across the wrap the unsigned comparison says "passed"
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageUpdateWaitTime(c.next, c.tick), c.expected) << c.next << " " << c.tick;
}

TEST_F(PageThreadFixture, IdleThreadMakesNoPassesAndOnlyRecalcSurvives)
{
    auto* recalc = new TRecalcGraphic();
    fPage->ResourceGraphics()->AddToEnd(recalc);
    TResourcePageUpdateThread* thread = Open();
    // The pass that made the step ends after its hand-overs to the main thread.
    ASSERT_TRUE(PumpUntil([&] { return recalc->fSteps.load() >= 1 && thread->Passes() >= 1; }));
    // Nothing is due: the thread waits without time-out and makes no pass.
    // A wake-up that came in while the first pass ran may still bring one
    // more pass on a busy machine; after that the thread must stay idle.
    quint64 passes = thread->Passes();
    bool idle = false;
    for (int tries = 0; tries < 10 && !idle; ++tries) {
        QThread::msleep(150);
        QCoreApplication::processEvents();
        idle = thread->Passes() == passes;
        passes = thread->Passes();
    }
    EXPECT_TRUE(idle) << "the thread kept making passes with nothing due";
    EXPECT_EQ(fPage->PageUpdateFlags.load(), gufRecalcRequired);
    // A wake-up: the page is processed again (it asked for a recalculation) and keeps only that flag.
    const int steps = recalc->fSteps.load();
    fPage->ModifiedEx(gufSelectionChange, false);
    ASSERT_TRUE(PumpUntil([&] { return recalc->fSteps.load() > steps && thread->Passes() > passes; }));
    ASSERT_TRUE(PumpUntil([&] { return fPage->PageUpdateFlags.load() == gufRecalcRequired; }));
}

TEST_F(PageThreadFixture, AChangedValueReRendersThePreviewAndRepaintsTheWindow)
{
    TResourceGraphicText* text = AddText(fPage, fVariable, QRect(0, 0, 80, 20));
    text->LocalDataset()->SetResourceMode(rmVariableValue);
    AddText(fOther, nullptr, QRect(0, 0, 80, 20));
    TResourcePageUpdateThread* thread = Open();
    TRecordingWindow* window = fFactory.fLast;
    ASSERT_TRUE(PumpUntil([&] { return thread->Finished() || thread->Passes() >= 1; }));
    window->fUpdates.clear();
    fVariable->DoValueChange(QStringLiteral("12"), false);
    ASSERT_TRUE(PumpUntil([&] { return !window->fUpdates.isEmpty(); }));
    EXPECT_EQ(window->fUpdates.first(), TMDIUpdateFlags(mufAnyPage | mufActivePage));
    EXPECT_TRUE(fPage->HasPreviewBitmap());
}

TEST_F(PageThreadFixture, TerminatingDuringAHandOverCompletes)
{
    TResourceGraphicText* text = AddText(fPage, fVariable, QRect(0, 0, 80, 20));
    text->LocalDataset()->SetResourceMode(rmVariableValue);
    Open();
    fVariable->DoValueChange(QStringLiteral("5"), false);
    QThread::msleep(50); // the thread now waits for the main thread to render
    fList->StopPageUpdateThread();
    EXPECT_EQ(fList->PageUpdateThread(), nullptr);
    // The window stays; the closed window forgets the thread.
    EXPECT_TRUE(fList->MDIFormVisible());
}

TEST(BaseThread, TerminateLogsEnterDotsAndLeaveAlsoWhenFinished)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Tessaro_test.log");
    LogStart(file);
    {
        TPlaySoundThread thread;
        thread.Terminate();
        EXPECT_TRUE(thread.Finished());
        thread.Terminate(); // already finished: returns at once with both lines
    }
    LogEnd();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_EQ(log.count(QStringLiteral("TPlaySoundThread.Terminate(ENTER)")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("TPlaySoundThread.Terminate(LEAVE)")), 2);
    EXPECT_EQ(log.count(QStringLiteral("TPlaySoundThread.ThreadTerminated(ENTER)")), 1);
    // The second stop found the thread finished: no dot between its lines.
    const int second = log.lastIndexOf(QStringLiteral("Terminate(ENTER)"));
    const int leave = log.indexOf(QStringLiteral("Terminate(LEAVE)"), second);
    ASSERT_GT(leave, second);
    EXPECT_NE(log.mid(second + 16, 1), QStringLiteral("."));
}

TEST(PlaySoundThread, TimesAndTheWaveImage)
{
    EXPECT_EQ(SoundPlayTimeMs(4002, 2000), 1101u); // 1.0005 s
    EXPECT_EQ(SoundPlayTimeMs(0, 8000), 100u);
    EXPECT_EQ(SoundPlayTimeMs(100, 0), 0u);
    EXPECT_EQ(SoundPauseMs(0.0025), 2u);
    EXPECT_EQ(SoundPauseMs(0.0035), 4u);
    EXPECT_EQ(SoundPauseMs(0), 0u);
    EXPECT_EQ(SoundPauseMs(-1), 0u);
    QByteArray wave;
    BuildWaveImage(QByteArray("\x01\x02\x03\x04", 4), 22050, wave);
    ASSERT_EQ(wave.size(), 50);
    EXPECT_EQ(wave.left(4), QByteArray("RIFF"));
    EXPECT_EQ(quint8(wave[4]), 42u);                  // 38 + N
    EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(quint8(wave[24]) | quint8(wave[25]) << 8, 22050u);
    EXPECT_EQ(quint8(wave[28]) | quint8(wave[29]) << 8 | quint8(wave[30]) << 16, 44100u);
    EXPECT_EQ(wave.mid(38, 4), QByteArray("data"));
    EXPECT_EQ(wave.right(4), QByteArray("\x01\x02\x03\x04", 4));
}

TEST(PlaySoundThread, RepeatsInterruptionsAndStop)
{
    TRecordingOutput output;
    TPlaySoundThread thread;
    // 0 repeats play once (20 bytes at 1 kHz: 10 ms, waited 110 ms).
    thread.Play(Sound(20, 1000, 'a'), 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return output.Starts() >= 1; }));
    QThread::msleep(400);
    EXPECT_EQ(output.Starts(), 1);
    // Three repeats with a pause.
    thread.Play(Sound(20, 1000, 'b'), 3, 0.02);
    ASSERT_TRUE(PumpUntil([&] { return output.Events().filter(QStringLiteral("start 98")).size() == 3; }));
    // A sample rate of 0 plays nothing.
    thread.Play(Sound(20, 0, 'z'), 1, 0);
    QThread::msleep(100);
    EXPECT_TRUE(output.Events().filter(QStringLiteral("start 122")).isEmpty());
    // A new sound interrupts a long one (10 s, five times).
    thread.Play(Sound(20000, 1000, 'c'), 5, 1);
    ASSERT_TRUE(PumpUntil([&] { return output.Events().contains(QStringLiteral("start 99")); }));
    thread.Play(Sound(20000, 1000, 'd'), 5, 1);
    ASSERT_TRUE(PumpUntil([&] { return output.Events().contains(QStringLiteral("start 100")); }));
    EXPECT_EQ(output.Events().filter(QStringLiteral("start 99")).size(), 1);
    // Stop ends it at once; nothing plays until the next Play.
    thread.Stop();
    const QStringList stopped = output.Events();
    EXPECT_EQ(stopped.last(), QStringLiteral("stop"));
    QThread::msleep(200);
    EXPECT_EQ(output.Events().filter(QStringLiteral("start")).size(), stopped.filter(QStringLiteral("start")).size());
    thread.Terminate();
}
