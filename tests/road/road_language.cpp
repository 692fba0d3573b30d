/*
 * Collects the texts a visible Qt window offers its user and picks out those that look left in the
 * wrong interface language. ReadableTexts walks the window's widgets and passes each text through
 * Add, which cleans it and stores it as a place, a colon with a space, and the text. Foreign takes
 * such a list, cuts the place off again to judge the text alone, and returns the suspicious
 * entries whole so that a report can say where they were found. The two share nothing but this
 * entry format, so a change to it must be made on both sides.
 */
#include "road_language.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace road_language {
namespace {

// Markup is resolved before ampersands go, because entities such as &lt; need theirs to be
// decoded. Every ampersand is then dropped, so the mnemonic form "&Open" becomes "Open" and can
// match a plain word.
QString Plain(QString aText)
{
    if (aText.contains(QLatin1Char('<')) && aText.contains(QLatin1Char('>')))
        aText = QTextDocumentFragment::fromHtml(aText).toPlainText();
    return aText.remove(QLatin1Char('&')).trimmed();
}

QString Where(QWidget* aWidget)
{
    const QString name = aWidget->objectName();
    return QString::fromLatin1(aWidget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// Texts that are empty once cleaned leave no entry, so callers pass labels and hints without
// checking them first.
void Add(QStringList& aOut, const QString& aWhere, const QString& aText)
{
    const QString text = Plain(aText);
    if (!text.isEmpty())
        aOut << aWhere + QStringLiteral(": ") + text;
}

// Descends into submenus without opening them and extends the place by each parent's text, as in
// "menu > File: Open".
void AddActions(QStringList& aOut, const QString& aWhere, const QList<QAction*>& aActions)
{
    for (QAction* action : aActions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        Add(aOut, aWhere, action->text());
        if (action->toolTip() != action->text())
            Add(aOut, aWhere + QStringLiteral(" hint"), action->toolTip());
        if (QMenu* sub = action->menu())
            AddActions(aOut, aWhere + QStringLiteral(" > ") + Plain(action->text()), sub->actions());
    }
}

// Walks the model depth first: the children of a row's first cell come before its second cell. The
// budget is a reference shared by the whole recursion, so it limits the total number of cells, not
// the cells per level, and empty cells use it up too. With 400, a flat table of three columns
// yields 133 full rows and one more cell.
void AddRows(QStringList& aOut, const QString& aWhere, const QAbstractItemModel* aModel, const QModelIndex& aParent, int& aBudget)
{
    for (int row = 0; row < aModel->rowCount(aParent) && aBudget > 0; ++row)
        for (int column = 0; column < aModel->columnCount(aParent) && aBudget > 0; ++column) {
            const QModelIndex index = aModel->index(row, column, aParent);
            --aBudget;
            Add(aOut, aWhere, index.data(Qt::DisplayRole).toString());
            if (column == 0 && aModel->hasChildren(index))
                AddRows(aOut, aWhere, aModel, index, aBudget);
        }
}

} // namespace

// A null or hidden window gives an empty list. The order of the casts below matters: QToolButton
// is also a QAbstractButton and QHeaderView also a QAbstractItemView, so the derived class has to
// be tested first or its branch would never run.
QStringList ReadableTexts(QWidget* aWindow)
{
    QStringList out;
    if (!aWindow || !aWindow->isVisible())
        return out;
    Add(out, QStringLiteral("title"), aWindow->windowTitle());
    if (auto* menu = qobject_cast<QMenu*>(aWindow))
        AddActions(out, QStringLiteral("menu"), menu->actions());
    QList<QWidget*> widgets = aWindow->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // findChildren also returns dialogs and menus parented to this window, along with their
        // contents. They are windows of their own, and are read only when passed in themselves.
        if (!widget->isVisible() || widget->window() != aWindow)
            continue;
        const QString where = Where(widget);
        if (auto* label = qobject_cast<QLabel*>(widget))
            Add(out, where, label->text());
        else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // A tool bar button shows its action's hint; its menu opens apart.
            if (!tool->defaultAction())
                Add(out, where, tool->text());
            Add(out, where + QStringLiteral(" hint"), tool->toolTip());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Add(out, where, button->text());
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            Add(out, where, box->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            Add(out, where + QStringLiteral(" placeholder"), edit->placeholderText());
        else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                Add(out, where, tabs->tabText(i));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                Add(out, where, combo->itemText(i));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            // The index is a logical section, which is what both isSectionHidden and headerData
            // expect, so columns moved by the user are still named correctly.
            if (QAbstractItemModel* model = header->model())
                for (int i = 0; i < header->count(); ++i)
                    if (!header->isSectionHidden(i))
                        Add(out, where, model->headerData(i, header->orientation(), Qt::DisplayRole).toString());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            if (QAbstractItemModel* model = view->model()) {
                // Each view gets a fresh budget, so a large model cannot crowd out the views after
                // it.
                int budget = 400;
                AddRows(out, where, model, view->rootIndex(), budget);
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            AddActions(out, where, bar->actions());
        // Tool buttons are left out because their branch has already added the hint.
        if (!widget->toolTip().isEmpty() && !qobject_cast<QToolButton*>(widget))
            Add(out, where + QStringLiteral(" hint"), widget->toolTip());
    }
    return out;
}

// Expects entries as built by Add. English is checked by German letters and words anywhere in a
// text; any other language is checked by whole texts equal to a known English one.
QStringList Foreign(const QStringList& aTexts, TLanguage aLanguage)
{
    QStringList found;
    if (aLanguage == TLanguage::English) {
        // Umlauts and sharp s never occur in the English interface; the words
        // are the German interface's own, none of them an English word.
        static const QRegularExpression umlaut(QStringLiteral("[äöüÄÖÜß]"));
        // Matching is case-sensitive and bound to whole words, so "Ein" is found in "Ein Bild" but
        // not in "Einstein".
        static const QRegularExpression words(QStringLiteral(
            "\\b(und|oder|nicht|bitte|Bitte|Sie|wird|wurde|werden|keine|kein|eine|einen|einer|für|mit|von|der|das|des|dem|"
            "Projekt|Projekte|Schalterlayout|Schalterlayouts|Seite|Seiten|Abbrechen|Schließen|Speichern|Datei|Dateien|"
            "Bearbeiten|Ansicht|Fenster|Hilfe|Neu|Neue|Neuer|Neues|Beenden|Einfügen|Kopieren|Ausschneiden|"
            "Wiederherstellen|Löschen|Hinzufügen|Einstellungen|Bibliothek|Bibliotheken|Taste|Tasten|Hintergrund|"
            "Schriftart|Farbe|Farben|Eigenschaften|Ja|Nein|Wert|Werte|Zustand|Vorschau|Bild|Bilder|Schrift|"
            "Ausrichtung|Größe|Breite|Höhe|Rechts|Oben|Unten|Mitte|Keine|Alle|Aus|Ein|Verbindung|Benutzer|"
            "Kennwort|Passwort|Anzeige|Auswahl|Sprache|Englisch|Übersicht|Dokumentation|Klänge|Klang|Aktion|"
            "Ereignis|Ereignisse|Zeit|Datum|Uhrzeit|Beschreibung|Zeile|Spalte)\\b"));
        for (const QString& text : aTexts) {
            // The first separator ends the place, so "QLabel: Name: Datei" is judged as "Name:
            // Datei". Without a separator, indexOf gives -1 and the text would lose its first
            // character.
            const QString shown = text.mid(text.indexOf(QStringLiteral(": ")) + 2);
            if (umlaut.match(shown).hasMatch() || words.match(shown).hasMatch())
                found << text;
        }
        return found;
    }
    // Qt's own texts as they read untranslated.
    static const std::set<QString> qtEnglish = {
        QStringLiteral("Cancel"), QStringLiteral("Close"), QStringLiteral("Open"), QStringLiteral("Save"),
        QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Apply"), QStringLiteral("Discard"),
        QStringLiteral("Reset"), QStringLiteral("Restore Defaults"), QStringLiteral("Help"), QStringLiteral("Look in:"),
        QStringLiteral("File name:"), QStringLiteral("Files of type:"), QStringLiteral("Basic colors"),
        QStringLiteral("Custom colors"), QStringLiteral("Pick Screen Color"), QStringLiteral("Add to Custom Colors"),
        QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
        QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All"), QStringLiteral("Back"),
        QStringLiteral("Forward"), QStringLiteral("Parent Directory"), QStringLiteral("Create New Folder"),
        QStringLiteral("List View"), QStringLiteral("Detail View"), QStringLiteral("Directory:"),
        QStringLiteral("Date Modified"), QStringLiteral("Hue:"), QStringLiteral("Sat:"),
        QStringLiteral("Val:"), QStringLiteral("Red:"), QStringLiteral("Green:"), QStringLiteral("Blue:"),
        QStringLiteral("Alpha channel:"), QStringLiteral("Show hidden files"), QStringLiteral("New Folder"),
    };
    for (const QString& text : aTexts) {
        QString shown = text.mid(text.indexOf(QStringLiteral(": ")) + 2);
        // Menu texts may carry a shortcut after a tab; "Copy\tCtrl+C" is cut to "Copy" so that the
        // exact lookup can find it.
        shown = shown.left(shown.indexOf(QLatin1Char('\t')) < 0 ? shown.size() : shown.indexOf(QLatin1Char('\t')));
        // Only the complete text counts: "Save" is reported, "Save project" is not.
        if (qtEnglish.count(shown.trimmed()))
            found << text;
    }
    return found;
}

} // namespace road_language
