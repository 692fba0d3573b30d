#include "framework/qt_sound_output.h"

#include "platform/log_file.h"
#include "platform/main_thread_call.h"
#include "platform/program_module.h"
#include "framework/sound_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <memory>

namespace
{
// The sound module's player, loaded once; nil when the module is missing or
// broken (then every sound is silent, as without an audio device, and aError
// says why). aModulePath: a module of its own instead of the program's.
std::unique_ptr<TSoundPlayer> LoadSoundPlayer(const QString& aModulePath, QString& aError)
{
    const QByteArray path = QFile::encodeName(aModulePath);
    auto factory = reinterpret_cast<TSoundPlayerFactory>(
        aModulePath.isEmpty() ? VESK_RESOLVE_MODULE_EXPORT(kSoundPlayerFactoryName, &aError)
                              : ResolveProgramModule(nullptr, path.constData(), kSoundPlayerFactoryName, &aError));
    std::unique_ptr<TSoundPlayer> player(factory ? factory() : nullptr);
    if (factory && !player)
        aError = QStringLiteral("the module made no player");
    return player;
}
} // namespace

class TQtSoundOutput::TPlayer : public QObject
{
public:
    explicit TPlayer(const QString& aModulePath) : fModulePath(aModulePath) {}
    void Play(const QByteArray& aWaveImage)
    {
        if (!fLoadTried) {
            fLoadTried = true;
            QString why;
            fPlayer = LoadSoundPlayer(fModulePath, why);
            // Once: every later sound is silent for the same reason.
            if (!fPlayer)
                WriteLog(QStringLiteral("TQtSoundOutput: sounds stay silent, the sound module is missing or broken: ")
                         + why);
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
    QString fModulePath;
    std::unique_ptr<TSoundPlayer> fPlayer;
    bool fLoadTried = false;
};

TQtSoundOutput::TQtSoundOutput(const QString& aModulePath) : fGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    fPlayer = new TPlayer(aModulePath);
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

// Requests reach the player through the program's own main-thread queue: its
// lock orders the request's making on the calling thread before its end on
// the main thread, for every checker too. The guard drops a request whose
// player has gone meanwhile.
void TQtSoundOutput::Start(const QByteArray& aWaveImage)
{
    QPointer<TPlayer> player = fPlayer;
    if (!player)
        return;
    const quint64 request = fGeneration->fetch_add(1) + 1;
    std::shared_ptr<std::atomic<quint64>> generation = fGeneration;
    PostToMainThread([player, generation, request, aWaveImage] {
        if (player && generation->load() == request)
            player->Play(aWaveImage);
    });
}

void TQtSoundOutput::Stop()
{
    QPointer<TPlayer> player = fPlayer;
    if (!player)
        return;
    const quint64 request = fGeneration->fetch_add(1) + 1;
    if (QThread::currentThread() == player->thread()) {
        player->Halt();
        return;
    }
    std::shared_ptr<std::atomic<quint64>> generation = fGeneration;
    PostToMainThread([player, generation, request] {
        if (player && generation->load() == request)
            player->Halt();
    });
}
