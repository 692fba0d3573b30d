#pragma once
// Font metrics whose cell is the em height plus 4, so that every size gives
// a distinct, known height; every face counts as installed.
#include "html/style/font_metrics.h"

#include <cstdlib>

class TCellMetrics : public ThtFontMetricsProvider
{
public:
    explicit TCellMetrics(int32_t aExternalLeading = 0, int32_t aAveCharWidth = 0)
        : FExternalLeading(aExternalLeading), FAveCharWidth(aAveCharWidth)
    {
    }
    bool GetTextMetrics(const QString&, int32_t Height, ThtFontStyles, uint8_t CharSet, ThtTextMetrics& M) override
    {
        M.tmHeight = std::abs(Height) + 4;
        M.tmInternalLeading = 4;
        M.tmExternalLeading = FExternalLeading;
        M.tmDescent = 3;
        M.tmAveCharWidth = FAveCharWidth;
        M.tmMaxCharWidth = 20;
        M.tmCharSet = CharSet;
        return true;
    }
    bool IsFontInstalled(const QString&) override { return true; }
    uint8_t RealCharSet(uint8_t CS) override { return CS; }

private:
    int32_t FExternalLeading;
    int32_t FAveCharWidth;
};
