#pragma once
// Real windowed controls for the form controls of a page.
#include "html/layout/form_controls.h"

// Makes QLineEdit / QPlainTextEdit controls on the viewer's paint panel.
class ThtQtFormWidgetFactory final : public ThtFormWidgetFactory
{
public:
    std::unique_ptr<ThtFormWidget> Create(ThtFormWidget::TKind Kind, QWidget* Panel) override;
    // Installs one shared factory (idempotent).
    static void InstallDefault();
};
