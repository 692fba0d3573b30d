#pragma once
// Value types shared by the framed panel, the colour picker, the frame
// controller and the drawing routines. The enumerations are Q_ENUM_NS so that
// published properties carry them by name ("fsFlat") and a frame controller
// can write them into any control that has a property of the same name.
#include <QFlags>
#include <QMetaType>
#include <QObject>
#include <QRect>

// 32-bit colour, red in the low byte ($00BBGGRR); system colours have the
// high byte $FF and the system colour number in the low byte. The same
// type as the item model's colour.
using TColor = quint32;

namespace Vc
{
Q_NAMESPACE

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
// Number 25 is not a system colour.
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr bool IsSystemColor(TColor aColor) { return (aColor & 0xFF000000u) == clSystemColor; }
constexpr TColor RGB(int aRed, int aGreen, int aBlue)
{
    return TColor(aRed & 0xFF) | (TColor(aGreen & 0xFF) << 8) | (TColor(aBlue & 0xFF) << 16);
}
constexpr int GetRValue(TColor aColor) { return int(aColor & 0xFF); }
constexpr int GetGValue(TColor aColor) { return int((aColor >> 8) & 0xFF); }
constexpr int GetBValue(TColor aColor) { return int((aColor >> 16) & 0xFF); }

// A rectangle by its edges; Right and Bottom lie just outside it.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TRect Inflated(int aDx, int aDy) const { return {Left - aDx, Top - aDy, Right + aDx, Bottom + aDy}; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& aRect)
    {
        return {aRect.left(), aRect.top(), aRect.left() + aRect.width(), aRect.top() + aRect.height()};
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

enum TSide : int { sdLeft = 0x1, sdTop = 0x2, sdRight = 0x4, sdBottom = 0x8 };
Q_DECLARE_FLAGS(TSides, TSide)
Q_FLAG_NS(TSides)
constexpr TSides sdAllSides = TSides(sdLeft | sdTop | sdRight | sdBottom);

enum TFrameStyleEx : int {
    fsNone,
    fsFlat,
    fsGroove,
    fsBump,
    fsLowered,
    fsButtonDown,
    fsRaised,
    fsButtonUp,
    fsStatus,
    fsPopup,
    fsFlatBold,
    fsFlatRounded
};
Q_ENUM_NS(TFrameStyleEx)

enum TGradientDirection : int {
    gdDiagonalUp,
    gdDiagonalDown,
    gdHorizontalEnd,
    gdHorizontalCenter,
    gdHorizontalBox,
    gdVerticalEnd,
    gdVerticalCenter,
    gdVerticalBox,
    gdSquareBox,
    gdBigSquareBox
};
Q_ENUM_NS(TGradientDirection)

// System colours, the colour scheme of the platform theme, or the two custom colours.
enum TVcGradientColorStyle : int { gcsSystem, gcsColorScheme, gcsCustom };
Q_ENUM_NS(TVcGradientColorStyle)

enum TFramingPreference : int { fpCustomFraming, fpXPThemes };
Q_ENUM_NS(TFramingPreference)

// Bits 0 to 15 follow the setting kinds a frame controller pushes; bit 16 is "all".
enum TFrameControllerNotification : int {
    fcpColor = 1 << 0,
    fcpFocusColor = 1 << 1,
    fcpDisabledColor = 1 << 2,
    fcpReadOnlyColor = 1 << 3,
    fcpReadOnlyColorOnFocus = 1 << 4,
    fcpParentColor = 1 << 5,
    fcpFlatButtonColor = 1 << 6,
    fcpFlatButtons = 1 << 7,
    fcpFrameColor = 1 << 8,
    fcpFrameHotColor = 1 << 9,
    fcpFrameHotTrack = 1 << 10,
    fcpFrameHotStyle = 1 << 11,
    fcpFrameSides = 1 << 12,
    fcpFrameStyle = 1 << 13,
    fcpFrameVisible = 1 << 14,
    fcpFramingPreference = 1 << 15,
    fcpAll = 1 << 16
};
Q_DECLARE_FLAGS(TFrameControllerNotifications, TFrameControllerNotification)
Q_FLAG_NS(TFrameControllerNotifications)
constexpr TFrameControllerNotifications fcpAllNotifications = TFrameControllerNotifications(0x1FFFF);

// Which parts of a control follow the active visual style.
enum TStyleElement : int { seFont = 0x1, seClient = 0x2, seBorder = 0x4 };
Q_DECLARE_FLAGS(TStyleElements, TStyleElement)
Q_FLAG_NS(TStyleElements)
constexpr TStyleElements seAllElements = TStyleElements(seFont | seClient | seBorder);

// Caption alignment of a panel.
enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
enum TVerticalAlignment : int { avTop, avCenter, avBottom };
Q_ENUM_NS(TVerticalAlignment)

// How a framed panel paints its client area, and its grid.
enum TVcVisualStyle : int { vsClassic, vsWinXP, vsGradient };
Q_ENUM_NS(TVcVisualStyle)
enum TVcGridStyle : int { gsDots, gsDottedLines, gsSolidLines };
Q_ENUM_NS(TVcGridStyle)

// Options of the colour dialog.
enum TColorDialogOption : int {
    cdFullOpen = 0x1,
    cdPreventFullOpen = 0x2,
    cdShowHelp = 0x4,
    cdSolidColor = 0x8,
    cdAnyColor = 0x10
};
Q_DECLARE_FLAGS(TColorDialogOptions, TColorDialogOption)
Q_FLAG_NS(TColorDialogOptions)

// Settings store: back end, registry root (kept as a label: every root is the
// per-user tree here), access rights (not enforced), special folder, INI encoding.
enum TVcPathType : int { ptIniFile, ptRegistry };
Q_ENUM_NS(TVcPathType)
enum TVcRegKey : int {
    hkeyClassesRoot,
    hkeyCurrentUser,
    hkeyLocalMachine,
    hkeyUsers,
    hkeyPerformanceData,
    hkeyCurrentConfig,
    hkeyDynData
};
Q_ENUM_NS(TVcRegKey)
enum TVcRegAccessKey : int {
    keyQueryValue = 1 << 0,
    keySetValue = 1 << 1,
    keyCreateSubKey = 1 << 2,
    keyEnumerateSubKeys = 1 << 3,
    keyNotify = 1 << 4,
    keyCreateLink = 1 << 5,
    keyRead = 1 << 6,
    keyWrite = 1 << 7,
    keyExecute = 1 << 8,
    keyAllAccess = 1 << 9
};
Q_DECLARE_FLAGS(TVcRegAccess, TVcRegAccessKey)
Q_FLAG_NS(TVcRegAccess)
enum TVcSpecialFolder : int { sfNone, sfUserAppDataRoaming, sfUserAppDataLocal, sfUserDocuments, sfProgramData };
Q_ENUM_NS(TVcSpecialFolder)
enum TVcFileEncoding : int { feDefault, feUTF8, feUnicode };
Q_ENUM_NS(TVcFileEncoding)

} // namespace Vc

Q_DECLARE_OPERATORS_FOR_FLAGS(Vc::TVcRegAccess)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vc::TColorDialogOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vc::TSides)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vc::TFrameControllerNotifications)
Q_DECLARE_OPERATORS_FOR_FLAGS(Vc::TStyleElements)
