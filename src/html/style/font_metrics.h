#pragma once
// The style model measures fonts only through this interface, so tests can
// swap in fixed metrics; the Qt implementation is the default.

#include <QString>
#include <cstdint>
#include <memory>

enum ThtFontStyleFlag : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using ThtFontStyles = uint8_t;

// Font character sets the style code names.
constexpr uint8_t cDefaultCharSet = 1;
constexpr uint8_t cSymbolCharSet = 2;
constexpr uint8_t cEastEuropeCharSet = 238;

struct ThtTextMetrics
{
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    uint8_t tmCharSet = cDefaultCharSet;
};

class ThtFontMetricsProvider
{
public:
    virtual ~ThtFontMetricsProvider() = default;
    // Metrics of a font with the given family, height in pixels (negative: the
    // em height, as the viewer asks), style and character set.
    virtual bool GetTextMetrics(const QString& Name, int32_t Height, ThtFontStyles Style, uint8_t CharSet,
                                ThtTextMetrics& Metrics) = 0;
    // Whether a family is available as a screen font (case-insensitive).
    virtual bool IsFontInstalled(const QString& Family) = 0;
    // The character set a font asked for with CharSet really gets.
    virtual uint8_t RealCharSet(uint8_t CharSet) = 0;
    // Advance widths in pixels of Count UTF-16 units of Text in the font.
    // False (the default): no fixed widths here, the canvas measures the text
    // with the real font. Tests answer with known widths.
    virtual bool GetCharWidths(const QString& Name, int32_t Height, ThtFontStyles Style, const char16_t* Text,
                               int Count, int32_t* Widths)
    {
        (void)Name, (void)Height, (void)Style, (void)Text, (void)Count, (void)Widths;
        return false;
    }
};

// The provider in use; the Qt one unless a test set another.
ThtFontMetricsProvider& GetFontMetricsProvider();
// Replaces the provider (nullptr restores the Qt one); returns the old one.
std::shared_ptr<ThtFontMetricsProvider> SetFontMetricsProvider(std::shared_ptr<ThtFontMetricsProvider> Provider);
// The installed family a page's family name stands for (metric-compatible
// substitutes for the common Windows families).
QString ResolveFontFamily(const QString& Name);
// The Qt implementation.
std::shared_ptr<ThtFontMetricsProvider> MakeQtFontMetricsProvider();
