// Hostile project texts: a list or a field given an object of another class
// leaves it out and reports it, so nothing is ever cast to a class it is not.
#include "live/custom_variable.h"
#include "live/evaluation.h"
#include "live/mqtt_variable.h"
#include "model/clipboard_repository.h"
#include "model/document_reader.h"

#include <gtest/gtest.h>

TEST(HostileDocument, RuleListKeepsOnlyRules)
{
    // A rule list holding plain resource items used to be cast to rules.
    TClipboardRepository store;
    TDocumentReader reader;
    reader.LoadFromJSONUtf8(store, R"({"Object":{"Objects":{"Classname":"TResourceItemList","Items":[{"Classname":"TResourceEvaluationList","Items":[{"Classname":"TResourceItem"},{"Classname":"TResourceItem"}]}]}}})");
    ASSERT_EQ(store.Objects()->Count(), 1);
    auto* rules = dynamic_cast<TResourceEvaluationList*>(store.Objects()->Get(0));
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->Count(), 1); // the default rule the list makes for itself
    EXPECT_TRUE(rules->Items().first()->InheritsClass(&TResourceEvaluation::staticMetaObject));
    EXPECT_EQ(rules->Get(0)->GetCompareMode(), ecmDefault);
    ASSERT_EQ(reader.LoadProblems().size(), 2);
    for (const TLoadProblem& p : reader.LoadProblems()) {
        EXPECT_EQ(p.ClassName, QStringLiteral("TResourceItem"));
        EXPECT_EQ(p.Reason, QStringLiteral("not a TResourceEvaluation"));
    }
}

TEST(HostileDocument, FieldOfAnotherClassIsLeftOutBeforeItRegistersAnything)
{
    // The wrong objects carry references: built and then freed, they used to
    // leave the loader a setter into freed memory.
    const char* reference = R"("Connection":{"List":"{00000000-0000-0000-0000-000000000001}","Item":"{00000000-0000-0000-0000-000000000002}"})";
    struct TCase
    {
        QString fDocument;
        const char* fReason;
    } cases[] = {
        {QStringLiteral(R"({"Object":{"Classname":"TResourceCustomVariable","Evaluations":{"Classname":"TResourceCustomVariable","GUID":"{00000000-0000-0000-0000-000000000003}",%1}}})")
             .arg(QLatin1String(reference)),
         "not a TResourceEvaluationList"},
        {QStringLiteral(R"({"Object":{"Classname":"TResourceMQTTVariable","MQTTSubscribeTopic":{"Classname":"TResourceCustomVariable","GUID":"{00000000-0000-0000-0000-000000000003}",%1}}})")
             .arg(QLatin1String(reference)),
         "not a TResourceMQTTTopic"},
        {QStringLiteral(R"({"Object":{"Classname":"TResourceMQTTVariable","Captures":{"Classname":"TResourceEvaluationList","GUID":"{00000000-0000-0000-0000-000000000003}","Items":[{"Classname":"TResourceEvaluation",%1}]}}})")
             .arg(QLatin1String(reference)),
         "not a TResourceMQTTCaptureList"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fReason);
        TResourceMQTTVariable variable;
        TDocumentReader reader;
        reader.LoadFromJSONString(variable, c.fDocument);
        ASSERT_EQ(reader.LoadProblems().size(), 1);
        EXPECT_EQ(reader.LoadProblems()[0].Reason, QLatin1String(c.fReason));
        EXPECT_EQ(reader.LoadProblems()[0].GUID, QUuid(QStringLiteral("{00000000-0000-0000-0000-000000000003}")));
        // The default children stay.
        ASSERT_TRUE(variable.Evaluations());
        EXPECT_EQ(variable.Evaluations()->Count(), 1);
        ASSERT_TRUE(variable.MQTTSubscribeTopic());
        EXPECT_EQ(variable.MQTTSubscribeTopic()->Owner(), &variable);
        ASSERT_TRUE(variable.Captures());
    }
}
