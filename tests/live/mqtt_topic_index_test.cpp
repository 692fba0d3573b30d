#include <gtest/gtest.h>

#include "live/mqtt_topic_index.h"

#include <QByteArray>

// Keys that differ in length only, by one byte, in a prefix or in their
// hash's low bits keep their own numbers while the table grows.
TEST(MqttTopicIndex, NumbersKeysByTheirBytesThroughGrowth)
{
    TMQTTTopicIndex index;
    EXPECT_EQ(index.Find("a"), -1);
    EXPECT_EQ(index.Add(""), 0);
    EXPECT_EQ(index.Add("a"), 1);
    EXPECT_EQ(index.Add("a/"), 2);
    EXPECT_EQ(index.Add("a"), 1); // known: same number, nothing added
    EXPECT_EQ(index.Add(QByteArray("a\0b", 3)), 3);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(index.Add("bench/t" + QByteArray::number(i)), i + 4);
    EXPECT_EQ(index.Count(), 5004);
    EXPECT_EQ(index.Find(""), 0);
    EXPECT_EQ(index.Find("a"), 1);
    EXPECT_EQ(index.Find("a/"), 2);
    EXPECT_EQ(index.Find(QByteArray("a\0b", 3)), 3);
    EXPECT_EQ(index.Find(QByteArray("a\0c", 3)), -1);
    for (int i = 0; i < 5000; i += 7)
        EXPECT_EQ(index.Find("bench/t" + QByteArray::number(i)), i + 4);
    EXPECT_EQ(index.Find("bench/t5000"), -1);
    EXPECT_EQ(index.Find("bench/t"), -1);
    EXPECT_EQ(index.Find("A"), -1);
    index.Clear();
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.Find("a"), -1);
    EXPECT_EQ(index.Add("z"), 0);
}
