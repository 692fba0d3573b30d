#pragma once
// Reading the text keys under which the style list files descendant and
// child rules ("p 100010div> " for "div > p").

#include <QString>
#include <QStringList>
#include <QStringView>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TAttributeList;
class TPropStack;

// In a key, what follows a compound's parts: its negations, each this mark
// and a number of the style list's negation table (".a:not(.b)" is ".a",
// the mark and 1). It sorts before the blank of a descendant key, so a
// subject's conditional keys follow each other too.
constexpr char16_t cNegationMark = 0x01;

struct TSelectorPart
{
    QString Tag, Class, ID, Pseudo;
    // The negations the part must meet (numbers of the negation table).
    std::vector<uint32_t> Negations;
    // The next part (the next ancestor in the key) must be the direct parent.
    bool Child = false;
};

// At most this many parts: the rest of a longer key stays in the last part.
constexpr int cMaxSelectorParts = 20;

// Part 1 is the subject, parts 2 onward its ancestors from the nearest out.
std::vector<TSelectorPart> ParseSelectorKey(const QString& Key);
// The classes of a "."-joined class text, sorted.
QStringList SplitClasses(const QString& Text);
// Every class of the part's class text is among the element's classes.
bool ClassesIncluded(const QString& Part, const QString& Element);

// A character of a class or id name as keys hold it: ASCII punctuation
// (the ".", "#", ":" and ">" that separate a key's parts among it) stands
// in a private-use block, so that the class "md:hidden" stays one class on
// the element's side and the sheet's alike.
QChar KeyNameChar(QChar C);
QString KeyNameText(QString S);
// A name as it was written before KeyNameText.
QString PlainNameText(QString S);

// ":not(A, B)": the element is none of the selectors. The viewer reads
// selectors of compounds (a type, classes, an id, attribute tests) joined
// by descendant and child combinators; names are as keys hold them
// (classes and ids keep their case in standards mode).
struct TNegation
{
    struct TAttributeTest
    {
        QString Name; // lower case
        // 0: present; else the first character of the operator ("=", "~=",
        // "|=", "^=", "$=", "*=").
        char16_t Operator = 0;
        QString Value;
        bool IgnoreCase = false;
    };
    struct TCompound
    {
        QString Tag;
        QStringList Classes;
        QString ID;
        // Only in a selector's subject: no ancestor's attributes are kept.
        std::vector<TAttributeTest> Attributes;
        // The next compound (the next ancestor) must be the direct parent.
        bool Child = false;
    };
    // Each alternative's compounds from its subject out.
    std::vector<std::vector<TCompound>> Alternatives;
    // Of its most specific alternative.
    uint32_t IDs = 0, Classes = 0, Tags = 0;
    bool TestsAttributes() const;
};

// The negations a sheet's keys name, each once, numbered from 1.
class TNegationTable
{
public:
    // The number of N, kept under its text (the same negation written alike
    // gets the same number, so its rules share a key).
    uint32_t Add(const QString& Text, TNegation N);
    const TNegation* Find(uint32_t Number) const
    {
        return Number >= 1 && Number <= FItems.size() ? &FItems[Number - 1] : nullptr;
    }
    bool Empty() const { return FItems.empty(); }
    void Clear();
    // Some negation tests the attribute Name (any case).
    bool NamesAttribute(QStringView Name) const;
    // The classes and ids they name, case-folded.
    const std::unordered_set<QString>& ClassNames() const { return FClasses; }
    const std::unordered_set<QString>& IDNames() const { return FIDs; }

private:
    std::vector<TNegation> FItems;
    std::unordered_map<QString, uint32_t> FNumbers;
    std::unordered_set<QString> FClasses, FIDs, FAttributes;
};

// An element's side of a negation test.
struct TNegationSubject
{
    const QString& Tag;
    // "."-joined, as the element's key has it.
    const QString& Class;
    const QString& ID;
    // Null for an ancestor, whose attributes are not kept: no key tests
    // an ancestor's attributes.
    const TAttributeList* Attributes;
    // The element's ancestors: the entries of Stack from Parent down to 1.
    const TPropStack* Stack;
    int Parent;
};
// The element meets every negation of Numbers.
bool MeetsNegations(const TNegationTable& Table, const std::vector<uint32_t>& Numbers, const TNegationSubject& E);

enum class TSelectorRead : uint8_t {
    srKey,         // Text holds what the key is made from
    srUnsupported, // valid, but matches what the viewer does not know (siblings, attributes, :focus): dropped alone
    srInvalid      // browsers drop the whole rule
};
// One selector of a group ("ul > li.md\:hidden"), its escapes decoded:
// compounds as written, separated by a blank or " > ". Sort is set when a
// compound holds two or more of ids, classes and pseudo-classes. With a
// negation table, ":not()" of compounds the viewer can test is kept: the
// compound's text ends in the negations' marks and numbers, and the table
// holds them (names cased as UseQuirksMode has it).
TSelectorRead ReadSelectorText(QStringView Selector, QString& Text, bool& Sort, TNegationTable* Negations = nullptr,
                               bool UseQuirksMode = false);
// A selector list browsers read (Relative: whose selectors may start with
// a combinator, as those of a nested rule may).
bool IsValidSelectorList(QStringView List, bool Relative = false, bool PseudoElements = true);
