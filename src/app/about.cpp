/*
 * Builds the about dialog in code and runs it modally. The constructor registers the compiled-in
 * resources, sets colours and size, stacks picture, version line and button row, then starts the
 * movie. The widgets and the movie are children of the form, so they go when it does.
 */
#include "app/about.h"

#include "platform/ui_text.h"
#include "platform/version_info.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vesk::platform;

// Q_INIT_RESOURCE declares a function and so must not stand inside a namespace. Without the
// registration, resources linked from a static library may not be found under their ":/" paths.
static void InitAboutResources()
{
    Q_INIT_RESOURCE(app_resources);
}

TAboutForm::TAboutForm(QWidget* aParent)
    : TBaseDialogForm(aParent)
    , fImage(new QLabel(this))
    , fMovie(new QMovie(this))
    , fLabelInfo(new QLabel(this))
    , fButtonClose(new QPushButton(TUiText::tr("&Schließen"), this))
{
    InitAboutResources();
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(TUiText::tr("Info über Vesk Tessaro"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BorderStyle = bsToolWindow;
    DefaultMonitor = dmMainForm;
    Position = poDesigned;
    // The fixed rows take 176 + 20 + 32 = 228 of the 241 pixels in height; layout spacing has to
    // fit into the other 13.
    resize(320, 241);
    setMinimumSize(320, 241);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(QFont(QStringLiteral("Segoe UI")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fImage->setObjectName(QStringLiteral("Image"));
    fImage->setFixedHeight(176);
    fImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(fImage);
    fLabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    fLabelInfo->setFixedHeight(20);
    fLabelInfo->setAlignment(Qt::AlignCenter);
    fLabelInfo->setTextFormat(Qt::PlainText);
    layout->addWidget(fLabelInfo);
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("PanelButtons"));
    buttons->setFixedHeight(32);
    auto* row = new QHBoxLayout(buttons);
    row->addStretch(1);
    fButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    fButtonClose->setDefault(true);
    row->addWidget(fButtonClose);
    layout->addWidget(buttons);
    connect(fButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    // The splash picture, played once.
    fMovie->setFileName(QStringLiteral(":/app/SPLASHIMAGE"));
    fImage->setMovie(fMovie);
    // Frames count from 0, so a movie of 10 frames pauses at 9. Pausing keeps the last picture on
    // show, where a looping file would start again.
    connect(fMovie, &QMovie::frameChanged, this, [this](int aFrame) {
        if (aFrame == fMovie->frameCount() - 1)
            fMovie->setPaused(true);
    });
    fMovie->start();
    fLabelInfo->setText(GetProgramVersionText(true, false, false));
    CreateForm();
}

void ShowAbout()
{
    TAboutForm form;
    form.exec();
}
