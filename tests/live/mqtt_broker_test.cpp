#include <gtest/gtest.h>

#include "common/late_resolver.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_client.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/repository.h"
#include "platform/code_pages.h"
#include "mqtt_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

using namespace mqtt_test;

namespace {

// A store with one list, so that variables lie inside a repository.
struct TStore
{
    TRepository* repo = new TRepository();
    TResourceItemList* list = new TResourceItemList();
    TStore() { list->SetOwner(repo); }
    ~TStore()
    {
        list->DestroyAll();
        list->SetOwner(nullptr);
        TItem::Free(list);
        TItem::Free(repo);
    }
    TResourceMQTTVariable* Add(TResourceMQTTBroker* aBroker, const QString& aFilter, TMQTTQOSType aQos = qtAT_MOST_ONCE)
    {
        auto* v = new TResourceMQTTVariable();
        v->SetDataType(vdtText);
        v->MQTTSubscribeTopic()->SetEditName(aFilter);
        v->MQTTSubscribeTopic()->SetQoS(aQos);
        list->AddToEnd(v);
        v->SetConnection(aBroker);
        return v;
    }
};

// Log rows of TItem.Log as "text|name|state".
struct TLogProbe
{
    QStringList rows;
    TLogProbe()
    {
        TItem::SetLogHandler([this](const QString& f, const QString& e, const QString& s) { rows << f + "|" + e + "|" + s; });
    }
    ~TLogProbe() { TItem::SetLogHandler(nullptr); }
};

QStringList SubscriptionTopics(const TResourceMQTTBroker& aBroker)
{
    QStringList out;
    if (aBroker.Client())
        for (const auto& s : aBroker.Client()->Subscriptions)
            out << s.Topic + ":" + QString::number(s.Number & 3);
    out.sort();
    return out;
}

bool SubscriptionsSettled(const TResourceMQTTBroker& aBroker)
{
    return aBroker.Client() && aBroker.Client()->InFlight.Count() == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Topic filters

TEST(MqttBroker, TopicMatchesFilterTable)
{
    struct Case { const char* filter; const char* topic; bool match; };
    const Case cases[] = {
        {"a/+/c", "a/b/c", true}, {"a/#", "a/b/c", true}, {"#", "x", true},   {"+", "a/b", false},
        {"a", "A", false},        {"a/b", "a/b/", false}, {"a/b", "a/b", true}, {"", "a", false},
        {"a", "", false},         {"+/+", "/x", true},    {"/#", "/x/y", true}, {"a/+", "a", false},
        {"a/#", "a", true}, // "#" covers the parent level as brokers deliver it
        {"a/#", "ab", false},     {"a/b/#", "a", false},  {"#", "/", true},    {"a//b", "a//b", true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TResourceMQTTBroker::TopicMatchesFilter(QString(k.filter), QString(k.topic)), k.match)
            << k.filter << " / " << k.topic;
}

TEST(MqttBroker, IsValidTopicFilterTable)
{
    for (const char* ok : {"#", "+", "a/+/#", "/", "a/b", "+/+/x"})
        EXPECT_TRUE(TResourceMQTTBroker::IsValidTopicFilter(QString(ok))) << ok;
    for (const char* bad : {"", "a#", "a/#/b", "#/#", "a+", "a/b+/c"})
        EXPECT_FALSE(TResourceMQTTBroker::IsValidTopicFilter(QString(bad))) << bad;
}

namespace {

struct TTopicRow
{
    QString Topic;
    QString Filter;
    bool Delivered = false;
};

// (topic, filter, delivered) rows as a mosquitto broker delivers them,
// "$" topics and filters it refuses included (tests/data/mqtt, with the
// script that made them).
std::vector<TTopicRow> BrokerTopicTable()
{
    std::vector<TTopicRow> rows;
    QFile f(QStringLiteral(VESK_TEST_DATA_DIR "/mqtt/topic_table.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() == 3)
            rows.push_back({QString::fromUtf8(cells[0]), QString::fromUtf8(cells[1]), cells[2] == "1"});
    }
    return rows;
}

} // namespace

TEST(MqttTopics, EveryRouteDeliversWhatABrokerDelivers)
{
    const std::vector<TTopicRow> rows = BrokerTopicTable();
    ASSERT_GT(rows.size(), 1000u);
    // The plain match and the client's local match.
    for (const TTopicRow& r : rows) {
        EXPECT_EQ(TResourceMQTTBroker::TopicMatchesFilter(r.Filter, r.Topic), r.Delivered)
            << r.Filter.toStdString() << " / " << r.Topic.toStdString();
        EXPECT_EQ(TMQTTClient::LocalTopicMatch(r.Filter.toUtf8(), r.Topic.toUtf8()), r.Delivered)
            << "local " << r.Filter.toStdString() << " / " << r.Topic.toStdString();
    }
    // The broker resource's dispatch index: one variable per filter.
    TStore store;
    TResourceMQTTBroker broker;
    std::map<QString, TResourceMQTTVariable*> byFilter;
    QStringList topics;
    for (const TTopicRow& r : rows) {
        if (!byFilter.count(r.Filter))
            byFilter[r.Filter] = store.Add(&broker, r.Filter);
        if (!topics.contains(r.Topic))
            topics << r.Topic;
    }
    for (const QString& topic : topics) {
        std::map<QString, int> before;
        for (const auto& [filter, v] : byFilter)
            before[filter] = v->Captures()->Count();
        broker.DispatchReceivedMessage(topic, "p");
        for (const TTopicRow& r : rows) {
            if (r.Topic == topic) {
                EXPECT_EQ(byFilter[r.Filter]->Captures()->Count() - before[r.Filter], r.Delivered ? 1 : 0)
                    << "dispatch " << r.Filter.toStdString() << " / " << r.Topic.toStdString();
            }
        }
    }
    for (const auto& [filter, v] : byFilter)
        v->SetConnection(nullptr);
}

// ---------------------------------------------------------------------------
// Captures

TEST(MqttCaptures, BrokerKeepsOnePerTopicVariableKeepsTheLast100)
{
    double clock = 1000;
    TResourceVariable::SetClock([&] { return clock += 0.001; });
    TResourceMQTTBroker broker;
    for (int i = 0; i < 150; ++i)
        broker.Captures()->AddCapture(QString("t/%1").arg(i % 3), QString::number(i), {}, {});
    ASSERT_EQ(broker.Captures()->Count(), 3);
    EXPECT_EQ(broker.Captures()->Get(0)->GetTopic(), "t/0");
    EXPECT_EQ(broker.Captures()->Get(0)->Payload(), "147");
    EXPECT_EQ(broker.Captures()->Get(2)->Payload(), "149");
    EXPECT_GT(broker.Captures()->Get(2)->UpdateTIme(), broker.Captures()->Get(0)->UpdateTIme());
    EXPECT_FALSE(broker.Captures()->ParsedDataAvailable());

    TResourceMQTTVariable variable;
    EXPECT_TRUE(variable.Captures()->ParsedDataAvailable());
    for (int i = 0; i < 150; ++i)
        variable.Captures()->AddCapture("v", QString::number(i), "p", "e");
    ASSERT_EQ(variable.Captures()->Count(), 100);
    EXPECT_EQ(variable.Captures()->Get(0)->Payload(), "50");
    EXPECT_EQ(variable.Captures()->Get(99)->Payload(), "149");

    variable.Captures()->SetRecord(false);
    variable.Captures()->AddCapture("v", "ignored", {}, {});
    EXPECT_EQ(variable.Captures()->Get(99)->Payload(), "149");
    TResourceVariable::SetClock(nullptr);
}

// Many lists rolling at once, records freed out of order and made again
// afterwards keep every record's texts intact.
TEST(MqttCaptures, ManyListsRollAtOnceAndKeepTheirRecords)
{
    std::vector<std::unique_ptr<TResourceMQTTVariable>> variables;
    for (int v = 0; v < 300; ++v)
        variables.push_back(std::make_unique<TResourceMQTTVariable>());
    for (int round = 0; round < 130; ++round)
        for (int v = 0; v < 300; ++v)
            variables[size_t(v)]->Captures()->AddCapture(QString("v/%1").arg(v), QString("%1:%2").arg(v).arg(round),
                                                         "p", "e");
    for (int v = 0; v < 300; v += 37) {
        TResourceMQTTCaptureList* list = variables[size_t(v)]->Captures();
        ASSERT_EQ(list->Count(), 100);
        EXPECT_EQ(list->Get(0)->Payload(), QString("%1:30").arg(v));
        EXPECT_EQ(list->Get(99)->Payload(), QString("%1:129").arg(v));
        EXPECT_EQ(list->Get(50)->GetTopic(), QString("v/%1").arg(v));
    }
    // Every other list gone, then records made loose in between.
    for (size_t v = 0; v < variables.size(); v += 2)
        variables[v].reset();
    std::vector<TResourceMQTTCapture*> loose;
    for (int i = 0; i < 20000; ++i)
        loose.push_back(TResourceMQTTCapture::CreateManual("loose", QString::number(i), {}, {}));
    for (int i = 0; i < 20000; i += 7)
        EXPECT_EQ(loose[size_t(i)]->Payload(), QString::number(i));
    EXPECT_EQ(variables[1]->Captures()->Get(99)->Payload(), "1:129");
    for (TResourceMQTTCapture* c : loose)
        TItem::Free(c);
    variables.clear();
    // A record made after all were freed.
    std::unique_ptr<TResourceMQTTCapture> again(TResourceMQTTCapture::CreateManual("t", "x", {}, {}));
    EXPECT_EQ(again->Payload(), "x");
}

TEST(MqttCaptures, FilterColumnsJsonAndCopies)
{
    TResourceMQTTVariable owner;
    TResourceMQTTCaptureList* list = owner.Captures();
    list->AddCapture("home/Temp", "21", "21", "21 °C");
    list->AddCapture("home/door", "TEMPORARY", "", "");
    list->AddCapture("home/light", "on", "", "");
    list->SetFilter("temp");
    EXPECT_TRUE(list->IsItemVisible(list->Get(0)));
    EXPECT_TRUE(list->IsItemVisible(list->Get(1)));
    EXPECT_FALSE(list->IsItemVisible(list->Get(2)));
    list->SetFilter("");
    EXPECT_TRUE(list->IsItemVisible(list->Get(2)));

    TResourceMQTTCapture* c = list->Get(0);
    QString text;
    ASSERT_TRUE(c->GetColumnText(0, 0, text));
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$").match(text).hasMatch()) << text.toStdString();
    ASSERT_TRUE(c->GetColumnText(0, 4, text));
    EXPECT_EQ(text, "21 °C");
    EXPECT_FALSE(c->GetColumnText(0, 5, text));

    // "Topic" names a capture that has no name; it is never written.
    TResourceMQTTCapture loaded;
    TDocumentReader().LoadFromJSONString(loaded, R"({"Object":{"Classname":"TResourceMQTTCapture","Topic":"x/y","UpdateTime":45000.5,"Payload":"p","Parsed":"q","Evaluated":"r"}})");
    EXPECT_EQ(loaded.GetTopic(), "x/y");
    EXPECT_EQ(loaded.UpdateTIme(), 45000.5);
    const std::string saved = TDocumentWriter::SaveToJSONUtf8(loaded, 0);
    EXPECT_EQ(saved.find("\"Topic\""), std::string::npos);
    TResourceMQTTCapture again;
    TDocumentReader().LoadFromJSONUtf8(again, saved);
    EXPECT_EQ(again.GetTopic(), "x/y") << saved;
    EXPECT_EQ(again.Payload(), "p");

    // Clones keep payload, texts and time.
    std::unique_ptr<TResourceItem> copy(c->CloneItem(0, nullptr));
    auto* cc = dynamic_cast<TResourceMQTTCapture*>(copy.get());
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->GetTopic(), "home/Temp");
    EXPECT_EQ(cc->Evaluated(), "21 °C");
    EXPECT_EQ(cc->UpdateTIme(), c->UpdateTIme());

    // A list read without its flags records and shows.
    TResourceMQTTCaptureList bare;
    TDocumentReader().LoadFromJSONString(bare, R"({"Object":{"Classname":"TResourceMQTTCaptureList"}})");
    EXPECT_TRUE(bare.Record());
    EXPECT_TRUE(bare.Show());
}

// ---------------------------------------------------------------------------
// Variables and the broker resource without a network

TEST(MqttVariable, ReceivePayloadDecodesUtf8AndRespectsDisabledReception)
{
    TResourceMQTTVariable v;
    v.SetDataType(vdtText);
    // The broker hands bytes as one character each (Windows-1252).
    v.ReceivePayload("t", CodePageToUnicode(QByteArray("Gr\xC3\xBC\xC3\x9F" "e"), 0));
    EXPECT_EQ(v.SourceData(), QString::fromUtf8("Grüße"));
    ASSERT_EQ(v.Captures()->Count(), 1);
    EXPECT_EQ(v.Captures()->Get(0)->Payload(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(v.Captures()->Get(0)->Parsed(), v.Value().Parsed);
    // Bytes 0x80..0x9F arrive as their Windows-1252 characters and go back unchanged.
    v.ReceivePayload("t", QString::fromUtf8("\xE2\x82\xAC"));   // "€" = byte 0x80 alone: not UTF-8
    EXPECT_EQ(v.SourceData(), QString(QChar(0xFFFD)));

    v.SetReceiptionDisabled(true);
    v.ReceivePayload("t", "7");
    EXPECT_EQ(v.SourceData(), QString(QChar(0xFFFD)));
    EXPECT_EQ(v.Captures()->Count(), 2);
}

TEST(MqttVariable, EveryByteRoundTripsThroughTheSingleByteCodePage)
{
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = CodePageToUnicode(all, 0);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(UnicodeToCodePage(text, 0), all);
}

TEST(MqttVariable, DroppedCaptureConfiguresTheVariable)
{
    TResourceMQTTBroker broker;
    for (const auto& [payload, mode] : {std::pair{QString(R"({"temp": 21.5})"), vpmJSONSelector},
                                        std::pair{QString("42"), vpmDirect}}) {
        std::unique_ptr<TResourceMQTTCapture> capture(TResourceMQTTCapture::CreateManual("room/1", payload, "", ""));
        std::unique_ptr<TResourceMQTTVariable> v(TResourceMQTTVariable::CreateManual(&broker, capture.get()));
        EXPECT_EQ(v->Connection(), &broker);
        EXPECT_EQ(v->MQTTSubscribeTopic()->EditName(), "room/1");
        EXPECT_EQ(v->SubscribeParseMode(), mode);
        ASSERT_EQ(v->Captures()->Count(), 1);
        EXPECT_EQ(v->Captures()->Get(0)->Payload(), payload);
        EXPECT_NE(v->Captures()->Get(0), capture.get());
        EXPECT_EQ(v->SourceData(), payload);
        EXPECT_FALSE(v->DoApply(true, &broker, nullptr));
        v->SetConnection(nullptr);
    }
}

TEST(MqttVariable, JsonRoundTripWithoutRetain)
{
    TResourceMQTTVariable v;
    v.MQTTSubscribeTopic()->SetEditName("a/+");
    v.MQTTSubscribeTopic()->SetQoS(qtEXACTLY_ONCE);
    v.Captures()->AddCapture("a/b", "1", "1", "1");
    const std::string saved = TDocumentWriter::SaveToJSONUtf8(v, 0);
    EXPECT_NE(saved.find("\"QoS\":\"qtEXACTLY_ONCE\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"Retain\""), std::string::npos);

    std::string withRetain = saved;
    withRetain.insert(withRetain.find("\"QoS\""), "\"Retain\":true,");
    TResourceMQTTVariable loaded;
    TDocumentReader().LoadFromJSONUtf8(loaded, withRetain);
    EXPECT_EQ(loaded.MQTTSubscribeTopic()->EditName(), "a/+");
    EXPECT_EQ(loaded.MQTTSubscribeTopic()->QoS(), qtEXACTLY_ONCE);
    EXPECT_FALSE(loaded.MQTTSubscribeTopic()->Retain());
    EXPECT_EQ(loaded.MQTTSubscribeTopic()->Owner(), &loaded);
    ASSERT_EQ(loaded.Captures()->Count(), 1);
    EXPECT_EQ(loaded.Captures()->Get(0)->GetTopic(), "a/b");
    EXPECT_TRUE(loaded.Captures()->ParsedDataAvailable());

    // Missing objects are made empty.
    TResourceMQTTVariable bare;
    TDocumentReader().LoadFromJSONString(bare, R"({"Object":{"Classname":"TResourceMQTTVariable"}})");
    ASSERT_NE(bare.Captures(), nullptr);
    EXPECT_EQ(bare.MQTTSubscribeTopic()->EditName(), "");
    EXPECT_EQ(bare.MQTTSubscribeTopic()->QoS(), qtAT_MOST_ONCE);
}

TEST(MqttBroker, DefaultsJsonKeysAndZeroValuesOnLoad)
{
    TResourceMQTTBroker b;
    EXPECT_EQ(b.Port(), 1883);
    EXPECT_EQ(b.KeepAlive(), 60);
    EXPECT_EQ(b.ConnectTimeout(), 10);
    EXPECT_FALSE(b.CleanSession());
    EXPECT_FALSE(b.Connect());
    EXPECT_TRUE(b.Captures()->Record());
    EXPECT_TRUE(b.Captures()->Show());
    EXPECT_EQ(b.GetDefaultName(), "Neue Verbindung");
    EXPECT_EQ(b.GetImageIndex(), 103);

    b.SetAddress("mqtt.local");
    b.SetUsername("u");
    b.SetPassword("p");
    const std::string saved = TDocumentWriter::SaveToJSONUtf8(b, 0);
    const char* order[] = {"\"Address\"", "\"Port\"", "\"Connect\"", "\"Username\"", "\"Password\"", "\"ClientID\"",
                           "\"KeepAlive\"", "\"ConnectTimeout\"", "\"CleanSession\"", "\"Captures\""};
    size_t last = 0;
    for (const char* key : order) {
        const size_t at = saved.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(saved.find("\"Password\":\"p\""), std::string::npos);

    TResourceMQTTBroker loaded;
    TDocumentReader().LoadFromJSONString(loaded, R"({"Object":{"Classname":"TResourceMQTTBroker","Address":"h"}})");
    EXPECT_EQ(loaded.Address(), "h");
    EXPECT_EQ(loaded.Port(), 0);
    EXPECT_EQ(loaded.KeepAlive(), 0);
    EXPECT_EQ(loaded.ConnectTimeout(), 0);
    EXPECT_TRUE(loaded.Captures()->Record());
}

TEST(MqttBroker, DispatchReachesMatchingVariablesInAStoreBeforeTheBrokerCapture)
{
    double clock = 2000;
    TResourceVariable::SetClock([&] { return clock += 0.001; });
    TResourceMQTTBroker broker;
    {
        TStore store;
        auto* plus = store.Add(&broker, "a/+");
        auto* hash = store.Add(&broker, "a/#");
        auto* other = store.Add(&broker, "b");
        auto* invalid = store.Add(&broker, "a/x#");
        TResourceMQTTVariable loose; // not in a store
        loose.MQTTSubscribeTopic()->SetEditName("a/x");
        loose.SetConnection(&broker);
        TClipboardRepository copies; // a store, but no repository
        auto* copied = new TResourceMQTTVariable();
        copied->MQTTSubscribeTopic()->SetEditName("a/x");
        copies.Objects()->AddToEnd(copied);
        copied->SetConnection(&broker);

        broker.DispatchReceivedMessage("a/x", QString::fromLatin1("\xE4"));
        EXPECT_EQ(plus->Captures()->Count(), 1);
        EXPECT_EQ(hash->Captures()->Count(), 1);
        EXPECT_EQ(other->Captures()->Count(), 0);
        EXPECT_EQ(invalid->Captures()->Count(), 0);
        EXPECT_EQ(loose.Captures()->Count(), 0);
        EXPECT_EQ(copied->Captures()->Count(), 0);
        ASSERT_EQ(broker.Captures()->Count(), 1);
        // The broker shows the byte through Windows-1252; the variable's UTF-8 decoding fails.
        EXPECT_EQ(broker.Captures()->Get(0)->Payload(), QString::fromUtf8("ä"));
        EXPECT_EQ(hash->SourceData(), QString(QChar(0xFFFD)));
        EXPECT_LT(hash->ValueChangeTime(), broker.Captures()->Get(0)->UpdateTIme());
        // "a/#" also takes "a"; the filter "a/x#" is not valid and takes nothing, not even "a/x#".
        broker.DispatchReceivedMessage("a", "1");
        EXPECT_EQ(hash->Captures()->Count(), 2);
        EXPECT_EQ(plus->Captures()->Count(), 1);
        broker.DispatchReceivedMessage("a/x#", "2");
        EXPECT_EQ(invalid->Captures()->Count(), 0);
        loose.SetConnection(nullptr);
        copied->SetConnection(nullptr);
    }
    TResourceVariable::SetClock(nullptr);
}

// ---------------------------------------------------------------------------
// Dispatch index: which variables a message reaches, and in which order, must
// follow every change of links, filters and places as a walk over the links would.

namespace {

// Records the names of the variables a message reached, in the order reached.
struct TReachProbe
{
    TResourceMQTTBroker& broker;
    QStringList order;
    void Watch(TResourceMQTTVariable* aVariable, const QString& aName)
    {
        aVariable->fEditCallback = [this, aName](TResourceItem*, int aType) {
            if (aType == ectValueChanged)
                order << aName;
        };
    }
    QString Reached(const QString& aTopic)
    {
        order.clear();
        broker.DispatchReceivedMessage(aTopic, "1");
        return order.join(',');
    }
};

} // namespace

TEST(MqttBroker, DispatchFollowsRenamesMovesAndBindings)
{
    TResourceMQTTBroker broker;
    broker.Captures()->SetRecord(false);
    TStore store;
    TReachProbe probe{broker, {}};
    auto* a = store.Add(&broker, "s/a");
    auto* b = store.Add(&broker, "s/b");
    probe.Watch(a, "a");
    probe.Watch(b, "b");
    EXPECT_EQ(probe.Reached("s/a"), "a");

    // The subscribe topic renamed: exact to exact, to a wildcard, back to exact.
    a->MQTTSubscribeTopic()->SetEditName("s/c");
    EXPECT_EQ(probe.Reached("s/a"), "");
    EXPECT_EQ(probe.Reached("s/c"), "a");
    a->MQTTSubscribeTopic()->SetEditName("s/+");
    EXPECT_EQ(probe.Reached("s/b"), "a,b");
    a->MQTTSubscribeTopic()->SetEditName("s/b");
    EXPECT_EQ(probe.Reached("s/b"), "a,b");
    EXPECT_EQ(probe.Reached("s/c"), "");
    a->MQTTSubscribeTopic()->SetEditName("");
    EXPECT_EQ(probe.Reached("s/b"), "b");
    a->MQTTSubscribeTopic()->SetEditName("s/b");

    // Taken out of the store it stays bound but is not reached; back in, it is
    // reached again at its old place in the links.
    store.list->Remove(a);
    EXPECT_EQ(probe.Reached("s/b"), "b");
    // Renamed while outside the store: the new name counts once it is back.
    a->MQTTSubscribeTopic()->SetEditName("s/d");
    store.list->AddToEnd(a);
    EXPECT_EQ(probe.Reached("s/b"), "b");
    EXPECT_EQ(probe.Reached("s/d"), "a");
    a->MQTTSubscribeTopic()->SetEditName("s/b");
    // The whole list leaves the repository and comes back.
    store.list->SetOwner(nullptr);
    EXPECT_EQ(probe.Reached("s/b"), "");
    store.list->SetOwner(store.repo);
    EXPECT_EQ(probe.Reached("s/b"), "a,b");

    // A variable bound after the first messages.
    auto* c = store.Add(&broker, "s/#");
    probe.Watch(c, "c");
    EXPECT_EQ(probe.Reached("s/b"), "a,b,c");
    // Unbound, then bound again: it moves to the end of the links.
    b->SetConnection(nullptr);
    EXPECT_EQ(probe.Reached("s/b"), "a,c");
    b->SetConnection(&broker);
    EXPECT_EQ(probe.Reached("s/b"), "a,c,b");
    // Freed while bound.
    store.list->Remove(c);
    TItem::Free(c);
    EXPECT_EQ(probe.Reached("s/b"), "a,b");
    // A subscribe topic read from JSON in place.
    TResourceMQTTTopic source;
    source.SetEditName("s/e");
    TDocumentReader().LoadFromJSONUtf8(*a->MQTTSubscribeTopic(), TDocumentWriter::SaveToJSONUtf8(source, 0));
    ASSERT_EQ(a->MQTTSubscribeTopic()->EditName(), "s/e");
    EXPECT_EQ(probe.Reached("s/b"), "b");
    EXPECT_EQ(probe.Reached("s/e"), "a");
}

TEST(MqttBroker, WildcardAndExactFiltersForOneTopicKeepTheOrderOfTheLinks)
{
    TResourceMQTTBroker broker;
    broker.Captures()->SetRecord(false);
    TStore store;
    TReachProbe probe{broker, {}};
    const QStringList filters = {"x/y", "#", "x/+", "x/y", "+/y", "x/#", "y", "x/y/z", "+/+/+", "x/y/#"};
    for (int i = 0; i < filters.size(); ++i)
        probe.Watch(store.Add(&broker, filters[i]), QString::number(i));
    struct Case { const char* topic; const char* reached; };
    const Case cases[] = {
        {"x/y", "0,1,2,3,4,5,9"}, {"x", "1,5"},   {"x/y/z", "1,5,7,8,9"}, {"y", "1,6"},
        {"q/y", "1,4"},           {"x/", "1,2,5"}, {"", ""},               {"X/y", "1,4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(probe.Reached(c.topic), c.reached) << c.topic;
}

TEST(MqttBroker, ChangesWhileApplyingAMessageCountForTheRestOfIt)
{
    // The first variable reached changes links or filters of later ones; the
    // rest of the message goes where a walk over the links as they are now goes.
    struct Case
    {
        const char* name;
        bool unbindNext;
        const char* first;  // reached by the message that made the changes
        const char* second; // by the next one on the same topic
    };
    const Case cases[] = {
        {"rename and bind", false, "0,1,2,3,late", "0,1,2,3,late"},
        {"unbind, rename and bind", true, "0,2,3,late", "0,2,3,late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TResourceMQTTBroker broker;
        broker.Captures()->SetRecord(false);
        TStore store;
        TReachProbe probe{broker, {}};
        auto* v0 = store.Add(&broker, "t");
        auto* v1 = store.Add(&broker, "t");
        auto* v2 = store.Add(&broker, "u");
        auto* v3 = store.Add(&broker, "t/#");
        probe.Watch(v1, "1");
        probe.Watch(v2, "2");
        probe.Watch(v3, "3");
        bool once = true;
        v0->fEditCallback = [&](TResourceItem*, int aType) {
            if (aType != ectValueChanged)
                return;
            probe.order << "0";
            if (!once)
                return;
            once = false;
            if (c.unbindNext)
                v1->SetConnection(nullptr);
            v2->MQTTSubscribeTopic()->SetEditName("t");
            probe.Watch(store.Add(&broker, "+"), "late");
        };
        EXPECT_EQ(probe.Reached("t"), c.first);
        EXPECT_EQ(probe.Reached("t"), c.second);
        EXPECT_EQ(probe.Reached("u"), "late");
    }
}

// ---------------------------------------------------------------------------
// End to end with mosquitto

TEST(MqttBroker, KeepsSubscriptionsEqualToVariablesAndAppliesMessages)
{
    TMosquitto mosquitto;
    ASSERT_TRUE(mosquitto.Ready());
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("Haus");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(mosquitto.Port()));
    TStore store;
    auto* temp = store.Add(&broker, "home/+/temp", qtAT_LEAST_ONCE);
    auto* all = store.Add(&broker, "home/#");
    auto* same = store.Add(&broker, "home/#");
    auto* upper = store.Add(&broker, "HOME/#");
    (void)same;
    temp->SetSubscribeParseMode(vpmJSONSelector);
    temp->SetSubscribeJSONPath("value");

    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    EXPECT_TRUE(log.rows.contains("Haus|Verbindung erfolgreich hergestellt.|"));
    EXPECT_FALSE(broker.AssignedClient().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
    EXPECT_EQ(SubscriptionTopics(broker), (QStringList{"#:0", "HOME/#:0", "home/#:0", "home/+/temp:1"}));

    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "home/kitchen/temp", R"({"value": 21.5})", 1));
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "home/kitchen/temp", R"({"value": 22})", 0));
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "home", "root", 0));
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "garden", QByteArray("gr\xC3\xBCn"), 2));
    ASSERT_TRUE(WaitUntil([&] { return broker.Captures()->FindByTopic("garden") != nullptr; }));
    EXPECT_EQ(temp->Captures()->Count(), 2);
    EXPECT_EQ(temp->Value().Parsed, "22");
    EXPECT_EQ(temp->Captures()->Get(0)->Parsed(), "21.5");
    EXPECT_EQ(all->Captures()->Count(), 3); // "home" too
    EXPECT_EQ(upper->Captures()->Count(), 0);
    EXPECT_EQ(broker.Captures()->Count(), 3); // one per topic
    EXPECT_EQ(broker.Captures()->FindByTopic("home/kitchen/temp")->Payload(), R"({"value": 22})");
    // The broker capture shows the raw bytes as Windows-1252 text.
    EXPECT_EQ(broker.Captures()->FindByTopic("garden")->Payload(), QString::fromLatin1("gr\xC3\xBCn"));

    // Renaming a filter moves the subscription; recording off drops "#".
    upper->MQTTSubscribeTopic()->SetEditName("garden");
    broker.Captures()->SetRecord(false);
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
    EXPECT_EQ(SubscriptionTopics(broker), (QStringList{"garden:0", "home/#:0", "home/+/temp:1"}));
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "garden", "wet", 0));
    ASSERT_TRUE(WaitUntil([&] { return upper->Captures()->Count() == 1; }));
    EXPECT_EQ(upper->SourceData(), "wet");
    EXPECT_EQ(broker.Captures()->FindByTopic("garden")->Payload(), QString::fromLatin1("gr\xC3\xBCn"));

    // A variable leaving the broker takes its subscription with it (once the edit is done).
    upper->SetConnection(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker) && SubscriptionTopics(broker).size() == 2; }));
    EXPECT_EQ(SubscriptionTopics(broker), (QStringList{"home/#:0", "home/+/temp:1"}));

    // Publishing a key's payload: Windows-1252 bytes on the wire.
    TMosquittoSub sub(mosquitto.Port(), "cmd", 1);
    ASSERT_TRUE(sub.WaitSubscribed());
    TResourceMQTTTopic cmd;
    cmd.SetEditName("cmd");
    cmd.SetQoS(qtAT_LEAST_ONCE);
    broker.Publish(&cmd, QString::fromUtf8("an ä"));
    ASSERT_TRUE(sub.WaitFinished());
    EXPECT_TRUE(sub.Raw().contains("\ncmd an \xE4\n")) << sub.Raw().toHex().toStdString();

    broker.SetConnect(false);
    ASSERT_TRUE(WaitUntil([&] { return log.rows.last().startsWith("Haus|Verbindung ordnungs"); }));
    EXPECT_FALSE(broker.GetConnected());
    EXPECT_EQ(log.rows.last(), "Haus|Verbindung ordnungsgemäß geschlossen.|");
    EXPECT_TRUE(broker.Client()->Subscriptions.empty());
    // Not connected: publishing does nothing.
    const int inFlight = broker.Client()->InFlight.Count();
    broker.Publish(&cmd, "x");
    EXPECT_EQ(broker.Client()->InFlight.Count(), inFlight);
}

