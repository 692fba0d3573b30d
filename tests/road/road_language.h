#pragma once
// What a person reads in the windows, and whether it is in the language of
// the run: no German left when English was chosen, none of Qt's own English
// texts when German runs.
#include <QString>
#include <QStringList>

class QWidget;

namespace road_language {

enum class TLanguage { German, English };

// Every text a person can read in this window as it shows now: titles,
// labels, buttons, group boxes, tabs, column headers, combo entries, rows of
// item views, menu entries and hints of menus and tool bars, placeholders.
// Each entry is "where: text". On the GUI thread.
QStringList ReadableTexts(QWidget* aWindow);

// The texts that do not belong to the run's language, with why.
QStringList Foreign(const QStringList& aTexts, TLanguage aLanguage);

} // namespace road_language
