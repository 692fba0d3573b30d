// The library search: splitting the search text, the word match and the status text.
#include "model/library_search.h"
#include <gtest/gtest.h>

// Each separator splits on its own, so "a, b" has an empty word between comma and blank, and a
// single blank gives two. An empty text gives no word at all, not one empty word.
TEST(LibrarySearch, SplitsAtBlanksStopsCommasAndSemicolons)
{
    const struct
    {
        const char* text;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"Licht", {"Licht"}},
        {"a, b", {"a", "", "b"}},
        {"PM2.5", {"PM2", "5"}},
        {"x;y z", {"x", "y", "z"}},
        {" ", {"", ""}},
        {"Tür.", {"Tür", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLibrarySearchWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

// No words at all match everything, but an empty word matches nothing. So a trailing separator in
// the search text adds a word without letting every entry through.
TEST(LibrarySearch, WordMatch)
{
    const QStringList none;
    EXPECT_TRUE(ContainsAnyWordIgnoringCase(QStringLiteral("anything"), none));
    EXPECT_FALSE(ContainsAnyWordIgnoringCase(QStringLiteral("anything"), QStringList{QString()}));
    EXPECT_TRUE(ContainsAnyWordIgnoringCase(QStringLiteral("Türsensor"), QStringList{QStringLiteral("xyz"), QStringLiteral("tÜR")}));
    // The keyword must contain the word, not the other way round.
    const QStringList keywords{QStringLiteral("WANDLAMPE")};
    // The keywords are already in upper case; the search words are brought to it by UpperCaseWords
    // before they are compared.
    EXPECT_TRUE(AnyKeywordContainsWord(keywords, UpperCaseWords({QStringLiteral("wand")})));
    EXPECT_FALSE(AnyKeywordContainsWord(keywords, UpperCaseWords({QStringLiteral("Wandlampen")})));
    EXPECT_FALSE(AnyKeywordContainsWord(keywords, UpperCaseWords({QString()})));
    EXPECT_FALSE(AnyKeywordContainsWord(QStringList(), UpperCaseWords({QStringLiteral("a")})));
    // The same words give the same converted list object.
    const QStringList& first = UpperCaseWords({QStringLiteral("co2")});
    // Compares addresses: a second call with equal words must return the stored list, not an equal
    // copy.
    EXPECT_EQ(&first, &UpperCaseWords({QStringLiteral("co2")}));
    EXPECT_EQ(first, QStringList{QStringLiteral("CO2")});
}

// The first number is the visible entries, the second the total. An empty library has its own
// text, although 0 of 0 would also be "all".
TEST(LibrarySearch, StatusTexts)
{
    EXPECT_EQ(LibrarySearchStatusText(0, 0), QStringLiteral("Keine Bibliothekseinträge vorhanden"));
    EXPECT_EQ(LibrarySearchStatusText(17, 17), QStringLiteral("Alle 17 Bibliothekseinträge sichtbar"));
    EXPECT_EQ(LibrarySearchStatusText(3, 17), QStringLiteral("3 von 17 Bibliothekseinträgen sichtbar"));
}
