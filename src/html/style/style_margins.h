#pragma once
// Box values in pixels: margins, paddings, borders, sizes and offsets of a
// computed set converted against the containing block and the element's font;
// min/max clamping, box-sizing and the sizing of replaced elements.

#include "html/style/style_properties.h"

#include <QVariant>
#include <cstdint>

struct TMarginConvInfo
{
    int32_t BaseWidth = 0;  // what percentages of widths refer to
    int32_t BaseHeight = 0; // what percentages of heights refer to
    int32_t EmSize = 0;
    int32_t ExSize = 0;
    int32_t BorderWidth = 0; // a border with a style but no width
    int32_t AutoCount = 0;   // margin-left, margin-right and width that are auto
    ThtPropIndexSet ParaSpaceSet; // entries that held ParagraphSpaceValue
};

// M[I] for a box index I (BackgroundColor .. BorderSpacingVert).
inline int32_t& MarginAt(ThtMarginArray& M, int I) { return M[size_t(I - cMarginFirst)]; }
inline const QVariant& MarginAt(const ThtVMarginArray& VM, int I) { return VM[size_t(I - cMarginFirst)]; }
inline QVariant& MarginAt(ThtVMarginArray& VM, int I) { return VM[size_t(I - cMarginFirst)]; }

// The size a percentage of entry I refers to.
int32_t PercentBase(ThtMarginIndices I, const TMarginConvInfo& Info);
void InitMarginConvInfo(TMarginConvInfo& Info, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                        int32_t ExSize, int32_t BorderWidth);
void ConvertMarginEntry(ThtMarginIndices I, const ThtVMarginArray& VM, TMarginConvInfo& Info, ThtMarginArray& M,
                        int32_t PixelsPerInch);
// Every entry but the top and bottom margins. Written, when given, tells the
// entries that were set (a few kinds of value leave what M held).
void ConvertMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                    int32_t ExSize, int32_t BorderWidth, int32_t& AutoCount, ThtMarginArray& M,
                    int32_t PixelsPerInch, ThtMarginSet* Written = nullptr);
// The vertical entries, once the height base is known.
void ConvertVertMargins(const ThtVMarginArray& VM, TMarginConvInfo& Info, ThtMarginArray& M, int32_t PixelsPerInch);
// A percentage comes out as its negative percent number, unset as -1.
void ConvertCellPaddings(const ThtVMarginArray& VM, int32_t EmSize, int32_t ExSize, ThtMarginArray& M,
                         int32_t PixelsPerInch);
// Images and controls: every percentage refers to BaseWidth.
void ConvertObjectMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize,
                          int32_t ExSize, int32_t BorderWidth, ThtMarginArray& M, int32_t PixelsPerInch);
int32_t VariantToPixels(const QVariant& V, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                        int32_t Default, int32_t PixelsPerInch);

void ClampWidthByMinMax(ThtMarginArray& M, int32_t& MinWidth, int32_t& MaxWidth, bool Skip);
void ApplyMinMaxAndBoxSizing(ThtMarginArray& M, bool ForceBorderBox);
void BorderBoxToContentBox(ThtMarginArray& M);
void FixMinMax(int32_t& Min, int32_t& Max);
// The CSS 2.1 min/max table for a replaced element of natural size W x H.
void FitSizeToMinMax(int32_t W, int32_t H, int32_t MinW, int32_t MaxW, int32_t MinH, int32_t MaxH,
                     int32_t& ResultW, int32_t& ResultH);
