#pragma once
#include <QString>
// The program's own neutral look: Fusion with a dark palette, and the fonts
// the windows name mapped to fonts this desktop has.

// Applies the style to the application (start-up stage "Initialisiere Formulare...").
void ApplyProgramStyle();
// The installed family that stands in for a family the windows name
// ("Segoe UI" -> "Liberation Sans"); the name itself when it needs none.
QString SubstituteFontFamily(const QString& aFamily);
