/*
 * Shows local HTML help in a child text browser that fills the whole pane. The setters keep each
 * value in a field and pass it on to the browser, with both colours going through ApplyColors.
 * Loading checks the file before it touches the page, then sets the source and, with a history
 * limit of zero, empties the history.
 */
#include "html/viewer/rich_text_help_pane.h"

#include <QFileInfo>
#include <QPalette>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Red sits in the low byte: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
QColor ColorOf(quint32 aColor)
{
    return QColor(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}

} // namespace

TRichTextHelpPane::TRichTextHelpPane(QWidget* aOwner)
    : QWidget(aOwner)
    , fBrowser(new QTextBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fBrowser);
    // Links inside the help stay in the pane; nothing is handed to other programs.
    fBrowser->setOpenExternalLinks(false);
    fBrowser->setOpenLinks(true);
    // The field defaults have not reached the browser yet, so each is sent through its own setter.
    SetBorderStyle(fBorderStyle);
    SetMarginWidth(fMarginWidth);
    ApplyColors();
}

TRichTextHelpPane::~TRichTextHelpPane() = default;

bool TRichTextHelpPane::LoadFromFile(const QString& aFileName)
{
    const QFileInfo info(aFileName);
    if (!info.isFile() || !info.isReadable())
        return false;
    // The file URL makes relative links and pictures resolve against its folder.
    fBrowser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    fCurrentFile = info.absoluteFilePath();
    // Setting a source adds to the browser's history, so it is cleared after each load, not just
    // when the limit changes.
    if (fHistoryMaxCount == 0)
        fBrowser->clearHistory();
    return true;
}

void TRichTextHelpPane::SetBorderStyle(THtmlBorderStyle aValue)
{
    fBorderStyle = aValue;
    // Every style but htNone gets the same frame, whether the pane has focus or not.
    fBrowser->setFrameShape(aValue == htNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TRichTextHelpPane::SetDefBackground(quint32 aColor)
{
    fDefBackground = aColor;
    ApplyColors();
}

void TRichTextHelpPane::SetDefFontColor(quint32 aColor)
{
    fDefFontColor = aColor;
    ApplyColors();
}

void TRichTextHelpPane::SetHistoryMaxCount(int aValue)
{
    fHistoryMaxCount = qMax(0, aValue);
    if (fHistoryMaxCount == 0)
        fBrowser->clearHistory();
}

void TRichTextHelpPane::SetMarginWidth(int aValue)
{
    fMarginWidth = qMax(0, aValue);
    fBrowser->document()->setDocumentMargin(fMarginWidth);
}

void TRichTextHelpPane::SetNoSelect(bool aValue)
{
    fNoSelect = aValue;
    // Links still react to the mouse without selection, but the keyboard no longer reaches them.
    fBrowser->setTextInteractionFlags(aValue ? Qt::LinksAccessibleByMouse
                                             : Qt::TextBrowserInteraction);
}

void TRichTextHelpPane::ApplyColors()
{
    QPalette palette = fBrowser->palette();
    palette.setColor(QPalette::Base, ColorOf(fDefBackground));
    palette.setColor(QPalette::Window, ColorOf(fDefBackground));
    palette.setColor(QPalette::Text, ColorOf(fDefFontColor));
    fBrowser->setPalette(palette);
}
