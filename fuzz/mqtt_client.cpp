// links: vesk_framework Qt6::Core Qt6::Widgets
// The MQTT client's read path: bytes from a broker, cut into arbitrary reads,
// through the parser, the connected client and a broker resource that hands
// messages to variables (exact, wildcard, "$", JSON-path and invalid filters).
// The client's socket is connected over loopback and the login accepted, so
// that its own packets wait for answers: the variables' subscriptions and
// QoS 1 and 2 messages, with identifiers that start afresh for every input.
// Input: one byte (bits 0-2 n; bit 3 a second connection that resumes the
// session and reads the stream again; bit 4 a re-send gives a message up),
// n read sizes (1-256 bytes each, 0 = the rest), then the stream; the reads
// take the sizes in turn. A read of more packets than one turn of the event
// loop handles is finished in further turns.
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/repository.h"
#include "net/wsocket.h"
#include "fuzz_loopback.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct TWorld
{
    // Messages reach only variables that lie in a repository of the program.
    TRepository* Repository = new TRepository();
    TResourceItemList* List = new TResourceItemList();
    TResourceMQTTBroker* Broker = new TResourceMQTTBroker();
    TMQTTClient* Client = nullptr;

    TWorld()
    {
        // A fixed clock: the same input takes the same path.
        TResourceVariable::SetClock([] { return 45000.5; });
        List->SetOwner(Repository);
        Broker->SetClientID(QStringLiteral("fuzz"));
        struct TFilter { const char* Topic; TVariableParseMode Mode; TVariableDataType Type; };
        const TFilter filters[] = {
            {"#", vpmDirect, vdtText},          {"a/+", vpmDirect, vdtAnalog},
            {"a/b", vpmJSONSelector, vdtAnalog}, {"$SYS/#", vpmDirect, vdtText},
            {"+/#", vpmJSONDirect, vdtText},    {"x/#/y", vpmDirect, vdtText},
        };
        for (const TFilter& f : filters) {
            auto* v = new TResourceMQTTVariable();
            v->SetDataType(f.Type);
            v->SetSubscribeParseMode(f.Mode);
            v->SetSubscribeJSONPath(QStringLiteral("v"));
            v->MQTTSubscribeTopic()->SetEditName(QString::fromLatin1(f.Topic));
            v->MQTTSubscribeTopic()->SetQoS(qtEXACTLY_ONCE);
            List->AddToEnd(v);
            v->SetConnection(Broker);
        }
        // Creates the client; its connect timer never runs here, the
        // sessions below are opened and closed by hand.
        Broker->SetConnect(true);
        Client = Broker->Client();
        // The close that enabling asks for goes now, not on a connection
        // of an input.
        QCoreApplication::sendPostedEvents();
        Client->MaxUnreleasedCount = 64;
    }
};

// Takes what the client sent, so that its answers never fill the socket.
void Drain(int aPeer)
{
    char buf[65536];
    while (::recv(aPeer, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
    }
}

// Connects the client's socket to a new loopback peer and accepts its login;
// the peer's descriptor, -1 when no connection could be made.
int Connect(TFuzzLoopback& aLoop, TMQTTClient* aClient)
{
    int64_t mine = 0;
    const int peer = aLoop.ConnectPeer(mine);
    if (peer < 0)
        return -1;
    TCustomWSocket* link = aClient->Link.get();
    aClient->Link->Dup(mine);
    aClient->Link->OnSessionConnected(link, 0);
    static const char connack[] = {0x20, 0x02, 0x00, 0x00};
    aClient->ReceivedData(connack, sizeof(connack));
    while (aClient->ReadPending())
        QCoreApplication::sendPostedEvents();
    Drain(peer);
    return peer;
}

void Feed(TMQTTClient* aClient, int aPeer, const std::vector<size_t>& aSizes, const char* aStream, size_t aLength)
{
    size_t pos = 0, turn = 0;
    while (pos < aLength) {
        size_t n = aSizes.empty() ? 0 : aSizes[turn++ % aSizes.size()];
        if (n == 0 || n > aLength - pos)
            n = aLength - pos;
        aClient->ReceivedData(aStream + pos, qsizetype(n));
        pos += n;
        // What one turn of the event loop left waits for the next turns.
        while (aClient->ReadPending())
            QCoreApplication::sendPostedEvents();
        Drain(aPeer);
    }
}

void Disconnect(TMQTTClient* aClient, int aPeer)
{
    TCustomWSocket* link = aClient->Link.get();
    aClient->Link->Abort();
    aClient->Link->OnSessionClosed(link, 0);
    // The closes asked for on the way.
    QCoreApplication::sendPostedEvents();
    ::close(aPeer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_mqtt_client";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static TUndoManager* undo = [] { auto* u = new TUndoManager(); u->Lock(); return u; }();
    static TWorld* world = new TWorld();
    static TFuzzLoopback* loop = new TFuzzLoopback();
    (void)app;
    (void)undo;
    if (aSize == 0)
        return 0;
    const size_t count = aData[0] % 8;
    const bool resume = aData[0] & 8;
    const bool giveUp = aData[0] & 16;
    if (aSize < 1 + count)
        return 0;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < count; ++i)
        sizes.push_back(aData[1 + i] == 0 ? 0 : size_t(aData[1 + i]));
    const char* stream = reinterpret_cast<const char*>(aData) + 1 + count;
    const size_t length = aSize - 1 - count;

    TMQTTClient* c = world->Client;
    // Every input starts with empty stores and the first identifier.
    c->SetClean(true);
    c->SetMaxRetries(giveUp ? 0 : 8);
    c->Queued.Clear();
    int peer = Connect(*loop, c);
    if (peer < 0)
        return 0;
    // Messages of its own waiting for answers, beside the subscriptions.
    for (const TMQTTQOSType qos : {qtAT_LEAST_ONCE, qtEXACTLY_ONCE, qtAT_LEAST_ONCE, qtEXACTLY_ONCE})
        c->Publish("p/" + QByteArray::number(int(qos)), "m", qos, false);
    Drain(peer);
    Feed(c, peer, sizes, stream, length);
    if (resume) {
        // The session goes on on a new connection: what waits is sent again.
        Disconnect(c, peer);
        c->SetClean(false);
        peer = Connect(*loop, c);
        if (peer < 0)
            return 0;
        Feed(c, peer, sizes, stream, length);
    }
    Disconnect(c, peer);
    return 0;
}
