#pragma once
// Reading the text keys under which the style list files descendant and
// child rules ("p 100010div> " for "div > p").

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

struct TSelectorPart
{
    QString Tag, Class, ID, Pseudo;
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

enum class TSelectorRead : uint8_t {
    srKey,         // Text holds what the key is made from
    srUnsupported, // valid, but matches what the viewer does not know (siblings, attributes, :focus): dropped alone
    srInvalid      // browsers drop the whole rule
};
// One selector of a group ("ul > li.md\:hidden"), its escapes decoded:
// compounds as written, separated by a blank or " > ". Sort is set when a
// compound holds two or more of ids, classes and pseudo-classes.
TSelectorRead ReadSelectorText(QStringView Selector, QString& Text, bool& Sort);
