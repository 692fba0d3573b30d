#pragma once
// Value types shared by the simulated switch, pages and graphic items.
#include "live/dataset_types.h"
#include "model/vesk_types.h"
#include <QObject>
#include <QtGlobal>

// Parts of the switch to redraw (bit n = value n of the switch's update flags).
enum TSwitchUpdateFlag : quint8 {
    sufBackground = 0x01, sufDisplay = 0x02, sufSnapPoints = 0x04,
    sufTopLeftKey = 0x08, sufTopRightKey = 0x10, sufBottomLeftKey = 0x20, sufBottomRightKey = 0x40
};
using TSwitchUpdateFlags = quint8;
constexpr TSwitchUpdateFlags sufAllKeys = sufTopLeftKey | sufTopRightKey | sufBottomLeftKey | sufBottomRightKey;
constexpr TSwitchUpdateFlags sufAllButSnapPoints = sufBackground | sufDisplay | sufAllKeys;

// Drawing layers; zlIgnore stands for both, bottom first.
enum TZLayer : quint8 { zlBottom, zlTop, zlIgnore };

// What a mouse gesture on an item does (the handle that is dragged).
enum TSizeMoveMode : quint8 {
    smmNone, smmMove, smmSizeTopLeft, smmSizeTop, smmSizeTopRight, smmSizeRight,
    smmSizeBottomRight, smmSizeBottom, smmSizeBottomLeft, smmSizeLeft
};
enum TMoveAction : quint8 { maStart, maChange, maEnd };

enum TGraphicSelectType : quint8 { gstAll, gstSelectedOnly };

// Answer of the alignment queries when the affected items share no alignment.
constexpr int cNoCommonAlignment = 255;

// Where an editable graphic takes its data from, and the preview size of a
// page list's pages; value names are the persisted form.
namespace VeskDesign
{
Q_NAMESPACE

// The housing colour and the mounting height of a switch.
enum TSwitchColor : quint8 { scWhite, scAnthracite, scBlack };
Q_ENUM_NS(TSwitchColor)

enum TSwitchAssemblyMode : quint8 { samFrom145cm, samUpTo145cm };
Q_ENUM_NS(TSwitchAssemblyMode)

enum TResourceAssignmentMode : quint8 { ramLocalDataset, ramDataAssignment };
Q_ENUM_NS(TResourceAssignmentMode)

enum TPagePreviewMode : quint8 { ppmLarge, ppmSmall };
Q_ENUM_NS(TPagePreviewMode)

enum TResourceAnimationStyle : quint8 {
    rasStaticImage, rasSimpleAnimation, rasRegularSymetric, rasRegularAsymetric, rasRegularCircle, rasRegularSpinning
};
Q_ENUM_NS(TResourceAnimationStyle)

enum TSimpleAnimationMode : quint8 {
    samRepeatUp, samRepeatDown, samUpDown, samOnceUpWithoutStop, samOnceDownWithoutStop, samOnceUpWithStop, samOnceDownWithStop
};
Q_ENUM_NS(TSimpleAnimationMode)

enum TAnimationSpinningTestMode : quint8 { astmNone, astmSlow, astmFast };
Q_ENUM_NS(TAnimationSpinningTestMode)
} // namespace VeskDesign

using VeskDesign::TSwitchColor;
using VeskDesign::TSwitchAssemblyMode;
using enum VeskDesign::TSwitchColor;
using enum VeskDesign::TSwitchAssemblyMode;
using VeskDesign::TResourceAssignmentMode;
using VeskDesign::TPagePreviewMode;
using enum VeskDesign::TResourceAssignmentMode;
using enum VeskDesign::TPagePreviewMode;
using VeskDesign::TResourceAnimationStyle;
using VeskDesign::TSimpleAnimationMode;
using VeskDesign::TAnimationSpinningTestMode;
using enum VeskDesign::TResourceAnimationStyle;
using enum VeskDesign::TSimpleAnimationMode;
using enum VeskDesign::TAnimationSpinningTestMode;
using TResourceAssignmentModes = quint8; // bit n = value n

// "Statische Zuordnung", "Dynamische Zuordnung (...)"; empty outside the range.
QString ResourceAssignmentModeName(TResourceAssignmentMode aMode);

// Smallest width and height a graphic can be sized to.
constexpr int cMinItemWidth = 16;
constexpr int cMinItemHeight = 16;