// What mosquitto's log (log_type all) says it did for one client.
struct TMosquittoLog
{
    int topicsSubscribed = 0; // topic lines of SUBSCRIBE packets
    int unsubscribes = 0;
    int retainedSent = 0; // PUBLISH sent with the retain flag
    explicit TMosquittoLog(const QString& aFile, const QString& aClient)
    {
        QFile f(aFile);
        if (!f.open(QIODevice::ReadOnly))
            return;
        bool inSubscribe = false;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QString text = line.section(QStringLiteral(": "), 1);
            if (text.startsWith(u'\t')) {
                topicsSubscribed += inSubscribe ? 1 : 0;
                continue;
            }
            inSubscribe = text == "Received SUBSCRIBE from " + aClient;
            unsubscribes += text == "Received UNSUBSCRIBE from " + aClient ? 1 : 0;
            retainedSent += text.startsWith("Sending PUBLISH to " + aClient + " (") && text.contains(", r1, ") ? 1 : 0;
        }
    }
};

// 40 variables asking for QoS 2 added one by one, each getting the value the
// broker keeps for its topic, from a broker that grants QoS 1 at most: each
// topic is subscribed once and its kept value sent once; a lower grant is no
// reason to subscribe again, and nothing is unsubscribed.
TEST(MqttBroker, VariablesAddedOneByOneSubscribeTheirTopicOnceWhateverQoSIsGranted)
{
    TMosquitto mosquitto(QString(), QString(), 0, QStringLiteral("max_qos 1\n"), true);
    ASSERT_TRUE(mosquitto.Ready());
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(MosquittoPub(mosquitto.Port(), QStringLiteral("kept/%1").arg(i), "v" + QByteArray::number(i), 1, {"-r"}));
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(mosquitto.Port()));
    broker.SetClientID("tessaro-kept");
    broker.Captures()->SetRecord(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    TStore store;
    std::vector<TResourceMQTTVariable*> variables;
    for (int i = 0; i < kCount; ++i) {
        auto* v = store.Add(&broker, QStringLiteral("kept/%1").arg(i), qtEXACTLY_ONCE);
        variables.push_back(v);
        ASSERT_TRUE(WaitUntil([&] { return v->SourceData() == QStringLiteral("v%1").arg(i); })) << i;
    }
    // Settled: every SUBACK came, and whatever the broker still sends came with it.
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
    RunFor(300);
    for (const TMQTTSubscription& s : broker.Client()->Subscriptions)
        EXPECT_EQ(s.Number & 3, 1u) << s.Topic.toStdString() << ": granted QoS 1";
    EXPECT_EQ(int(broker.Client()->Subscriptions.size()), kCount);
    for (TResourceMQTTVariable* v : variables)
        EXPECT_EQ(v->Captures()->Count(), 1) << v->MQTTSubscribeTopic()->EditName().toStdString();
    // The broker writes its log as it goes: once it shows every kept value
    // sent, the subscriptions before them are in it too.
    const auto log = [&] { return TMosquittoLog(mosquitto.LogFile(), QStringLiteral("tessaro-kept")); };
    ASSERT_TRUE(WaitUntil([&] { return log().retainedSent >= kCount; }));
    RunFor(300);
    EXPECT_EQ(log().topicsSubscribed, kCount);
    EXPECT_EQ(log().retainedSent, kCount);
    EXPECT_EQ(log().unsubscribes, 0);
    broker.SetConnect(false);
}

