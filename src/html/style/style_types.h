#pragma once
// The small vocabulary the style machinery shares: CSS keyword enumerations,
// background-position and media-query records, and the conversions of
// keywords, lengths and tile ranges.

#include <QString>
#include <QVariant>
#include <QVector>
#include <QRect>
#include <cstdint>
#include <functional>

enum class ThtAlignmentStyle : uint8_t { aNone, aTop, aMiddle, aBaseline, aBottom, aLeft, aRight, aJustify, aSub, aSuper };
enum class ThtBoxSizing : uint8_t { ContentBox, BorderBox };
enum class ThtBackgroundPosition : uint8_t { bpTop, bpCenter, bpBottom, bpLeft, bpRight, bpPercent, bpDim };
enum class ThtBoxPositionStyle : uint8_t { posStatic, posRelative, posAbsolute, posFixed };
enum class ThtBorderStyle : uint8_t { bssNone, bssSolid, bssInset, bssOutset, bssGroove, bssRidge, bssDashed, bssDotted, bssDouble };
enum class ThtBulletStyle : uint8_t { lbBlank, lbCircle, lbDecimal, lbDisc, lbLowerAlpha, lbLowerRoman, lbNone, lbSquare, lbUpperAlpha, lbUpperRoman };
enum class ThtClearStyle : uint8_t { clrNone, clrLeft, clrRight, clrBoth };
enum class ThtDisplayStyle : uint8_t {
    pdUnassigned, pdInline, pdBlock, pdInlineBlock, pdListItem, pdRunIn, pdCompact, pdTable, pdInlineTable,
    pdTableRowGroup, pdTableHeaderGroup, pdTableFooterGroup, pdTableRow, pdTableColumnGroup, pdTableColumn,
    pdTableCell, pdTableCaption, pdNone
};
enum class ThtTextTransformStyle : uint8_t { txNone, txUpper, txLower, txCaps };
enum class ThtVisibilityStyle : uint8_t { viInherit, viHidden, viVisible };
enum class ThtWhiteSpaceStyle : uint8_t { wsNormal, wsNoWrap, wsPre, wsPreWrap, wsPreLine };
enum class ThtRectEdge : uint8_t { reLeft, reTop, reRight, reBottom };
enum class ThtMediaType : uint8_t { mtAll, mtBraille, mtEmbossed, mtHandheld, mtPrint, mtProjection, mtScreen, mtSpeech, mtTty, mtTv };
// moLt and moGt: the strict comparisons of the range form ("width < 600px").
enum class ThtMediaOperator : uint8_t { moUnknown, moIs, moEq, moLe, moGe, moLt, moGt };
enum class ThtMediaFeature : uint8_t {
    mfUnknown, mfWidth, mfHeight, mfOrientation, mfAspectRatio, mfDeviceWidth, mfDeviceHeight,
    mfDeviceAspectRatio, mfColor, mfColorIndex, mfMonochrome, mfResolution, mfScan, mfGrid
};

struct ThtRectIntegers
{
    int32_t v[4] = {0, 0, 0, 0};
    int32_t& operator[](ThtRectEdge e) { return v[static_cast<int>(e)]; }
    int32_t operator[](ThtRectEdge e) const { return v[static_cast<int>(e)]; }
};

struct PositionRec
{
    ThtBackgroundPosition PosType = ThtBackgroundPosition::bpTop;
    int32_t Value = 0;
    bool RepeatD = false;
    bool Fixed = false;
};

struct PtPositionRec
{
    PositionRec X;
    PositionRec Y;
};

struct ThtMediaExpression
{
    ThtMediaOperator Oper = ThtMediaOperator::moUnknown;
    ThtMediaFeature Feature = ThtMediaFeature::mfUnknown;
    QVariant Expression;
};
using ThtMediaExpressions = QVector<ThtMediaExpression>;

struct ThtMediaQuery
{
    ThtMediaType MediaType = ThtMediaType::mtAll;
    bool Negated = false;
    ThtMediaExpressions Expressions;
};
using ThtMediaQueries = QVector<ThtMediaQuery>;

// Sender, query, in-out result: the owner decides whether a query matches.
using ThtMediaQueryEvent = std::function<void(void* Sender, const ThtMediaQuery& MediaQuery, bool& MediaMatchesQuery)>;

struct ThtLengthUnitInfo
{
    const char* Name;
    double Factor;
    int32_t Index;
    bool IsAbsolute;
};

bool KeywordToAlignmentStyle(const QString& S, ThtAlignmentStyle& Value);
bool KeywordToBoxSizing(const QString& S, ThtBoxSizing& Value);
bool KeywordToWhiteSpaceStyle(const QString& S, ThtWhiteSpaceStyle& Value);
bool KeywordToBorderStyle(const QString& S, ThtBorderStyle& Value);
bool KeywordToBulletStyle(const QString& S, ThtBulletStyle& Value);
bool KeywordToDisplayStyle(const QString& S, ThtDisplayStyle& Value);
// A display value as browsers read it (one keyword or the two- and
// three-keyword forms, lower case, blanks between), as the nearest form the
// viewer lays out: flex, grid and flow-root boxes are blocks, their inline
// forms inline blocks; "contents" and the keywords every property takes
// ("initial", "unset", "revert") are pdUnassigned, the element's own form.
// False for a value browsers reject (run-in and compact among them).
bool ReadDisplayValue(QStringView S, ThtDisplayStyle& Value);
bool KeywordToClearStyle(const QString& S, ThtClearStyle& Value);
bool KeywordToMediaType(const QString& S, ThtMediaType& Value);
bool KeywordToMediaFeature(const QString& S, ThtMediaFeature& Feature, ThtMediaOperator& Oper);

// Reads the leading number of S the way the style code does: an "e" ends the
// number so that "2em" is 2. Returns false when S starts with no number.
bool ReadLeadingNumber(const QString& S, double& V, QString& Unit);
// The same with the unit left where it is in S: no string is made for it.
bool ReadLeadingNumber(const QString& S, double& V, QStringView& Unit);
// S as a whole read as QString::toDouble reads it, to the bit; V is 0 when
// it is no number. Cheap for short plain decimals and for texts that plainly
// are no number ("20px", "normal").
bool ReadNumber(QStringView S, double& V);

double ConvertLength(const QString& S, bool Relative, double Base, double EmSize, double Default, int32_t PixelsPerInch);
int32_t BackgroundPositionOffset(ThtBackgroundPosition PosType, int32_t Value, int32_t Range);
void CalcTileRange(bool Repeat, int32_t Edge, int32_t FarEdge, int32_t TileSize, int32_t& Start, int32_t& Last);
void CalcBackgroundTiles(const PtPositionRec& P, const QRect& ARect, int32_t XOffset, int32_t YOffset,
                         int32_t W, int32_t H, int32_t IW, int32_t IH,
                         int32_t& X, int32_t& Y, int32_t& X2, int32_t& Y2);
