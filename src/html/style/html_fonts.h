#pragma once
// Fonts of the viewer with the metrics layout needs, and the process-wide
// cache that measures every distinct font once.

#include "html/style/font_metrics.h"
#include "html/style/ht_globals.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct ThtFontInfo
{
    QString iName;
    double iSize = 0;
    ThtFontStyles iStyle = 0;
    ThtColor iColor = 0;
    ThtColor ibgColor = clNone;
    uint8_t iCharSet = cDefaultCharSet;
    QVariant iCharExtra;
    int32_t iWeight = 0;
};

class TFontInfoArray
{
public:
    std::array<ThtFontInfo, 4> Ar; // link, visited, hover, visited hover
    void Assign(const TFontInfoArray& Source) { Ar = Source.Ar; }
};

class ThtFont
{
public:
    ThtFont() = default;

    // Platform font attributes.
    QString Name;
    int32_t Height = 0; // pixels; negative: em height
    ThtFontStyles Style = 0;
    ThtColor Color = 0;
    uint8_t CharSet = cDefaultCharSet;
    int32_t PixelsPerInch = 96;

    // Added metrics.
    int32_t bgColor = 0;
    int32_t tmHeight = 0;
    int32_t tmDescent = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmCharset = 0;
    int32_t CharExtra = 0;
    int32_t EmSize = 0;
    int32_t ExSize = 0;

    void Assign(const ThtFont& Source) { *this = Source; }
    void Assign(const ThtFontInfo& Info, int32_t APixelsPerInch);
};

using ThtFontList = std::vector<std::unique_ptr<ThtFont>>;

// A font held in place, read and set like a pointer to one: a property set
// that is kept nearly always has its font worked out, and then needs no
// block of its own for it.
class ThtFontSlot
{
public:
    explicit operator bool() const { return FFont.has_value(); }
    ThtFont* get() { return FFont ? &*FFont : nullptr; }
    const ThtFont* get() const { return FFont ? &*FFont : nullptr; }
    ThtFont* operator->() { return &*FFont; }
    const ThtFont* operator->() const { return &*FFont; }
    ThtFont& operator*() { return *FFont; }
    const ThtFont& operator*() const { return *FFont; }
    ThtFontSlot& operator=(const ThtFont& F)
    {
        FFont = F;
        return *this;
    }
    ThtFontSlot& operator=(std::unique_ptr<ThtFont> F)
    {
        if (F)
            FFont = std::move(*F);
        else
            FFont.reset();
        return *this;
    }
    void reset() { FFont.reset(); }

private:
    std::optional<ThtFont> FFont;
};

// Every field, metrics included.
bool SameFont(const ThtFont& A, const ThtFont& B);
bool SameFontInfo(const ThtFontInfo& A, const ThtFontInfo& B);

// The fonts of one document's text runs, each distinct font held once: a page
// has few fonts and many runs. Shared fonts are never changed in place.
class ThtFontPool
{
public:
    std::shared_ptr<ThtFont> Share(const ThtFont& F);
    // The four link fonts of link runs, likewise.
    std::shared_ptr<TFontInfoArray> Share(const TFontInfoArray& A);
    void Clear()
    {
        FFonts.clear();
        FLinkFonts.clear();
        FRecent = {};
        FRecentLinkFonts = {};
        FNextRecent = FLastFound = FNextLinkFonts = 0;
    }

private:
    std::shared_ptr<ThtFont> ShareByHash(const ThtFont& F);
    std::shared_ptr<TFontInfoArray> ShareByHash(const TFontInfoArray& A);

    std::unordered_multimap<size_t, std::shared_ptr<ThtFont>> FFonts;
    // The fonts handed out last, newest not first: the runs of a text mostly
    // follow each other with one font or a few.
    std::array<std::shared_ptr<ThtFont>, 8> FRecent;
    size_t FNextRecent = 0, FLastFound = 0;
    std::unordered_multimap<size_t, std::shared_ptr<TFontInfoArray>> FLinkFonts;
    std::array<std::shared_ptr<TFontInfoArray>, 2> FRecentLinkFonts;
    size_t FNextLinkFonts = 0;
};

class ThtFontCache
{
public:
    ThtFontCache() = default;
    ~ThtFontCache() { Clear(); }
    ThtFontCache(const ThtFontCache&) = delete;
    ThtFontCache& operator=(const ThtFontCache&) = delete;

    void Clear();
    // A new font owned by the caller; may rewrite Font.iCharExtra.
    std::unique_ptr<ThtFont> GetFontLike(ThtFontInfo& Font, int32_t PixelsPerInch);
    // The same font as a value, for a caller that only copies it on.
    ThtFont FontLike(ThtFontInfo& Font, int32_t PixelsPerInch);
    ThtFont* FindFont(const ThtFontInfo& Font, int32_t PixelsPerInch) const;
    void AddFont(std::unique_ptr<ThtFont> AFont);
    // Number of measured fonts held.
    int Count() const;
    // Changes with every Clear: fonts kept elsewhere from an older cache are
    // not to be handed out again.
    uint64_t Generation() const { return FGeneration; }

private:
    // Looked up by a view: a font's name is lower-cased on the stack.
    struct TNameLess
    {
        using is_transparent = void;
        bool operator()(QStringView A, QStringView B) const { return A.compare(B) < 0; }
    };
    std::map<QString, ThtFontList, TNameLess> FFontsByName; // lower-cased family name
    uint64_t FGeneration = 0;
};

ThtFontCache& GetFontCache();

// The first installed family of a CSS font-family list, or empty.
QString FirstInstalledFont(const QString& S);
