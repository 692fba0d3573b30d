#pragma once
// What a load had to leave out of a file: told to the user once, and asked
// about before that file is written over, so that nothing is lost unseen.
// The save that writes over it keeps the original in its ".bak" copy, and
// later saves of the same run leave that copy alone.
#include "model/reference_loader.h"
#include <QList>
#include <QString>
#include <QStringList>

class TLeftOutItems
{
public:
    // After loading the file aFileName: keeps the items the load left out.
    void Take(const QString& aFileName, const QList<TLoadProblem>& aProblems);
    bool IsEmpty() const { return fItems.isEmpty(); }
    const QList<TLoadProblem>& Items() const { return fItems; }
    // One line per item: name, class and where it was; at most aMax lines,
    // then one that tells how many more.
    QStringList Lines(int aMax = 10) const;

    // Shows aText once, with %1 the file and %2 the lines; nothing when
    // nothing was left out.
    void Report(const QString& aText);
    // Before writing to aFileName: True when nothing left out came from that
    // file or the user agrees to aQuestion (%1 the file, %2 how many items,
    // %3 the backup that keeps them).
    bool ConfirmOverwrite(const QString& aFileName, const QString& aQuestion);
    // Whether the save to aFileName makes its ".bak" copy: not once that copy
    // keeps the original.
    bool MakesBackup(const QString& aFileName) const;
    // Whether writing over aFileName was agreed to on the promise of its
    // ".bak" copy: then the save must not go ahead without it.
    bool PromisesBackup(const QString& aFileName) const;
    // After a successful save to aFileName.
    void Saved(const QString& aFileName);

    // One line for a problem of a load: name, class and where it was.
    static QString Line(const TLoadProblem& aProblem);

private:
    static bool SameFile(const QString& aA, const QString& aB);

    QString fFileName; // the file the items came from; empty once written over
    QList<TLoadProblem> fItems;
    bool fReported = false;
    QString fBackupKeeps; // the file whose ".bak" copy keeps the original
};

// The references a load could not resolve (links into another shared
// library): kept as written and saved again unchanged, so nothing is lost;
// told to the user once.
class TUnresolvedLinks
{
public:
    void Take(const QString& aFileName, const QList<TLoadProblem>& aProblems);
    bool IsEmpty() const { return fLinks.isEmpty(); }
    const QList<TLoadProblem>& Links() const { return fLinks; }
    // One line per link: the item that holds it and the reference's name;
    // at most aMax lines, then one that tells how many more.
    QStringList Lines(int aMax = 10) const;
    // Shows aText once, with %1 the file and %2 the lines; nothing without links.
    void Report(const QString& aText);

private:
    QString fFileName;
    QList<TLoadProblem> fLinks;
    bool fReported = false;
};