// A variable added on a topic another one subscribed already takes the value
// the broker keeps for it; the first one keeps the newer value it got since.
TEST(MqttBroker, ASecondVariableOfASubscribedTopicTakesTheKeptValue)
{
    TMosquitto mosquitto;
    ASSERT_TRUE(mosquitto.Ready());
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "haus/hum", "55.5", 1, {"-r"}));
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(mosquitto.Port()));
    TStore store;
    auto* first = store.Add(&broker, "haus/hum");
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return first->SourceData() == "55.5"; }));
    // Not kept: only the subscribers hear it.
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "haus/hum", "56", 0));
    ASSERT_TRUE(WaitUntil([&] { return first->SourceData() == "56"; }));

    auto* second = store.Add(&broker, "haus/hum");
    ASSERT_TRUE(WaitUntil([&] { return second->SourceData() == "55.5"; }));
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
    RunFor(300);
    EXPECT_EQ(first->SourceData(), "56");
    EXPECT_EQ(first->Captures()->Count(), 2);
    EXPECT_EQ(second->Captures()->Count(), 1);
    // Both hear what comes next.
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "haus/hum", "57", 0));
    ASSERT_TRUE(WaitUntil([&] { return first->SourceData() == "57" && second->SourceData() == "57"; }));
    broker.SetConnect(false);
}

