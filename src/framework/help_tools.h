#pragma once
// The program's help: the topic table (help context -> page), unpacking the
// integrated help of the current language into the private temporary folder
// at start-up, and opening the external help file and the manual.
#include "html/viewer/html_border_style.h"

#include <QString>
#include <QStringList>
#include <optional>

class QObject;
class QWidget;
class THtmlPane;

struct THelpTopic
{
    int HelpContext;
    const char* Title;
    const char* PageName;
};

// The 30 rows in lookup order.
const THelpTopic* HelpTopics();
int HelpTopicCount();
// The first row of a help context, or nullptr.
const THelpTopic* FindHelpTopic(int aHelpContext);

// "<temp>/Help" and "<temp>/Help/Internal"; empty before ExtractIntegratedHelp.
QString HelpFolder();
QString IntegratedHelpFolder();

// Start-up: removes a left-over help folder, then unpacks the resource
// "INTERNAL_CHMHELP_<language>" into the integrated help folder. Raises
// EVeskError when the resource is missing; a file that cannot be unpacked
// leaves the pages missing.
void ExtractIntegratedHelp();
// Module end: removes the help folder.
void DoneHelpTools();

// Unpacks the pages of a compiled help file into aFolder (which must exist).
// Entry names that are absolute, climb out with "..", or are the file's
// internal entries ("#...", "$...") are skipped. False when the file cannot
// be read as a compiled help file (aError, when given, says why); aPages
// receives the names written.
bool ExtractCompiledHelp(const QString& aHelpFile, const QString& aFolder, QStringList* aPages = nullptr,
                         QString* aError = nullptr);

// "<integrated help folder>/<page>.htm"; empty for a context the table lacks.
QString GetHelpTopicFileName(int aHelpContext);
// True when the page of the context exists; then aViewer (when given) shows
// it. False also when the viewer cannot read the page; it keeps what it showed.
bool LoadHelpTopic(int aHelpContext, THtmlPane* aViewer);

// The help panes of the windows. The windows reach their viewer only through
// these routines, so that they need not know the HTML library's types.
struct THelpPaneSettings
{
    THtmlBorderStyle BorderStyle = htSingle;
    // Page margins (width and height) in pixels; empty: the viewer's own.
    std::optional<int> Margin;
    int MinimumWidth = 0;
    // Colours as the program stores them (red in the low byte).
    quint32 Background = 0xFFFFFF;
    // Paint with the parent's colour instead of Background.
    bool ParentColor = false;
    // The text colour; empty: the viewer's own.
    std::optional<quint32> FontColor;
    // A page loaded before the pane's window shows is laid out once it has
    // its size (a window built hidden and shown later).
    bool LayoutWhenShown = false;
};
// A help viewer named "HTMLPaneHelp" inside aParent: no history, text selection allowed.
THtmlPane* CreateHelpPane(QWidget* aParent, const THelpPaneSettings& aSettings);
// The viewer as a widget (nullptr for nullptr).
QWidget* HelpPaneWidget(THtmlPane* aPane);
const QWidget* HelpPaneWidget(const THtmlPane* aPane);
// The page the viewer shows; empty before the first page.
QString HelpPaneFile(const THtmlPane* aPane);
// The external help "help/Tessaro_<lang>.chm" beside the program: unpacked to
// "<temp>/Help/External" and opened on the topic (or its start page) with the
// desktop's viewer. False when the file is missing or nothing could be opened.
bool OpenExternalHelp(int aHelpContext);
// The manual "help/Tessaro_<lang>.pdf" beside the program, opened with the
// desktop's PDF viewer; False when missing or refused.
bool OpenManual();
// How external files are opened (the desktop by default); tests record instead.
void SetHelpUrlOpener(bool (*aOpener)(const QString& aFileName));

// The help context of a control (0: none); kept as the control's property "HelpContext".
int GetHelpContext(const QObject* aControl);
void SetHelpContext(QObject* aControl, int aHelpContext);
