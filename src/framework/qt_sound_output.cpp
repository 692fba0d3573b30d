#include "framework/qt_sound_output.h"

#include "framework/sound_player.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <memory>

namespace
{
// The sound module's player, loaded once; nil when the module is missing or
// broken (then every sound is silent, as without an audio device).
std::unique_ptr<TSoundPlayer> LoadSoundPlayer()
{
    QStringList candidates;
    // Beside the program first, then where the build put it (tests run from
    // their own folders).
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/" VESK_SOUND_MODULE_NAME);
#ifdef VESK_SOUND_MODULE_PATH
    candidates << QStringLiteral(VESK_SOUND_MODULE_PATH);
#endif
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: Qt Multimedia keeps state until the process ends.
        QLibrary module(path);
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto factory = reinterpret_cast<TSoundPlayerFactory>(module.resolve(kSoundPlayerFactoryName)))
            return std::unique_ptr<TSoundPlayer>(factory());
    }
    return nullptr;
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
