/*
 * Keeps the problems of the last load in two lists, items left out and links not resolved, and
 * turns them into messages and save decisions. Take starts a new state for a file, and Report then
 * shows the list at most once. Before a save, ConfirmOverwrite, PromisesBackup and MakesBackup
 * compare the target with the remembered names; Saved must come after them, as it changes what
 * they answer.
 */
#include "model/left_out_items.h"
#include "platform/drives.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include <QFileInfo>

using namespace vesk::platform;

bool TLeftOutItems::SameFile(const QString& aA, const QString& aB)
{
    // An empty name matches nothing, not even another empty one; the cleared fFileName and
    // fBackupKeeps rely on this.
    if (aA.isEmpty() || aB.isEmpty())
        return false;
    const QFileInfo a(GetUniversalFileName(aA)), b(GetUniversalFileName(aB));
    // Canonical paths resolve symbolic links, so two routes to one file match. Both must exist,
    // because a missing file has an empty canonical path and two missing files would compare
    // equal.
    return a == b || (a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath());
}

void TLeftOutItems::Take(const QString& aFileName, const QList<TLoadProblem>& aProblems)
{
    fItems.clear();
    for (const TLoadProblem& problem : aProblems)
        if (problem.ItemLeftOut)
            fItems.append(problem);
    // The name is kept only if something was left out, so after a complete load ConfirmOverwrite
    // agrees without asking.
    fFileName = fItems.isEmpty() ? QString() : aFileName;
    fReported = false;
    fBackupKeeps.clear();
}

namespace
{
QStringList ProblemLines(const QList<TLoadProblem>& aProblems, int aMax)
{
    QStringList lines;
    for (const TLoadProblem& problem : aProblems) {
        // With aMax 10, 12 problems give 10 lines and one that says 2 more; exactly 10 give no
        // extra line.
        if (lines.size() == aMax) {
            lines << TUiText::tr("… und %1 weitere").arg(aProblems.size() - aMax);
            break;
        }
        lines << TLeftOutItems::Line(problem);
    }
    return lines;
}

// Tells aText once, with %1 the file and %2 the lines as a list.
void ReportOnce(bool& aReported, TPromptKind aKind, const QString& aText, const QString& aFileName, const QStringList& aLines)
{
    if (aReported)
        return;
    // Set before the box opens, so a call that arrives while it is showing does not open a second
    // one.
    aReported = true;
    TPromptRequest r;
    r.kind = aKind;
    r.buttons = TPromptButtons::pbOK;
    r.text = aText.arg(aFileName.isEmpty() ? TUiText::tr("(ohne Datei)") : aFileName,
                       QStringLiteral("• ") + aLines.join(QStringLiteral("\r• ")));
    GetPromptService().MessageBox(r);
}
} // namespace

QString TLeftOutItems::Line(const TLoadProblem& aProblem)
{
    const QString name = aProblem.Name.isEmpty() ? TUiText::tr("(ohne Namen)") : TUiText::tr("„%1“").arg(aProblem.Name);
    const QString className = aProblem.ClassName.isEmpty() ? TUiText::tr("(keine)") : aProblem.ClassName;
    QString line = aProblem.Where.isEmpty() ? TUiText::tr("%1, Klasse %2").arg(name, className)
                                            : TUiText::tr("%1, Klasse %2, in %3").arg(name, className, aProblem.Where);
    // A key marks a reference problem, and its name is added after the item: „A“, Klasse B, in C:
    // D.
    if (!aProblem.Key.isEmpty())
        line = TUiText::tr("%1: %2").arg(line, aProblem.Key);
    return line;
}

QStringList TLeftOutItems::Lines(int aMax) const
{
    return ProblemLines(fItems, aMax);
}

void TLeftOutItems::Report(const QString& aText)
{
    if (!fItems.isEmpty())
        ReportOnce(fReported, TPromptKind::pkWarning, aText, fFileName, Lines());
}

bool TLeftOutItems::ConfirmOverwrite(const QString& aFileName, const QString& aQuestion)
{
    if (!SameFile(fFileName, aFileName))
        return true;
    TPromptRequest r;
    r.kind = TPromptKind::pkWarning;
    r.buttons = TPromptButtons::pbYesNo;
    // No is the default, and any answer but Yes refuses the save.
    r.defaultButton = TPromptResult::prNo;
    r.text = aQuestion.arg(aFileName, QString::number(fItems.size()), aFileName + QStringLiteral(".bak"));
    return GetPromptService().MessageBox(r) == TPromptResult::prYes;
}

bool TLeftOutItems::MakesBackup(const QString& aFileName) const
{
    return !SameFile(fBackupKeeps, aFileName);
}

bool TLeftOutItems::PromisesBackup(const QString& aFileName) const
{
    return !fItems.isEmpty() && SameFile(fFileName, aFileName);
}

void TLeftOutItems::Saved(const QString& aFileName)
{
    // A save under another name changes nothing here, so writing over the original file later
    // still asks.
    if (!SameFile(fFileName, aFileName))
        return;
    // From here on ConfirmOverwrite no longer asks about this file and MakesBackup refuses a new
    // copy, which would replace the original in the ".bak" with the reduced file. fItems stays, so
    // Lines still lists them.
    fFileName.clear();
    fBackupKeeps = aFileName;
}

// TUnresolvedLinks ------------------------------------------------------------------

void TUnresolvedLinks::Take(const QString& aFileName, const QList<TLoadProblem>& aProblems)
{
    fLinks.clear();
    for (const TLoadProblem& problem : aProblems)
        if (!problem.Key.isEmpty())
            fLinks.append(problem);
    fFileName = aFileName;
    fReported = false;
}

QStringList TUnresolvedLinks::Lines(int aMax) const
{
    return ProblemLines(fLinks, aMax);
}

void TUnresolvedLinks::Report(const QString& aText)
{
    if (!fLinks.isEmpty())
        ReportOnce(fReported, TPromptKind::pkInformation, aText, fFileName, Lines());
}
