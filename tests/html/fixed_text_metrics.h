#pragma once
// Font metrics with known character widths, so that text layout tests can
// state exact line breaks. Every character is CharWidth pixels wide unless
// Widths says otherwise; a font of em height H has a cell H high with a
// descent of H / 4. Installed with TFixedTextMetricsScope.
#include "html/style/font_metrics.h"

#include <cstdlib>
#include <map>
#include <memory>

class TFixedTextMetrics : public ThtFontMetricsProvider
{
public:
    int32_t CharWidth = 10;
    std::map<char16_t, int32_t> Widths;
    int32_t ExternalLeading = 0;
    // Characters whose widths were asked for: tests bound how much a layout measures.
    int64_t CharsMeasured = 0;

    bool GetTextMetrics(const QString&, int32_t Height, ThtFontStyles, uint8_t CharSet, ThtTextMetrics& M) override
    {
        const int32_t H = std::abs(Height);
        M.tmHeight = H;
        M.tmDescent = H / 4;
        M.tmAscent = H - H / 4;
        M.tmInternalLeading = 0;
        M.tmExternalLeading = ExternalLeading;
        M.tmAveCharWidth = CharWidth;
        M.tmMaxCharWidth = MaxWidth();
        M.tmCharSet = CharSet;
        return true;
    }
    bool IsFontInstalled(const QString&) override { return true; }
    uint8_t RealCharSet(uint8_t CS) override { return CS; }
    bool GetCharWidths(const QString&, int32_t, ThtFontStyles, const char16_t* Text, int Count,
                       int32_t* Out) override
    {
        CharsMeasured += Count;
        for (int I = 0; I < Count; ++I) {
            auto It = Widths.find(Text[I]);
            Out[I] = It == Widths.end() ? CharWidth : It->second;
        }
        return true;
    }
    int32_t MaxWidth() const
    {
        int32_t M = CharWidth;
        for (const auto& [C, W] : Widths)
            M = std::max(M, W);
        return M;
    }
};

// Installs fixed metrics for the scope and restores the previous provider.
class TFixedTextMetricsScope
{
public:
    TFixedTextMetricsScope() : Metrics(std::make_shared<TFixedTextMetrics>()), FOld(SetFontMetricsProvider(Metrics)) {}
    ~TFixedTextMetricsScope() { SetFontMetricsProvider(FOld); }
    TFixedTextMetricsScope(const TFixedTextMetricsScope&) = delete;
    TFixedTextMetricsScope& operator=(const TFixedTextMetricsScope&) = delete;
    std::shared_ptr<TFixedTextMetrics> Metrics;

private:
    std::shared_ptr<ThtFontMetricsProvider> FOld;
};
