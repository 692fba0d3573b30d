#pragma once
// The widgets behind the page's embedded controls (panels, bars, meters and
// inline frames); installs itself as the layout's control factory.

#include "html/layout/embedded_controls.h"

class TEmbeddedWidgets : public TEmbeddedControlFactory
{
public:
    std::unique_ptr<TEmbeddedControl> CreatePanel(QWidget* Parent, const ThtDocument* Doc) override;
    std::unique_ptr<TEmbeddedControl> CreatePanelCopy(QWidget* Parent, const TEmbeddedControl& Source) override;
    std::unique_ptr<TEmbeddedControl> CreateBar(QWidget* Parent, const TBarSettings& Settings) override;
    std::unique_ptr<TEmbeddedControl> CreateFrame(QWidget* Parent, const ThtDocument* Doc, const QString& Src,
                                                  bool Load, QString& Url) override;
};

// Makes the widget factory the one the layout uses (once per process).
void InstallEmbeddedWidgets();
