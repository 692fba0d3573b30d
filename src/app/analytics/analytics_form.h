#pragma once
// The consent dialog of the usage statistics.
#include "framework/base_form.h"

class QPushButton;
class QTextBrowser;

class TAnalyticsForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    explicit TAnalyticsForm(QWidget* aParent = nullptr);

    // Shows the dialog modally; True when the user agreed.
    static bool AskConsent();
    // The text shown: the resource "ANALYTICSINFO_DE" or "ANALYTICSINFO_EN".
    static QString InfoText(const QString& aLanguageCode);

    QTextBrowser* RichEdit = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
};
