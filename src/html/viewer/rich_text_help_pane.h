#pragma once
// The help panes of the main window and of the editor dialogs. Pages show in
// Qt's rich-text browser until the windows switch to the program's own
// viewer (THtmlPane); the members here are the ones the windows rely on.
#include "html/viewer/html_border_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QTextBrowser;

class TRichTextHelpPane : public QWidget
{
    Q_OBJECT

public:
    explicit TRichTextHelpPane(QWidget* aOwner = nullptr);
    ~TRichTextHelpPane() override;

    // Loads and shows an HTML file; relative links and pictures resolve
    // against the file's folder. False (and the page unchanged) when the
    // file cannot be read.
    bool LoadFromFile(const QString& aFileName);
    // The file shown last; empty before the first load.
    QString CurrentFile() const { return fCurrentFile; }

    THtmlBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(THtmlBorderStyle aValue);
    // Colours as the program stores them (red in the low byte).
    quint32 DefBackground() const { return fDefBackground; }
    void SetDefBackground(quint32 aColor);
    quint32 DefFontColor() const { return fDefFontColor; }
    void SetDefFontColor(quint32 aColor);
    int HistoryMaxCount() const { return fHistoryMaxCount; }
    void SetHistoryMaxCount(int aValue);
    int MarginWidth() const { return fMarginWidth; }
    void SetMarginWidth(int aValue);
    bool NoSelect() const { return fNoSelect; }
    void SetNoSelect(bool aValue);

    // The widget that shows the page (tests read its text).
    QTextBrowser* Browser() const { return fBrowser; }

private:
    void ApplyColors();

    QTextBrowser* fBrowser; // Owned as child widget.
    QString fCurrentFile;
    THtmlBorderStyle fBorderStyle = htFocused;
    quint32 fDefBackground = 0xFFFFFF;
    quint32 fDefFontColor = 0;
    int fHistoryMaxCount = 0;
    int fMarginWidth = 10;
    bool fNoSelect = false;
};
