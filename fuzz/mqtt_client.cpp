// links: vesk_framework Qt6::Core Qt6::Widgets
// The MQTT client's read path: bytes from a broker, cut into arbitrary reads,
// through the parser, the connected client and a broker resource that hands
// messages to variables (exact, wildcard, "$", JSON-path and invalid filters).
// Input: one byte n (0-7), n read sizes (1-256 bytes each, 0 = the rest),
// then the stream; the reads take the sizes in turn. A read of more packets
// than one turn of the event loop handles is finished in further turns.
#include "framework/undo_manager.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/repository.h"
#include "net/wsocket.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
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
        Broker->SetCleanSession(true); // every input starts with empty stores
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
        Client->MaxUnreleasedCount = 64;
        Client->MaxUnreleasedBytes = 1 << 20;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static int argc = 1;
    static char name[] = "fuzz_mqtt_client";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static TUndoManager* undo = [] { auto* u = new TUndoManager(); u->Lock(); return u; }();
    static TWorld* world = new TWorld();
    (void)app;
    (void)undo;
    if (aSize == 0)
        return 0;
    const size_t count = aData[0] % 8;
    if (aSize < 1 + count)
        return 0;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < count; ++i)
        sizes.push_back(aData[1 + i] == 0 ? 0 : size_t(aData[1 + i]));
    const char* stream = reinterpret_cast<const char*>(aData) + 1 + count;
    const size_t length = aSize - 1 - count;

    TMQTTClient* c = world->Client;
    TCustomWSocket* link = c->Link.get();
    c->Link->OnSessionConnected(link, 0);
    size_t pos = 0, turn = 0;
    while (pos < length) {
        size_t n = sizes.empty() ? 0 : sizes[turn++ % sizes.size()];
        if (n == 0 || n > length - pos)
            n = length - pos;
        c->ReceivedData(stream + pos, qsizetype(n));
        pos += n;
        // What one turn of the event loop left waits for the next turns.
        while (c->ReadPending())
            QCoreApplication::sendPostedEvents();
    }
    c->Link->OnSessionClosed(link, 0);
    // The closes asked for on the way.
    QCoreApplication::sendPostedEvents();
    return 0;
}
