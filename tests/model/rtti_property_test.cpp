// Property lookup by name and comparison of dynamically typed values.
#include "model_fixtures.h"
#include "model/rtti_property.h"
#include "platform/vesk_error.h"
#include <QObject>
#include <QRect>
#include <gtest/gtest.h>

TEST(RttiProperty, LookupAndMessages)
{
    TTestResource item;
    // Names match without regard to letter case, and the property found reports its declared
    // spelling, so "LINK" yields "Link".
    EXPECT_STREQ(GetRttiProperty(&item, QStringLiteral("editname"), false).name(), "EditName");
    EXPECT_STREQ(GetRttiProperty(&item, QStringLiteral("LINK"), false).name(), "Link");
    // True as the third argument lets an empty name give an invalid property. The last case below
    // passes the same empty name with false and gets the exception.
    EXPECT_FALSE(GetRttiProperty(&item, QString(), true).isValid());
    // The nil flag does not excuse an unknown name: "Nope" throws although its flag is true.
    struct { const TItem* owner; QString name; bool nil; QString message; } cases[] = {
        {nullptr, QStringLiteral("X"), false, QStringLiteral("GetRttiProperty: PropertyOwner is not valid!")},
        {&item, QStringLiteral("Nope"), true, QStringLiteral("GetRttiProperty: Could not get RttiProperty for PropertyOwner TTestResource and Property Nope!")},
        {&item, QString(), false, QStringLiteral("GetRttiProperty: Could not get RttiProperty for PropertyOwner TTestResource and Property !")},
    };
    for (const auto& c : cases) {
        try {
            // Each case must throw. A normal return reaches ADD_FAILURE, which is non-fatal, so
            // the remaining cases still run.
            GetRttiProperty(c.owner, c.name, c.nil);
            ADD_FAILURE() << c.name.toStdString();
        } catch (const EVeskError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    QObject object;
    EXPECT_STREQ(GetRttiProperty(&object, QStringLiteral("OBJECTNAME"), false).name(), "objectName");
    // Reading and writing through the gadget.
    const QMetaProperty value = GetRttiProperty(&item, QStringLiteral("Value"), false);
    EXPECT_TRUE(WriteRttiProperty(&item, value, 12));
    EXPECT_EQ(ReadRttiProperty(&item, value).toInt(), 12);
}

TEST(RttiProperty, SameValue)
{
    TTestResource x, y;
    // 0.1 + 0.2 exceeds 0.3 by about 5.6e-17 and counts as equal, while 1.0 and 1.0000001, 1e-7
    // apart, do not. The two qint64 values are 2^53 + 1 and 2^53; as doubles both become
    // 9007199254740992, and they count as the same. Pointers match by address: x and y are
    // constructed alike yet differ.
    struct { QVariant a, b; bool same; } cases[] = {
        {QVariant(), QVariant(), true},
        {QVariant(), QVariant(0), false},
        {QVariant(0.1 + 0.2), QVariant(0.3), true},
        {QVariant(1.0), QVariant(1.0000001), false},
        {QVariant(3), QVariant(3.0), true},
        {QVariant(qint64(9007199254740993LL)), QVariant(qint64(9007199254740992LL)), true},
        {QVariant(QStringLiteral("a")), QVariant(QStringLiteral("A")), false},
        {QVariant(true), QVariant(1), true},
        {QVariant::fromValue(vkcRed), QVariant::fromValue(vkcRed), true},
        {QVariant::fromValue(&x), QVariant::fromValue(&x), true},
        {QVariant::fromValue(&x), QVariant::fromValue(&y), false},
        {QVariant(QRect(1, 2, 3, 4)), QVariant(QRect(1, 2, 3, 4)), true},
        {QVariant(QRectF(1, 2, 3, 4)), QVariant(QRectF(1, 2, 3, 4.0000000001)), false},
        {QVariant(QByteArray("ab")), QVariant(QByteArray("ab")), true},
        {QVariant(QByteArray("ab")), QVariant(QByteArray("abc")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameValue(c.a, c.b), c.same) << c.a.typeName() << " " << c.b.typeName();
    try {
        // A string against an object pointer throws instead of comparing as different.
        SameValue(QVariant(QStringLiteral("a")), QVariant::fromValue(&x));
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SameValue: Do not know how to handel the type!"));
    }
}
