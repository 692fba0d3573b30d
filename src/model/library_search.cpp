/*
 * Splits the search text into words, has the shared library and then the project collect matches,
 * and words the status text from the two counts. The match helpers work on upper-case text and
 * accept a text as soon as one word is found in it. An empty word list and a list of empty words
 * differ: the first lets ContainsAnyUpperWord accept everything, the second nothing.
 */
#include "model/library_search.h"
#include "platform/ui_text.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/resource_item_collection.h"

#include <QCoreApplication>
#include <QLocale>

QStringList SplitLibrarySearchWords(const QString& aText)
{
    QStringList words;
    if (aText.isEmpty())
        return words;
    QString word;
    for (const QChar ch : aText) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('.') || ch == QLatin1Char(',') || ch == QLatin1Char(';')) {
            words.append(word);
            word.clear();
        } else {
            word.append(ch);
        }
    }
    // The last word is added even when empty: "a, b." gives "a", "", "b", "".
    words.append(word);
    return words;
}

const QStringList& UpperCaseWords(const QStringList& aWords)
{
    // One search converts its words once, not once per item it visits.
    thread_local QStringList lastWords;
    thread_local QStringList lastUpper;
    // The returned reference is to this cache, so a later call on the same thread with other words
    // changes the list a caller still holds.
    if (aWords != lastWords || lastUpper.size() != aWords.size()) {
        const QLocale locale;
        lastUpper.clear();
        lastUpper.reserve(aWords.size());
        for (const QString& w : aWords)
            lastUpper.append(locale.toUpper(w));
        lastWords = aWords;
    }
    return lastUpper;
}

bool ContainsAnyUpperWord(const QString& aUpperText, const QStringList& aUpperWords)
{
    if (aUpperWords.isEmpty())
        return true;
    for (const QString& w : aUpperWords)
        if (!w.isEmpty() && aUpperText.contains(w))
            return true;
    return false;
}

bool ContainsAnyWordIgnoringCase(const QString& aText, const QStringList& aWords)
{
    if (aWords.isEmpty())
        return true;
    return ContainsAnyUpperWord(QLocale().toUpper(aText), UpperCaseWords(aWords));
}

bool AnyKeywordContainsWord(const QStringList& aUpperKeywords, const QStringList& aUpperWords)
{
    // An empty word list gives False here, whereas ContainsAnyUpperWord gives True for it.
    for (const QString& keyword : aUpperKeywords)
        for (const QString& w : aUpperWords)
            if (!w.isEmpty() && keyword.contains(w))
                return true;
    return false;
}

QString LibrarySearchStatusText(int aListed, int aCounted)
{
    // Checked first, since 0 listed of 0 counted would otherwise read as all 0 visible.
    if (aCounted <= 0)
        return TUiText::tr("Keine Bibliothekseinträge vorhanden");
    if (aListed >= aCounted)
        return TUiText::tr("Alle %1 Bibliothekseinträge sichtbar").arg(aCounted);
    return TUiText::tr("%1 von %2 Bibliothekseinträgen sichtbar").arg(aListed).arg(aCounted);
}

TLibrarySearchResult RunLibrarySearch(const QString& aSearchText, TResourceItemCollection* aCollection)
{
    TLibrarySearchResult result;
    const QStringList words = SplitLibrarySearchWords(aSearchText);
    // The collection is not cleared, so only the growth counts: 4 items before and 10 after give 6
    // listed.
    const int before = aCollection ? aCollection->Count() : 0;
    // Both sources get the same counter, so each must add to it, not set it.
    if (TGlobalRepository* library = GetGlobalRepository())
        library->CollectLibraryItems(words, aCollection, result.Counted);
    if (TVeskIoTProject* project = GetProject())
        project->CollectLibraryItems(words, aCollection, result.Counted);
    result.Listed = aCollection ? aCollection->Count() - before : 0;
    result.StatusText = LibrarySearchStatusText(result.Listed, result.Counted);
    return result;
}
