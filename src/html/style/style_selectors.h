#pragma once
// Reading the text keys under which the style list files descendant and
// child rules ("p 100010div> " for "div > p").

#include <QString>
#include <QStringList>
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