// A variable on a wildcard filter takes the value the broker keeps for each
// topic the filter matches, each captured; a second variable on the filter
// takes them all as well, and the first does not take them again; a
// variable on one of the topics takes its own. What comes next reaches each
// once.
TEST(MqttBroker, AWildcardVariableTakesTheKeptValueOfEveryTopicItMatches)
{
    for (const TBrokerKind kind : {TBrokerKind::Mosquitto, TBrokerKind::Aedes}) {
        SCOPED_TRACE(BrokerKindName(kind));
        TAnyBroker peer(kind);
        ASSERT_TRUE(peer.Ready());
        for (const char* t : {"a", "b", "c"})
            ASSERT_TRUE(MosquittoPub(peer.Port(), QStringLiteral("haus/%1").arg(t), t, 1, {"-r"}));
        TResourceMQTTBroker broker;
        broker.SetAddress("127.0.0.1");
        broker.SetPort(quint16(peer.Port()));
        broker.Captures()->SetRecord(false);
        TStore store;
        auto* first = store.Add(&broker, "haus/#");
        broker.SetConnect(true);
        // The captures as "topic payload", sorted.
        const auto captured = [](TResourceMQTTVariable* aVariable) {
            QStringList out;
            for (int i = 0; i < aVariable->Captures()->Count(); ++i)
                out << aVariable->Captures()->Get(i)->GetTopic() + " " + aVariable->Captures()->Get(i)->Payload();
            out.sort();
            return out;
        };
        const QStringList all{"haus/a a", "haus/b b", "haus/c c"};
        ASSERT_TRUE(WaitUntil([&] { return captured(first) == all; })) << captured(first).join(", ").toStdString();
        auto* second = store.Add(&broker, "haus/#");
        ASSERT_TRUE(WaitUntil([&] { return captured(second) == all; })) << captured(second).join(", ").toStdString();
        auto* third = store.Add(&broker, "haus/b");
        ASSERT_TRUE(WaitUntil([&] { return captured(third) == QStringList{"haus/b b"}; }));
        ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
        RunFor(300);
        EXPECT_EQ(captured(first), all);
        EXPECT_EQ(captured(second), all);
        ASSERT_TRUE(MosquittoPub(peer.Port(), "haus/b", "b2", 0));
        ASSERT_TRUE(WaitUntil([&] {
            return first->SourceData() == "b2" && second->SourceData() == "b2" && third->SourceData() == "b2";
        }));
        RunFor(300);
        EXPECT_EQ(first->Captures()->Count(), 4);
        EXPECT_EQ(second->Captures()->Count(), 4);
        EXPECT_EQ(third->Captures()->Count(), 2);
        broker.SetConnect(false);
    }
}

