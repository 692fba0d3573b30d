#pragma once
// The about window: the animated program picture and the version text.
#include "framework/base_form.h"

class QLabel;
class QMovie;
class QPushButton;

class TAboutForm : public TBaseDialogForm
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* aParent = nullptr);

    QLabel* Image() const { return fImage; }
    QLabel* LabelInfo() const { return fLabelInfo; }
    QMovie* Movie() const { return fMovie; }

private:
    QLabel* fImage;
    QMovie* fMovie;
    QLabel* fLabelInfo;
    QPushButton* fButtonClose;
};

// Shows the about window modally.
void ShowAbout();
