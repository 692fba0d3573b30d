#include "framework/qt_sound_output.h"

#include "platform/program_module.h"
#include "framework/sound_player.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace
{
// The sound module's player, loaded once; nil when the module is missing or
// broken (then every sound is silent, as without an audio device).
std::unique_ptr<TSoundPlayer> LoadSoundPlayer()
{
    auto factory = reinterpret_cast<TSoundPlayerFactory>(VESK_RESOLVE_MODULE_EXPORT(kSoundPlayerFactoryName));
    return factory ? std::unique_ptr<TSoundPlayer>(factory()) : nullptr;
}
} // namespace

class TQtSoundOutput::TPlayer : public QObject
{
public:
    void Play(const QByteArray& aWaveImage)
    {
        if (!fLoadTried) {
            fLoadTried = true;
            fPlayer = LoadSoundPlayer();
        }
        if (fPlayer)
            fPlayer->Play(aWaveImage);
    }
    void Halt()
    {
        if (fPlayer)
            fPlayer->Halt();
    }

private:
    std::unique_ptr<TSoundPlayer> fPlayer;
    bool fLoadTried = false;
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
