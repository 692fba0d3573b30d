#pragma once
// The library viewer's search: the search box text split into words, the
// word match every library item uses (a text contains one of the words,
// letter case ignored) and the collection of the matching library items of
// the shared library and the project with the text shown above the list.
//
// The match compares upper-case forms. Fixed texts (keyword tables) are
// upper-cased once where they are defined; the words of a search are
// upper-cased once per search (UpperCaseWords keeps the last conversion).
#include <QString>
#include <QStringList>

class TResourceItemCollection;

// Splits at blanks, full stops, commas and semicolons. Consecutive separators
// give empty words (which match nothing); an empty text gives no words.
QStringList SplitLibrarySearchWords(const QString& aText);

// The words in upper case (locale-aware), the same list object for the same
// words as long as they do not change. Main thread.
const QStringList& UpperCaseWords(const QStringList& aWords);

// True for an empty word list; else True when aUpperText contains one of the
// non-empty aUpperWords. Both sides already upper-cased.
bool ContainsAnyUpperWord(const QString& aUpperText, const QStringList& aUpperWords);
// The same for a text in any case: True for an empty word list; an empty word never matches.
bool ContainsAnyWordIgnoringCase(const QString& aText, const QStringList& aWords);
// True when one of the upper-cased keywords contains one of the upper-cased
// words (an empty keyword list matches nothing, whatever the words).
bool AnyKeywordContainsWord(const QStringList& aUpperKeywords, const QStringList& aUpperWords);

struct TLibrarySearchResult
{
    int Listed = 0;  // items appended to the collection
    int Counted = 0; // library items seen, listed or not
    QString StatusText;
};

// "Alle %d Bibliothekseinträge sichtbar", "%d von %d Bibliothekseinträgen
// sichtbar" or "Keine Bibliothekseinträge vorhanden".
QString LibrarySearchStatusText(int aListed, int aCounted);

// The search the library list runs: splits aSearchText, lets the shared
// library and then the project collect their library items into aCollection
// (appended, not cleared) and counts them.
TLibrarySearchResult RunLibrarySearch(const QString& aSearchText, TResourceItemCollection* aCollection);