// A subscription taken away while its UNSUBSCRIBE is lost with the line (a
// kept session): the next connection sends the UNSUBSCRIBE again, and the
// topic no longer arrives. Both ways a person takes one away: a variable
// leaves the broker, the capture list stops recording ("#").
TEST(MqttBroker, AnUnsubscribeLostWithTheLineGoesAgainAndTheTopicNoLongerArrives)
{
    for (const TBrokerKind kind : {TBrokerKind::Mosquitto, TBrokerKind::Aedes}) {
        for (const bool captures : {false, true}) {
            SCOPED_TRACE(std::string(BrokerKindName(kind)) + (captures ? ", recording switched off" : ", variable left"));
            TAnyBroker peer(kind);
            ASSERT_TRUE(peer.Ready());
            TScriptedBroker relay(QStringLiteral("cut_relay.py"), {QString::number(peer.Port()), "unsubscribe"});
            TResourceMQTTBroker broker;
            broker.SetAddress("127.0.0.1");
            broker.SetPort(quint16(relay.Port()));
            broker.SetClientID(QStringLiteral("unsub-%1-%2").arg(BrokerKindName(kind)).arg(captures));
            broker.Captures()->SetRecord(captures);
            TStore store;
            // Recording, "#" brings "gone/a"; else a variable of its own.
            auto* gone = captures ? nullptr : store.Add(&broker, "gone/a");
            auto* kept = store.Add(&broker, "kept/t");
            broker.SetConnect(true);
            ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected() && SubscriptionsSettled(broker); }));
            broker.Client()->ReconnectDelay = 100;
            QStringList arrived;
            const auto hooked = broker.Client()->OnMsg;
            broker.Client()->OnMsg = [&arrived, hooked](TMQTTClient* aSender, const QByteArray& aTopic,
                                                        const QByteArray& aPayload, TMQTTQOSType aQos, bool aRetained) {
                arrived << QString::fromUtf8(aTopic + ' ' + aPayload);
                hooked(aSender, aTopic, aPayload, aQos, aRetained);
            };
            // Taken away: the relay keeps the UNSUBSCRIBE from the broker and cuts the line.
            if (captures)
                broker.Captures()->SetRecord(false);
            else
                gone->SetConnection(nullptr);
            ASSERT_TRUE(WaitUntil([&] { return relay.Count("CUT ") == 1; }));
            EXPECT_EQ(relay.Lines().filter(QRegularExpression("^CUT 1 UNSUBSCRIBE ")).size(), 1);
            ASSERT_TRUE(WaitUntil([&] { return relay.Count("CONN ") == 2 && broker.GetConnected(); }));
            ASSERT_TRUE(WaitUntil([&] { return SubscriptionsSettled(broker); }));
            arrived.clear();
            ASSERT_TRUE(MosquittoPub(peer.Port(), "gone/a", "after", 1));
            ASSERT_TRUE(MosquittoPub(peer.Port(), "kept/t", "after", 1));
            ASSERT_TRUE(WaitUntil([&] { return kept->SourceData() == "after"; }));
            RunFor(300);
            EXPECT_EQ(arrived, QStringList{"kept/t after"});
            if (gone) {
                EXPECT_EQ(gone->Captures()->Count(), 0);
            }
            EXPECT_EQ(SubscriptionTopics(broker), QStringList{"kept/t:0"});
            EXPECT_EQ(broker.Client()->UnsubscribesPending(), 0);
            broker.SetConnect(false);
        }
    }
}

// A renamed subscribe topic drops what came for the old one at once; the
// variable stays invalid until the new topic delivers.
TEST(MqttBroker, ARenamedTopicDropsTheValueOfTheOldOne)
{
    TMosquitto mosquitto;
    ASSERT_TRUE(mosquitto.Ready());
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "licht/1", "ON", 1, {"-r"}));
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(mosquitto.Port()));
    TStore store;
    auto* light = store.Add(&broker, "licht/1");
    light->SetDataType(vdtDigital);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return light->SourceData() == "ON"; }));
    EXPECT_EQ(light->Value().State, vvsValid);

    light->MQTTSubscribeTopic()->SetEditName("licht/10");
    EXPECT_EQ(light->SourceData(), "");
    EXPECT_EQ(light->Value().State, vvsInvalid);
    EXPECT_EQ(light->ValueChangeTime(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        return SubscriptionTopics(broker) == QStringList{"#:0", "licht/10:0"} && SubscriptionsSettled(broker);
    }));
    RunFor(300);
    EXPECT_EQ(light->SourceData(), "");
    EXPECT_EQ(light->Value().State, vvsInvalid);
    ASSERT_TRUE(MosquittoPub(mosquitto.Port(), "licht/10", "OFF", 0));
    ASSERT_TRUE(WaitUntil([&] { return light->SourceData() == "OFF"; }));
    EXPECT_EQ(light->Value().State, vvsValid);
    broker.SetConnect(false);
}

// A topic the broker refuses (SUBACK 0x80) is named once in the event list
// and not asked for again while variables come and go, a second variable on
// it included; the other topics are subscribed as usual.
TEST(MqttBroker, ARefusedTopicIsToldOnceAndNotAskedForAgain)
{
    TAedes aedes(0, QStringLiteral("geheim/"));
    ASSERT_TRUE(aedes.Ready());
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("Haus");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(aedes.Port()));
    broker.Captures()->SetRecord(false);
    TStore store;
    store.Add(&broker, "geheim/x", qtAT_LEAST_ONCE);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected() && SubscriptionsSettled(broker); }));
    const auto refusals = [&] { return log.rows.filter(QStringLiteral("|Subscription abgelehnt!|")); };
    ASSERT_TRUE(WaitUntil([&] { return !refusals().isEmpty(); }));
    const auto asked = [&](const QString& aTopic) {
        return aedes.Lines().filter(QRegularExpression("^ASK \\S+ " + QRegularExpression::escape(aTopic) + " ")).size();
    };
    store.Add(&broker, "haus/a", qtAT_LEAST_ONCE);
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionTopics(broker).contains("haus/a:1") && SubscriptionsSettled(broker); }));
    // A second variable on the refused topic, synced on its own.
    store.Add(&broker, "geheim/x", qtAT_LEAST_ONCE);
    RunFor(300);
    store.Add(&broker, "haus/b", qtAT_LEAST_ONCE);
    ASSERT_TRUE(WaitUntil([&] { return SubscriptionTopics(broker).contains("haus/b:1") && SubscriptionsSettled(broker); }));
    ASSERT_TRUE(WaitUntil([&] { return asked("haus/b") == 1; }));
    RunFor(300);
    EXPECT_EQ(asked("geheim/x"), 1);
    EXPECT_EQ(asked("haus/a"), 1);
    ASSERT_EQ(refusals().size(), 1) << log.rows.join('\n').toStdString();
    EXPECT_TRUE(refusals().first().startsWith(QString::fromUtf8("Haus|Subscription abgelehnt!|Der Broker lässt „geheim/x“ nicht zu")))
        << refusals().first().toStdString();
    broker.SetConnect(false);
}

