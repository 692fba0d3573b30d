#pragma once
// Value types shared by the simulated switch, pages and graphic items.
#include "model/vesk_types.h"
#include <QtGlobal>

enum TSwitchColor : quint8 { scWhite, scAnthracite, scBlack };
enum TSwitchAssemblyMode : quint8 { samFrom145cm, samUpTo145cm };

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

// Dataset vocabulary: what a graphic bound to a dataset can show.
enum TResourceMode : quint8 {
    rmVariableValue, rmVariableDescription, rmStaticPagename, rmStaticText, rmStaticImageIndex, rmStaticImageType
};
using TResourceModes = quint8; // bit n = value n
enum TResourceDataAssignment : quint8 {
    rdaTitle, rdaValue0, rdaValue1, rdaValue2, rdaValue3, rdaValue4, rdaValue5, rdaValue6, rdaValue7, rdaValue8, rdaValue9
};
using TResourceDataAssignments = quint16; // bit n = value n

// Smallest width and height a graphic can be sized to.
constexpr int cMinItemWidth = 16;
constexpr int cMinItemHeight = 16;
