/*
 * Shows a modal dialog with a text from the program's compiled-in resources and turns the user's
 * choice into a bool. AskConsent builds the form, whose constructor fills the browser through
 * InfoText, and the two buttons end the dialog as accepted or rejected.
 */
#include "app/analytics/analytics_form.h"
#include "framework/program_entry.h"
#include "platform/ui_text.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Stands outside any namespace, as Q_INIT_RESOURCE requires; the call keeps the resource usable
// when it is linked in from a static library.
static void InitAnalyticsResource()
{
    Q_INIT_RESOURCE(analytics);
}

TAnalyticsForm::TAnalyticsForm(QWidget* aParent) : TBaseDialogForm(aParent)
{
    setObjectName(QStringLiteral("AnalyticsForm"));
    BorderStyle = bsSizeToolWin;
    setWindowFlag(Qt::Tool, true);
    setWindowTitle(TUiText::tr("Anonyme Nutzungsstatistik"));
    setMinimumSize(460, 280);
    auto* layout = new QVBoxLayout(this);
    RichEdit = new QTextBrowser(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setReadOnly(true);
    RichEdit->setOpenExternalLinks(false);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: white; }"));
    RichEdit->setHtml(InfoText(GetLanguageCode(true)));
    layout->addWidget(RichEdit, 1);
    auto* panel = new QHBoxLayout;
    ButtonCancel = new QPushButton(TUiText::tr("Abbrechen"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonOk = new QPushButton(TUiText::tr("&Akzeptieren"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    panel->addWidget(ButtonCancel);
    panel->addStretch(1);
    panel->addWidget(ButtonOk);
    layout->addLayout(panel);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    CreateForm();
}

QString TAnalyticsForm::InfoText(const QString& aLanguageCode)
{
    InitAnalyticsResource();
    QFile file(QStringLiteral(":/analytics/ANALYTICSINFO_%1").arg(aLanguageCode.toUpper()));
    // A language without a text of its own falls back to German: "fr" first tries
    // ANALYTICSINFO_FR, then ANALYTICSINFO_DE. If that cannot be opened either, the text is empty.
    if (!file.open(QIODevice::ReadOnly))
        file.setFileName(QStringLiteral(":/analytics/ANALYTICSINFO_DE"));
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool TAnalyticsForm::AskConsent()
{
    TAnalyticsForm form;
    // Anything but Accepted, such as Escape, counts as a refusal.
    return form.exec() == QDialog::Accepted;
}
