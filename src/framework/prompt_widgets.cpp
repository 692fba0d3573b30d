#include "framework/prompt_widgets.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

using namespace vesk::platform;

namespace {

QMessageBox::StandardButton ToButton(TPromptResult aResult)
{
    switch (aResult) {
    case TPromptResult::prOK: return QMessageBox::Ok;
    case TPromptResult::prCancel: return QMessageBox::Cancel;
    case TPromptResult::prYes: return QMessageBox::Yes;
    case TPromptResult::prNo: return QMessageBox::No;
    case TPromptResult::prRetry: return QMessageBox::Retry;
    case TPromptResult::prAbort: return QMessageBox::Abort;
    case TPromptResult::prIgnore: return QMessageBox::Ignore;
    case TPromptResult::prNone: break;
    }
    return QMessageBox::NoButton;
}

// The one extension a filter such as "Projekt (*.veskiot)" names, without
// the dot; empty for several patterns or a wildcard ("*.*", "*").
QString FilterExtension(const QString& aFilter)
{
    const qsizetype open = aFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = aFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    const QStringList patterns = aFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (patterns.size() != 1 || !patterns.first().startsWith(QLatin1String("*.")))
        return {};
    const QString extension = patterns.first().mid(2);
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return {};
    return extension;
}

QString DefaultSuffix(const QString& aExtension)
{
    return aExtension.startsWith(QLatin1Char('.')) ? aExtension.mid(1) : aExtension;
}

QWidget* DialogParent(bool aCenterOnScreen)
{
    return aCenterOnScreen ? nullptr : QApplication::activeWindow();
}

} // namespace

TPromptResult TWidgetPromptService::MessageBox(const TPromptRequest& aRequest)
{
    QMessageBox box(DialogParent(aRequest.centerOnScreen));
    switch (aRequest.kind) {
    case TPromptKind::pkInformation: box.setIcon(QMessageBox::Information); break;
    case TPromptKind::pkWarning: box.setIcon(QMessageBox::Warning); break;
    case TPromptKind::pkError: box.setIcon(QMessageBox::Critical); break;
    case TPromptKind::pkConfirmation: box.setIcon(QMessageBox::Question); break;
    case TPromptKind::pkNone: break;
    }
    box.setWindowTitle(aRequest.caption.isEmpty() ? QStringLiteral("Vesk Tessaro") : aRequest.caption);
    QString text = aRequest.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    const QList<TPromptResult> offered = PromptButtonResults(aRequest.buttons);
    for (TPromptResult r : offered)
        box.addButton(ToButton(r));
    box.setDefaultButton(ToButton(offered.contains(aRequest.defaultButton) ? aRequest.defaultButton : offered.first()));
    const int pressed = box.exec();
    for (TPromptResult r : offered)
        if (pressed == ToButton(r))
            return r;
    // Closed with the window's close box: the cancel-like answer.
    if (offered.contains(TPromptResult::prCancel))
        return TPromptResult::prCancel;
    return offered.contains(TPromptResult::prNo) ? TPromptResult::prNo : offered.first();
}

bool TWidgetPromptService::InputText(const TTextPromptRequest& aRequest, QString& aValue)
{
    bool ok = false;
    const QString value = QInputDialog::getText(QApplication::activeWindow(), aRequest.caption, aRequest.prompt,
                                                QLineEdit::Normal, aRequest.value, &ok);
    if (ok)
        aValue = value;
    return ok;
}

bool TWidgetPromptService::SelectFile(const TFilePromptRequest& aRequest, QString& aFileName)
{
    QString start = aRequest.folder;
    if (!aRequest.fileName.isEmpty())
        start = start.isEmpty() ? aRequest.fileName : start + QLatin1Char('/') + aRequest.fileName;
    const QString file = aRequest.save
        ? QFileDialog::getSaveFileName(QApplication::activeWindow(), aRequest.caption, start, aRequest.filter)
        : QFileDialog::getOpenFileName(QApplication::activeWindow(), aRequest.caption, start, aRequest.filter);
    if (file.isEmpty())
        return false;
    aFileName = file;
    return true;
}

bool TWidgetPromptService::SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex)
{
    QFileDialog dialog(QApplication::activeWindow(), aRequest.caption, aRequest.folder, aRequest.filter);
    const QStringList filters = aRequest.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (aRequest.save) {
        // A new name is allowed; an existing file is overwritten only after the dialog asked.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        const auto applySuffix = [&dialog, &aRequest](const QString& aFilter) {
            const QString own = FilterExtension(aFilter);
            dialog.setDefaultSuffix(own.isEmpty() ? DefaultSuffix(aRequest.defaultExtension) : own);
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(aRequest.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (aRequest.filterIndex >= 1 && aRequest.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[aRequest.filterIndex - 1]);
    if (aRequest.save) {
        const QString own = FilterExtension(dialog.selectedNameFilter());
        dialog.setDefaultSuffix(own.isEmpty() ? DefaultSuffix(aRequest.defaultExtension) : own);
    }
    if (!aRequest.fileName.isEmpty())
        dialog.selectFile(aRequest.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    aFileNames = dialog.selectedFiles();
    aFilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}
