/*
 * Keeps a built-in table of versions and changes and shows it in a report list. ShowChangelog is
 * the entry: it creates the form, compares the running version with the stored one, records the
 * running one, and fills and runs the form if it is wanted. The choice to show the log after an
 * update lives in the form's check box, loaded in the constructor and stored in the destructor, so
 * the form is created even when it is not shown.
 */
#include "app/changelog.h"

#include "controls/list_view.h"
#include "framework/program_entry.h"
#include "platform/format_settings.h"
#include "platform/ui_text.h"
#include "platform/version_info.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vesk::platform;

namespace {

// One table row of either kind: a version row has Date set and Text null, an entry row the
// reverse, with zeros for the numbers.
struct TChangelogRow
{
    quint16 Major, Minor, Build; // 0 for an entry row
    const char* Date;
    const char* Text;
};

// Newest version first, each version row followed by its entries; FillList shows the rows in
// exactly this order.
const TChangelogRow kRows[] = {
    { 1, 160, 562, "27.04.2026", nullptr },
    { 0, 0, 0, nullptr, "First Vesk internal setup test revision." },
    { 1, 147, 537, "21.04.2026", nullptr },
    { 0, 0, 0, nullptr, "Topic Search shows now selection if topic is found or no selection if topic is not found." },
    { 1, 146, 536, "21.04.2026", nullptr },
    { 0, 0, 0, nullptr,
      "LED-Variable & LED-Static Color on Buttons changed. Drag & Drop Operations modified (UIControl.Dragable added)." },
    { 1, 141, 531, "17.04.2026", nullptr },
    { 0, 0, 0, nullptr,
      "Error removing/adding/cutting/pasteing switchlayout fixed, PageCount in SwitchDesign can now be zero." },
    { 1, 140, 530, "17.04.2026", nullptr },
    { 0, 0, 0, nullptr, "OnPress and OnRelease added to Button Modes." },
    { 1, 139, 529, "16.04.2026", nullptr },
    { 0, 0, 0, nullptr, "Changelog Displayed version wrong." },
    { 1, 138, 528, "16.04.2026", nullptr },
    { 0, 0, 0, nullptr, "Help content updated." },
    { 1, 137, 527, "16.04.2026", nullptr },
    { 0, 0, 0, nullptr, "Help Menu restored." },
    { 0, 0, 0, nullptr, "Changelog system integrated." },
};

const QString kSettings = QStringLiteral("Settings");

// Replaces the modal exec when set; while it is empty, the form runs normally.
std::function<void(TChangelogForm&)> gRunner;

} // namespace

TChangelogForm::TChangelogForm(QWidget* aParent)
    : TBaseDialogForm(aParent)
    , fListView(new TListView(this))
    , fCheckBoxShowOnUpdate(new QCheckBox(TUiText::tr("Nach einem Update anzeigen"), this))
    , fButtonClose(new QPushButton(TUiText::tr("&Schließen"), this))
{
    setObjectName(QStringLiteral("ChangelogForm"));
    setWindowTitle(TUiText::tr("Änderungsprotokoll"));
    DefaultMonitor = dmMainForm;
    Position = poDesigned;
    resize(578, 351);
    setMinimumSize(360, 240);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(25, 29, 34));
    palette.setColor(QPalette::Base, QColor(25, 29, 34));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    fListView->setObjectName(QStringLiteral("ListView"));
    fListView->SetViewStyle(vsReport);
    fListView->SetReadOnly(true);
    fListView->SetColumnClick(false);
    for (const char* caption : { QT_TRANSLATE_NOOP("TUiText", "Version"), QT_TRANSLATE_NOOP("TUiText", "Datum"),
                                 QT_TRANSLATE_NOOP("TUiText", "Beschreibung") })
        fListView->Columns().Add()->SetCaption(TUiText::tr(caption));
    fListView->FitColumnsToCaptions();
    layout->addWidget(fListView, 1);
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("PanelButtons"));
    buttons->setFixedHeight(32);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    fCheckBoxShowOnUpdate->setObjectName(QStringLiteral("CheckBoxShowOnUpdate"));
    fButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    fButtonClose->setDefault(true);
    row->addWidget(fCheckBoxShowOnUpdate, 1);
    row->addWidget(fButtonClose);
    layout->addWidget(buttons);
    connect(fButtonClose, &QPushButton::clicked, this, &QDialog::reject); // Escape closes as well
    CreateForm();
    // Without a stored value the box starts checked.
    fCheckBoxShowOnUpdate->setChecked(LoadValue(kSettings, QStringLiteral("ShowOnUpdate"), true));
}

// Stores the choice also when ShowChangelog decides against showing the form; then the value just
// loaded is written back.
TChangelogForm::~TChangelogForm()
{
    StoreValue(kSettings, QStringLiteral("ShowOnUpdate"), fCheckBoxShowOnUpdate->isChecked());
    DestroyForm();
}

void TChangelogForm::FillList()
{
    TListItems& items = fListView->Items();
    items.BeginUpdate();
    items.Clear();
    for (const TChangelogRow& row : kRows) {
        TListItem* item = items.Add();
        // Date tells the two kinds of row apart; the numbers are not looked at.
        if (row.Date) {
            QString version;
            // Major and minor share one 32-bit value: 1 and 160 give 65536 + 160 = 65696, with
            // build 562 passed separately.
            FormatVersionText(version, (quint32(row.Major) << 16) | row.Minor, row.Build, false);
            // The table keeps German dates; they are shown in the interface language's form.
            const QDate day = QDate::fromString(QLatin1String(row.Date), QStringLiteral("dd.MM.yyyy"));
            // A date that cannot be parsed is shown as it stands in the table.
            const QString date = day.isValid() ? day.toString(GetProgramFormatSettings().shortDateFormat)
                                               : QString::fromLatin1(row.Date);
            item->SetCaption(version);
            item->AddSubItem(date);
            item->AddSubItem(QStringLiteral("New Version %1 released on %2.").arg(version, date));
        } else {
            item->SetCaption(QString());
            item->AddSubItem(QString());
            item->AddSubItem(QString::fromUtf8(row.Text));
        }
    }
    items.EndUpdate();
}

bool ShowChangelog(bool aForce)
{
    if (GetProgramExitCode() != 0)
        return false;
    TChangelogForm form;
    const QString current = GetProgramVersionText(false, true, false);
    // The stored version has to be read before the next line overwrites it; an empty one means
    // that no earlier start was recorded.
    const QString stored = form.LoadValue(kSettings, QStringLiteral("ActiveVersion"), QString());
    form.StoreValue(kSettings, QStringLiteral("ActiveVersion"), current);
    // If 1.147 was recorded and 1.160 runs, the log opens once: this call has already stored
    // 1.160, so the next start finds no difference. With nothing stored it opens only when forced.
    const bool show = aForce
        || (form.CheckBoxShowOnUpdate()->isChecked() && !stored.isEmpty() && stored != current);
    if (!show)
        return false;
    // Filled this late because a form that stays hidden needs no rows.
    form.FillList();
    if (gRunner)
        gRunner(form);
    else
        form.exec();
    return true;
}

void SetChangelogRunner(std::function<void(TChangelogForm&)> aRunner)
{
    gRunner = std::move(aRunner);
}
