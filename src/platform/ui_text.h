#pragma once
// User-visible texts are written in German in the source; English comes from
// the language module (Qt Linguist, one context for the whole program), so a
// text is translated the same wherever it appears.
//
//   TUiText::tr("Projekt speichern")                 — a text used where it is written
//   QT_TRANSLATE_NOOP("TUiText", "Rot")              — a text kept in a table,
//   TUiText::tr(kTable[i])                           — translated where it is shown
//
// Translate where the text is shown, never in a static initialiser: the
// language module is installed at start-up, after static objects exist.

#include <QCoreApplication>

class TUiText
{
    Q_DECLARE_TR_FUNCTIONS(TUiText)
};
