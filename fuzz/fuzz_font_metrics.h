#pragma once
// Font metrics for the fuzz targets: fixed and machine independent, so a
// crash found on one machine replays on another.
#include "html/style/font_metrics.h"

#include <memory>

class TFuzzMetrics : public ThtFontMetricsProvider
{
public:
    bool GetTextMetrics(const QString&, int32_t Height, ThtFontStyles, uint8_t CharSet, ThtTextMetrics& M) override
    {
        M.tmHeight = (Height < 0 ? -Height : Height) + 4;
        M.tmDescent = 3;
        M.tmCharSet = CharSet;
        return true;
    }
    bool IsFontInstalled(const QString&) override { return true; }
    uint8_t RealCharSet(uint8_t CS) override { return CS; }
};

// Installs the metrics once per process.
inline void InstallFuzzMetrics()
{
    static const bool Installed = [] {
        SetFontMetricsProvider(std::make_shared<TFuzzMetrics>());
        return true;
    }();
    (void)Installed;
}
