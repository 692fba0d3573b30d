#include "model/left_out_items.h"
#include "platform/drives.h"
#include "platform/prompt_service.h"
#include "platform/ui_text.h"
#include <QFileInfo>

using namespace vesk::platform;

bool TLeftOutItems::SameFile(const QString& aA, const QString& aB)
{
    if (aA.isEmpty() || aB.isEmpty())
        return false;
    const QFileInfo a(GetUniversalFileName(aA)), b(GetUniversalFileName(aB));
    return a == b || (a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath());
}

void TLeftOutItems::Take(const QString& aFileName, const QList<TLoadProblem>& aProblems)
{
    fItems.clear();
    for (const TLoadProblem& problem : aProblems)
        if (problem.ItemLeftOut)
            fItems.append(problem);
    fFileName = fItems.isEmpty() ? QString() : aFileName;
    fReported = false;
    fBackupKeeps.clear();
}

QStringList TLeftOutItems::Lines(int aMax) const
{
    QStringList lines;
    for (const TLoadProblem& item : fItems) {
        if (lines.size() == aMax) {
            lines << TUiText::tr("… und %1 weitere").arg(fItems.size() - aMax);
            break;
        }
        const QString name = item.Name.isEmpty() ? TUiText::tr("(ohne Namen)") : TUiText::tr("„%1“").arg(item.Name);
        const QString className = item.ClassName.isEmpty() ? TUiText::tr("(keine)") : item.ClassName;
        lines << (item.Where.isEmpty() ? TUiText::tr("%1, Klasse %2").arg(name, className)
                                       : TUiText::tr("%1, Klasse %2, in %3").arg(name, className, item.Where));
    }
    return lines;
}

void TLeftOutItems::Report(const QString& aText)
{
    if (fItems.isEmpty() || fReported)
        return;
    fReported = true;
    TPromptRequest r;
    r.kind = TPromptKind::pkWarning;
    r.buttons = TPromptButtons::pbOK;
    r.text = aText.arg(fFileName.isEmpty() ? TUiText::tr("(ohne Datei)") : fFileName,
                       QStringLiteral("• ") + Lines().join(QStringLiteral("\r• ")));
    GetPromptService().MessageBox(r);
}

bool TLeftOutItems::ConfirmOverwrite(const QString& aFileName, const QString& aQuestion)
{
    if (!SameFile(fFileName, aFileName))
        return true;
    TPromptRequest r;
    r.kind = TPromptKind::pkWarning;
    r.buttons = TPromptButtons::pbYesNo;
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
    if (!SameFile(fFileName, aFileName))
        return;
    fFileName.clear();
    fBackupKeeps = aFileName;
}