TEST(MqttBroker, LostConnectionAndRetryFailureAreLogged)
{
    TLogProbe log;
    {
        TMosquitto mosquitto;
        ASSERT_TRUE(mosquitto.Ready());
        TResourceMQTTBroker broker;
        broker.SetEditName("B");
        broker.SetAddress("127.0.0.1");
        broker.SetPort(quint16(mosquitto.Port()));
        broker.SetConnect(true);
        ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
        mosquitto.Kill();
        ASSERT_TRUE(WaitUntil([&] { return !broker.GetConnected(); }));
        EXPECT_EQ(log.rows.last(), "B|Verbindung unterbrochen und beendet.|");
        // A killed broker may also reset the connection first ("B|Verbindungsfehler!|
        // Verbindung vom Broker zurückgesetzt"), as a loaded machine shows.
    }
    {
        TScriptedBroker peer("noack");
        TResourceMQTTBroker broker;
        broker.SetEditName("S");
        broker.SetAddress("127.0.0.1");
        broker.SetPort(quint16(peer.Port()));
        broker.Captures()->SetRecord(false);
        broker.SetConnect(true);
        ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
        broker.Client()->SetRetryTime(1);
        TResourceMQTTTopic topic;
        topic.SetEditName("t");
        topic.SetQoS(qtAT_LEAST_ONCE);
        broker.Publish(&topic, "x");
        // The message given up after its retries is named by its topic.
        ASSERT_TRUE(WaitUntil([&] { return log.rows.last().startsWith("S|Nicht zugestellt!"); }));
        EXPECT_EQ(log.rows.last(), "S|Nicht zugestellt!|„t“ aufgegeben: nach 9 Versuchen keine Bestätigung vom Broker");
        EXPECT_TRUE(log.rows.filter("S|Verbindungsfehler!|").isEmpty()) << log.rows.join(" / ").toStdString();
        EXPECT_TRUE(broker.GetConnected());
        broker.SetConnect(false);
    }
    {
        // A broker that never answers the PUBREL: one row for the message,
        // then the new connection it promises, which sends it again; held
        // there too, no second row and no further connection for it.
        log.rows.clear();
        TScriptedBroker peer("recnocomp");
        TResourceMQTTBroker broker;
        broker.SetEditName("R");
        broker.SetAddress("127.0.0.1");
        broker.SetPort(quint16(peer.Port()));
        broker.SetClientID("held-row");
        broker.Captures()->SetRecord(false);
        broker.SetConnect(true);
        ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
        broker.Client()->SetRetryTime(1);
        TResourceMQTTTopic topic;
        topic.SetEditName("t");
        topic.SetQoS(qtEXACTLY_ONCE);
        broker.Publish(&topic, "x");
        ASSERT_TRUE(WaitUntil([&] { return peer.Count("CONN ") == 2 && broker.GetConnected(); }));
        // Held on the second connection as well (a PINGREQ, then the tenth attempt).
        ASSERT_TRUE(WaitUntil([&] { return peer.Received({0x62}).filter(QRegularExpression("^RX 2 ")).size() == 1; }));
        RunFor(1500);
        EXPECT_EQ(log.rows, (QStringList{"R|Verbindung erfolgreich hergestellt.|",
                                         "R|Zustellung unbestätigt!|„t“: der Broker hat die Freigabe (PUBREL) nach 9 "
                                         "Versuchen nicht bestätigt; die Verbindung wird neu aufgebaut, und sie geht dann "
                                         "erneut an ihn",
                                         "R|Verbindung ordnungsgemäß geschlossen.|Unbestätigte Nachrichten: 1, bis zu 9 "
                                         "von 9 Versuchen; Themen: t",
                                         "R|Verbindung erfolgreich hergestellt.|"}));
        EXPECT_EQ(peer.Count("CONN "), 2);
        EXPECT_TRUE(broker.GetConnected());
        broker.SetConnect(false);
    }
}

// What the client does not deliver reaches the event log: a publish
// refused for a full queue (the reason goes back to the caller too; every
// refusal is logged, the event list counts equal rows in one), and a QoS 0
// publish while the connection is being made again. A QoS 1 publish
// meanwhile waits for the connection.
TEST(MqttBroker, RefusedPublishesAreLoggedAndReturned)
{
    auto peer = std::make_unique<TScriptedBroker>("noack");
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("S");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(peer->Port()));
    broker.Captures()->SetRecord(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    broker.Client()->MaxQueuedCount = 2;
    TResourceMQTTTopic topic;
    topic.SetEditName("t");
    topic.SetQoS(qtAT_LEAST_ONCE);
    for (int i = 0; i < TMQTTClient::SendWindow + 2; ++i)
        EXPECT_EQ(broker.Publish(&topic, "x"), QString()) << i;
    const QString full = QStringLiteral("„t“ abgelehnt: 2 Nachrichten warten bereits auf den Versand");
    EXPECT_EQ(broker.Publish(&topic, "x"), full);
    EXPECT_EQ(broker.Publish(&topic, "x"), full);
    EXPECT_EQ(log.rows.filter("Nicht zugestellt!"), QStringList(2, "S|Nicht zugestellt!|" + full));

    broker.Client()->MaxQueuedCount = 100;
    broker.Client()->ReconnectDelay = 60000;
    peer.reset();
    ASSERT_TRUE(WaitUntil([&] { return !broker.GetConnected(); }));
    // The row of the lost connection says what still waits for the broker.
    EXPECT_EQ(log.rows.filter("Verbindung unterbrochen"),
              QStringList{"S|Verbindung unterbrochen und beendet.|Wartende Nachrichten: 22 (20 unbestätigt, bis zu 1 "
                          "von 9 Versuchen; 2 noch nicht gesendet); Themen: t"});
    TResourceMQTTTopic fast;
    fast.SetEditName("q0");
    const QString offline = QStringLiteral("„q0“ nicht gesendet: keine Verbindung zum Broker");
    EXPECT_EQ(broker.Publish(&fast, "x"), offline);
    EXPECT_EQ(log.rows.last(), "S|Nicht zugestellt!|" + offline);
    EXPECT_EQ(broker.Publish(&topic, "later"), QString());
    EXPECT_EQ(broker.Client()->Queued.Count(), 3);
    broker.SetConnect(false);
}

// A burst cut off by a lost connection, and a login refused at the
// reconnect: the row of the lost connection and the row of the refusal
// count every message that waits, in flight and queued, not only the
// window's.
TEST(MqttBroker, LostConnectionRowCountsEveryMessageThatWaits)
{
    auto peer = std::make_unique<TScriptedBroker>("noack");
    TScriptedBroker refusing("refuse", "4");
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("S");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(peer->Port()));
    broker.Captures()->SetRecord(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    broker.Client()->ReconnectDelay = 100;
    TResourceMQTTTopic topic;
    topic.SetEditName("t");
    topic.SetQoS(qtAT_LEAST_ONCE);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(broker.Publish(&topic, "x"), QString()) << i;
    ASSERT_EQ(broker.Client()->InFlight.Count(), TMQTTClient::SendWindow);
    broker.Client()->Port = refusing.Port();
    peer.reset();
    ASSERT_TRUE(WaitUntil([&] { return broker.Client()->LoginRefused(); }));
    EXPECT_EQ(log.rows.filter("Verbindung unterbrochen"),
              QStringList{"S|Verbindung unterbrochen und beendet.|Wartende Nachrichten: 2000 (20 unbestätigt, bis zu "
                          "1 von 9 Versuchen; 1980 noch nicht gesendet); Themen: t"});
    // The refusal that switched the client off counts what waits as well.
    EXPECT_EQ(log.rows.last(), "S|Verbindungsfehler!|" + ConnAckRefusalText(4) +
                                   "; Wartende Nachrichten: 2000 (20 unbestätigt, bis zu 1 von 9 Versuchen; 1980 noch "
                                   "nicht gesendet); Themen: t");
    EXPECT_EQ(broker.Client()->InFlight.Count() + broker.Client()->Queued.Count(), 2000);
    broker.SetConnect(false);
}

// A broker that ends every connection at the same PUBREL (one that forgot
// the message): while it lasts, each lost connection names what waits and
// nothing is given up; once it has lasted the report time, one row says what
// is seen and what helps, without a row that blames the broker for anything
// it was not seen to do. The user's answer, one connection with "Saubere
// Sitzung", gives up what waited (one row counts it) and the queue moves on.
TEST(MqttBroker, ConnectionsThatKeepEndingAtTheSamePubRelShowOneRowAndACleanSessionMovesOn)
{
    TScriptedBroker peer("qos2", "forget");
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("S");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(peer.Port()));
    broker.SetClientID("forgets");
    broker.Captures()->SetRecord(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    broker.Client()->ReconnectDelay = 50;
    broker.Client()->SetStallReportAfter(1500);
    TResourceMQTTTopic topic;
    topic.SetEditName("t");
    topic.SetQoS(qtEXACTLY_ONCE);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(broker.Publish(&topic, "m" + QString::number(i)), QString());
    ASSERT_TRUE(WaitUntil([&] { return !log.rows.filter("S|Nachrichten kommen nicht voran!|").isEmpty(); }));
    const QStringList stalled = log.rows.filter("S|Nachrichten kommen nicht voran!|");
    ASSERT_EQ(stalled.size(), 1);
    EXPECT_TRUE(stalled[0].contains(" wurde keine der 20 wartenden Nachrichten abgeschlossen (Themen: t). In dieser "
                                    "Zeit endete die Verbindung zum Broker "))
        << stalled[0].toStdString();
    EXPECT_TRUE(stalled[0].contains("-mal; jede begann mit der Freigabe (PUBREL) von „t“. Hat der Broker seine Sitzung "
                                    "verloren"))
        << stalled[0].toStdString();
    EXPECT_TRUE(log.rows.filter("Zustellung unbestätigt!").isEmpty());
    EXPECT_TRUE(log.rows.filter("Nicht zugestellt!").isEmpty());
    // The broker resets each connection (it closes with the client's packets unread).
    for (const QString& row : log.rows.filter("Verbindungsfehler!"))
        EXPECT_EQ(row, "S|Verbindungsfehler!|Verbindung vom Broker zurückgesetzt");
    const QStringList lost = log.rows.filter("S|Verbindung unterbrochen und beendet.|");
    ASSERT_GE(lost.size(), TMQTTFlow::StallConnections);
    EXPECT_EQ(lost.last(), "S|Verbindung unterbrochen und beendet.|Unbestätigte Nachrichten: 20, bis zu 1 von 9 "
                           "Versuchen; Themen: t");
    // One connection with a clean session.
    broker.SetCleanSession(true);
    broker.SetConnect(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected() && peer.Count("CLEAN ") == 1; }));
    EXPECT_EQ(log.rows.filter("Nicht zugestellt!"),
              QStringList{"S|Nicht zugestellt!|Neue Sitzung (Clean Session): 20 unbestätigte Nachrichten aufgegeben; "
                          "Themen: t"});
    ASSERT_EQ(broker.Publish(&topic, "after"), QString());
    ASSERT_TRUE(WaitUntil([&] { return !peer.Lines().filter(QRegularExpression("^DELIVER ")).isEmpty(); }));
    EXPECT_EQ(peer.Lines().filter(QRegularExpression("^DELIVER ")).last().section(' ', 2), "t after");
    EXPECT_EQ(log.rows.filter("S|Nachrichten kommen nicht voran!|").size(), 1);
    broker.SetConnect(false);
}

