#pragma once
#include <QFont>
#include <QString>
// The program's own neutral look: Fusion with a dark palette, and the fonts
// the windows name mapped to fonts this desktop has.

// The application's font once the style is applied.
QFont ProgramFont();
// Applies the style to the application (start-up stage "Initialisiere Formulare...").
void ApplyProgramStyle();
// Starts making the icons the style reads from image files on a thread of
// their own; the style applied next takes them when first asked. Main thread.
void PrepareProgramStyleIcons();
// Waits for and drops icons made ahead but never taken. Main thread.
void DiscardPreparedProgramStyleIcons();
// The installed family that stands in for a family the windows name
// ("Segoe UI" -> "Liberation Sans"); the name itself when it needs none.
QString SubstituteFontFamily(const QString& aFamily);