// Why the broker is not connected, as the editor shows it and the event log
// keeps it: a refused login (mosquitto with a password file), a refused
// connection, a name that is not found (only the resolver hook answers). An
// attempt that fails again for the same reason adds no row.
TEST(MqttBroker, FailedAttemptsAreNamedInTheLogAndForTheEditor)
{
    TMosquitto mosquitto("anna", "s3cret");
    ASSERT_TRUE(mosquitto.Ready());
    TLateResolver resolver("broker.test", 0);
    struct TCase
    {
        const char* Name;
        QString Address;
        int Port;
        QString Password;
        QStringList Reasons; // one of them
        bool Retried;
    };
    const TCase cases[] = {
        {"wrong password", "127.0.0.1", mosquitto.Port(), "wrong", {ConnAckRefusalText(4), ConnAckRefusalText(5)}, false},
        {"refused connection", "127.0.0.1", FreeLoopbackPort(), "s3cret", {"Verbindung abgelehnt"}, true},
        {"name not found", "nowhere.test", mosquitto.Port(), "s3cret", {"Adresse „nowhere.test“ nicht gefunden"}, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TLogProbe log;
        TResourceMQTTBroker broker;
        broker.SetEditName("B");
        broker.SetAddress(k.Address);
        broker.SetPort(quint16(k.Port));
        broker.SetUsername("anna");
        broker.SetPassword(k.Password);
        broker.Captures()->SetRecord(false);
        int editorTold = 0;
        broker.fEditCallback = [&](TResourceItem*, int aType) { editorTold += aType == ectConnectedChanged; };
        broker.SetConnect(true);
        broker.Client()->ReconnectDelay = 200;
        ASSERT_TRUE(WaitUntil([&] { return !broker.ConnectionFault().isEmpty(); }));
        EXPECT_TRUE(k.Reasons.contains(broker.ConnectionFault())) << broker.ConnectionFault().toStdString();
        EXPECT_GE(editorTold, 1);
        if (k.Retried) {
            const int attempts = resolver.Lookups();
            ASSERT_TRUE(WaitUntil([&] { return editorTold >= 3; })); // two more attempts, each named
            if (k.Address == "nowhere.test") {
                EXPECT_GE(resolver.Lookups(), attempts + 2);
            }
        } else {
            EXPECT_FALSE(broker.Client()->Enabled()); // a refused login is not tried again
        }
        EXPECT_EQ(log.rows.filter("Verbindungsfehler!"),
                  QStringList{"B|Verbindungsfehler!|" + broker.ConnectionFault()});
        EXPECT_FALSE(broker.GetConnected());
        broker.SetConnect(false);
    }
}

// A broker that refused the login (mosquitto with a password file) switched
// its client off: a publish of any QoS is refused with that reason and a row,
// and nothing waits for a connection that will not come. With the login
// fixed, publishes are taken again.
TEST(MqttBroker, PublishToABrokerThatRefusedTheLoginIsRefusedWithTheReason)
{
    TMosquitto mosquitto("anna", "s3cret");
    ASSERT_TRUE(mosquitto.Ready());
    TLogProbe log;
    TResourceMQTTBroker broker;
    broker.SetEditName("B");
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(mosquitto.Port()));
    broker.SetUsername("anna");
    broker.SetPassword("wrong");
    broker.Captures()->SetRecord(false);
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return !broker.ConnectionFault().isEmpty(); }));
    ASSERT_FALSE(broker.Client()->Enabled());
    const QString reason = broker.ConnectionFault();
    for (const TMQTTQOSType qos : {qtAT_MOST_ONCE, qtAT_LEAST_ONCE, qtEXACTLY_ONCE}) {
        SCOPED_TRACE(int(qos));
        log.rows.clear();
        TResourceMQTTTopic topic;
        topic.SetEditName("cmd/light");
        topic.SetQoS(qos);
        const QString refused = QStringLiteral("„cmd/light“ nicht gesendet: Anmeldung beim Broker abgelehnt (%1)").arg(reason);
        EXPECT_EQ(broker.Publish(&topic, "on"), refused);
        EXPECT_EQ(log.rows, QStringList{"B|Nicht zugestellt!|" + refused});
        EXPECT_EQ(broker.Client()->Queued.Count(), 0);
        EXPECT_EQ(broker.Client()->InFlight.Count(), 0);
    }
    // Switched off by the user: nothing happens, as before.
    broker.SetConnect(false);
    log.rows.clear();
    TResourceMQTTTopic topic;
    topic.SetEditName("cmd/light");
    topic.SetQoS(qtAT_LEAST_ONCE);
    EXPECT_EQ(broker.Publish(&topic, "on"), QString());
    EXPECT_TRUE(log.rows.filter("Nicht zugestellt!").isEmpty());
    // The login fixed: taken and acknowledged.
    broker.SetPassword("s3cret");
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    EXPECT_EQ(broker.Publish(&topic, "on"), QString());
    ASSERT_TRUE(WaitUntil([&] { return broker.Client()->InFlight.Count() == 0 && broker.Client()->Queued.Count() == 0; }));
    broker.SetConnect(false);
}

TEST(MqttBroker, MalformedPublishesAreLoggedAndNeverReachAVariable)
{
    // One malformed PUBLISH per connection, each followed in the same write
    // by a good one that must not be parsed either; the fourth connection
    // sends a good message only.
    TLogProbe log;
    TScriptedBroker peer("badpublish");
    TResourceMQTTBroker broker;
    broker.SetEditName("M");
    {
        TStore store;
        auto* all = store.Add(&broker, "#");
        broker.SetAddress("127.0.0.1");
        broker.SetPort(quint16(peer.Port()));
        broker.SetConnect(true);
        broker.Client()->ReconnectDelay = 200;
        ASSERT_TRUE(WaitUntil([&] { return all->Captures()->Count() >= 1; }));
        RunFor(100);
        ASSERT_EQ(all->Captures()->Count(), 1);
        EXPECT_EQ(all->Captures()->Get(0)->GetTopic(), "ok/final");
        ASSERT_EQ(broker.Captures()->Count(), 1);
        EXPECT_EQ(broker.Captures()->Get(0)->GetTopic(), "ok/final");
        EXPECT_EQ(log.rows.filter("Verbindungsfehler!").join('\n'),
                  "M|Verbindungsfehler!|Malformed packet: PUBLISH topic runs past the packet\n"
                  "M|Verbindungsfehler!|Malformed packet: PUBLISH without a topic\n"
                  "M|Verbindungsfehler!|Malformed packet: PUBLISH message identifier runs past the packet");
        EXPECT_EQ(peer.Count("CONN "), 4);
        // Nothing was acknowledged on the way.
        EXPECT_TRUE(peer.Received({0x40}).isEmpty());
        broker.SetConnect(false);
        all->SetConnection(nullptr);
    }
}

TEST(MqttBroker, ChangedAddressTakesEffectOnReconnectOnly)
{
    TMosquitto first, second;
    ASSERT_TRUE(first.Ready());
    ASSERT_TRUE(second.Ready());
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(quint16(first.Port()));
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    // An empty client identifier keeps the connection across updates.
    broker.UpdateConnection();
    EXPECT_TRUE(broker.GetConnected());
    broker.SetPort(quint16(second.Port()));
    EXPECT_EQ(broker.Client()->Port, first.Port());
    broker.SetConnect(false);
    ASSERT_TRUE(WaitUntil([&] { return !broker.Client()->Online(); }));
    broker.Client()->ReconnectDelay = 100;
    broker.SetConnect(true);
    ASSERT_TRUE(WaitUntil([&] { return broker.GetConnected(); }));
    EXPECT_EQ(broker.Client()->Port, second.Port());
}

// ---------------------------------------------------------------------------
// Messages as they come from the client: topics looked up by their bytes.

TEST(MqttBroker, ReceivedTopicsReachTheVariablesTheirTextMatches)
{
    TResourceMQTTBroker broker;
    broker.SetAddress("127.0.0.1");
    broker.SetPort(1); // nothing listens: only the client's hooks are wanted
    broker.Captures()->SetRecord(true);
    TStore store;
    auto* umlaut = store.Add(&broker, QString::fromUtf8("k\xC3\xBC" "che/t"));
    auto* plain = store.Add(&broker, "x/y");
    auto* replaced = store.Add(&broker, QString(QChar(0xFFFD)));
    auto* surrogate = store.Add(&broker, QString(QChar(0xD800)));
    auto* plus = store.Add(&broker, "+/t");
    broker.SetConnect(true);
    ASSERT_NE(broker.Client(), nullptr);
    const auto receive = [&](const QByteArray& aTopic, const QByteArray& aPayload) {
        broker.Client()->OnMsg(broker.Client(), aTopic, aPayload, qtAT_MOST_ONCE, false);
    };
    const auto counts = [&] {
        QStringList c;
        for (auto* v : {umlaut, plain, replaced, surrogate, plus})
            c << QString::number(v->Captures()->Count());
        return c.join(',');
    };

    receive("k\xC3\xBC" "che/t", "1");
    EXPECT_EQ(counts(), "1,0,0,0,1");
    EXPECT_EQ(umlaut->Captures()->Get(0)->GetTopic(), QString::fromUtf8("k\xC3\xBC" "che/t"));
    EXPECT_EQ(plus->Captures()->Get(0)->GetTopic(), QString::fromUtf8("k\xC3\xBC" "che/t"));
    receive("x/y", "2");
    EXPECT_EQ(counts(), "1,1,0,0,1");
    // Bytes that are not UTF-8 read as replacement characters, as text does.
    receive("\xFF", "3");
    EXPECT_EQ(counts(), "1,1,1,0,1");
    receive("\xEF\xBF\xBD", "4");
    EXPECT_EQ(counts(), "1,1,2,0,1");
    // A filter that UTF-8 cannot carry matches no bytes that merely encode alike.
    receive(QString(QChar(0xD800)).toUtf8(), "5");
    EXPECT_EQ(counts(), "1,1,2,0,1");
    receive("?", "6");
    EXPECT_EQ(counts(), "1,1,2,0,1");
    // The broker's own list shows each topic as text, the payload through Windows-1252.
    receive("x/y", "\xE4");
    ASSERT_NE(broker.Captures()->FindByTopic("x/y"), nullptr);
    EXPECT_EQ(broker.Captures()->FindByTopic("x/y")->Payload(), QString::fromUtf8("\xC3\xA4"));
    EXPECT_EQ(plain->SourceData(), QString(QChar(0xFFFD)));
    broker.SetConnect(false);
}

// A payload received as bytes is kept as bytes: the variable, its captures,
// their columns, clones and the saved document read as for the decoded text.
TEST(MqttVariable, PayloadsKeptAsBytesReadAsTheirText)
{
    TResourceVariable::SetClock([] { return 45000.25; });
    TLogProbe log;
    struct TCase
    {
        const char* Payload;
        TVariableDataType Type;
        TVariableParseMode Mode;
        const char* Path;
    };
    const TCase cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", vdtText, vpmDirect, ""},
        {"\x80 not UTF-8 \xC3", vdtText, vpmDirect, ""},
        {"", vdtText, vpmDirect, ""},
        {"21.5", vdtAnalog, vpmDirect, ""},
        {R"({"t": 21.5, "s": "\u00fc\ud800"})", vdtAnalog, vpmJSONSelector, "t"},
        {R"({"t": 21.5, "s": "gr\u00fcn \ud800"})", vdtText, vpmJSONSelector, "s"},
        {R"({"t": 21.5})", vdtText, vpmJSONDirect, "t"},
        {"{broken \xFF", vdtAnalog, vpmJSONSelector, "t"},
    };
    for (const TCase& c : cases) {
        const QByteArray bytes(c.Payload);
        SCOPED_TRACE(c.Payload);
        TResourceMQTTVariable asBytes, asText;
        for (TResourceMQTTVariable* v : {&asBytes, &asText}) {
            v->SetDataType(c.Type);
            v->SetSubscribeParseMode(c.Mode);
            v->SetSubscribeJSONPath(c.Path);
        }
        for (int i = 0; i < 2; ++i) {
            TMQTTPayload payload(bytes);
            asBytes.ReceiveBytes("t", payload);
            asText.ReceiveText("t", QString::fromUtf8(bytes), &bytes);
        }
        ASSERT_EQ(asBytes.Captures()->Count(), 2);
        EXPECT_EQ(asBytes.Value().Parsed, asText.Value().Parsed);
        EXPECT_EQ(asBytes.Value().StrValue, asText.Value().StrValue);
        TResourceMQTTCapture* kept = asBytes.Captures()->Get(1);
        TResourceMQTTCapture* text = asText.Captures()->Get(1);
        EXPECT_EQ(kept->Payload(), QString::fromUtf8(bytes));
        EXPECT_EQ(kept->Parsed(), text->Parsed());
        EXPECT_EQ(kept->Evaluated(), text->Evaluated());
        for (int column = 0; column < 5; ++column) {
            QString a, b;
            EXPECT_EQ(kept->GetColumnText(0, column, a), text->GetColumnText(0, column, b));
            EXPECT_EQ(a, b) << column;
        }
        for (int column = 0; column < 8; ++column) {
            QString a, b;
            asBytes.GetColumnText(3, column, a);
            asText.GetColumnText(3, column, b);
            EXPECT_EQ(a, b) << column;
        }
        std::unique_ptr<TResourceItem> copy(kept->CloneItem(0, nullptr));
        auto* clone = dynamic_cast<TResourceMQTTCapture*>(copy.get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->Payload(), kept->Payload());
        EXPECT_EQ(clone->Parsed(), kept->Parsed());
        EXPECT_EQ(clone->Evaluated(), kept->Evaluated());
        // The same document but for the identifiers, and what it loads reads the same again.
        const auto withoutGUIDs = [](const std::string& aText) {
            return QString::fromStdString(aText).remove(QRegularExpression(R"("GUID":"\{[^}]*\}")"));
        };
        const std::string saved = TDocumentWriter::SaveToJSONUtf8(asBytes, 0);
        EXPECT_EQ(withoutGUIDs(saved), withoutGUIDs(TDocumentWriter::SaveToJSONUtf8(asText, 0)));
        TResourceMQTTVariable loaded;
        TDocumentReader().LoadFromJSONUtf8(loaded, saved);
        EXPECT_EQ(loaded.SourceData(), asBytes.SourceData());
        ASSERT_EQ(loaded.Captures()->Count(), 2);
        EXPECT_EQ(loaded.Captures()->Get(1)->Parsed(), kept->Parsed());
        EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(loaded, 0), saved);
    }
    // A text taken as it came shares the payload's bytes: UTF-8, once.
    TResourceMQTTVariable plain;
    plain.SetDataType(vdtText);
    const QByteArray bytes = "Gr\xC3\xBC\xC3\x9F" "e";
    TMQTTPayload payload(bytes);
    plain.ReceiveBytes("t", payload);
    QSet<const void*> counted;
    EXPECT_EQ(plain.Captures()->Get(0)->TextBytes(counted), bytes.size());
    EXPECT_EQ(plain.Captures()->Get(0)->Evaluated(), QString::fromUtf8(bytes));
    TResourceVariable::SetClock(nullptr);
}

TEST(MqttVariable, RepeatedPayloadsAreAppliedInFullAndFollowTheParseSettings)
{
    double clock = 3000;
    TResourceVariable::SetClock([&] { return clock += 0.001; });
    TLogProbe log;
    {
        TResourceMQTTVariable v;
        v.SetDataType(vdtAnalog);
        v.SetSubscribeParseMode(vpmJSONSelector);
        v.SetSubscribeJSONPath("a");
        int changes = 0;
        v.fEditCallback = [&](TResourceItem*, int aType) { changes += aType == ectValueChanged; };
        const auto receive = [&](const QByteArray& aBytes) {
            TMQTTPayload payload(aBytes);
            v.ReceiveBytes("t", payload);
        };
        receive(R"({"a": 1, "b": 2})");
        const double first = v.ValueChangeTime();
        receive(QByteArray(R"({"a": 1, "b": 2})")); // equal bytes in another buffer
        EXPECT_EQ(changes, 2);
        EXPECT_GT(v.ValueChangeTime(), first);
        ASSERT_EQ(v.Captures()->Count(), 2);
        EXPECT_EQ(v.Captures()->Get(1)->Parsed(), "1");
        EXPECT_EQ(v.Captures()->Get(1)->UpdateTIme(), v.ValueChangeTime());
        // Another path reads the same text anew.
        v.SetSubscribeJSONPath("b");
        EXPECT_EQ(v.Value().Parsed, "2");
        receive(R"({"a": 1, "b": 2})");
        EXPECT_EQ(v.Value().Parsed, "2");
        v.SetSubscribeParseMode(vpmDirect);
        receive(R"({"a": 1, "b": 2})");
        EXPECT_EQ(v.Value().Parsed, R"({"a": 1, "b": 2})");
        // A payload the path cannot read is logged each time it comes.
        v.SetSubscribeParseMode(vpmJSONSelector);
        log.rows.clear();
        receive("{broken");
        receive("{broken");
        EXPECT_EQ(log.rows.filter("JSONToValue").size(), 2);
        EXPECT_EQ(v.Captures()->Count(), 6);
        // Empty payloads alike.
        receive("");
        receive("");
        EXPECT_TRUE(v.SourceData().isEmpty());
        EXPECT_TRUE(v.Value().Parsed.isEmpty());
    }
    TResourceVariable::SetClock(nullptr);
}
