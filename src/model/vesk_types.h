#pragma once
// Shared value types and enumerations of the item model. Enumerations are
// Q_ENUM_NS so that their persisted text is the value's name ("vkcRed").
#include <QFlags>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class QColor;

// 32-bit colour, red in the low byte ($BBGGRR); system colours have the high byte $FF.
using TColor = quint32;
// Days since 1899-12-30 in local time.
using TDateTime = double;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;

namespace VeskTypes
{
Q_NAMESPACE

enum TButtonPosition : int { bpNone, bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight };
Q_ENUM_NS(TButtonPosition)

enum TVeskLEDColor : int { vkcOff, vkcRed, vkcGreen, vkcYellow, vkcBlue, vkcMagenta, vkcCyan, vkcWhite };
Q_ENUM_NS(TVeskLEDColor)

enum THorizontalAlign : int { haLeft, haMiddleLeft, haXCenter, haMiddleRight, haRight };
Q_ENUM_NS(THorizontalAlign)

enum TVerticalAlign : int { vaTop, vaMiddleTop, vaYCenter, vaMiddleBottom, vaBottom };
Q_ENUM_NS(TVerticalAlign)

enum TCaptionType : int { ctNameOnly, ctHintOnly, ctCaption, ctNameAndHintSingleLine, ctNameOrHintMultiline, ctPopupMenu };
Q_ENUM_NS(TCaptionType)

enum TUserOperation : int { uoEdit, uoRename, uoRemove, uoMoveUp, uoMoveDown, uoPlay };
Q_ENUM_NS(TUserOperation)

enum TDefaultResourceType : int { drtNone, drtMQTTBroker, drtTextColor, drtTextBackgroundColor, drtTextFont, drtGraphicBackgroundColor };
Q_ENUM_NS(TDefaultResourceType)

// The groups of system variables in the project tree.
enum TSystemVariableNodeType : int { svntRoot, svntDateTime, svntVeskSwitch, svntveskAddOn };
Q_ENUM_NS(TSystemVariableNodeType)

// The icon size of the main window's library list.
enum TLibraryViewStyle : int { lvsLargeIcons, lvsMediumIcons, lvsSmallIcons };
Q_ENUM_NS(TLibraryViewStyle)
} // namespace VeskTypes

using VeskTypes::TButtonPosition;
using VeskTypes::TVeskLEDColor;
using VeskTypes::THorizontalAlign;
using VeskTypes::TVerticalAlign;
using VeskTypes::TCaptionType;
using VeskTypes::TUserOperation;
using VeskTypes::TDefaultResourceType;
using VeskTypes::TSystemVariableNodeType;
using VeskTypes::TLibraryViewStyle;
// value names (bpTopLeft, vkcRed, ...) are used unqualified
using enum VeskTypes::TButtonPosition;
using enum VeskTypes::TVeskLEDColor;
using enum VeskTypes::THorizontalAlign;
using enum VeskTypes::TVerticalAlign;
using enum VeskTypes::TCaptionType;
using enum VeskTypes::TUserOperation;
using enum VeskTypes::TDefaultResourceType;
using enum VeskTypes::TSystemVariableNodeType;
using enum VeskTypes::TLibraryViewStyle;

// Item flags (TItemFlag).
enum TItemFlag : quint8 { ifExpandTreeNode = 0x01, ifShowMDIForm = 0x02 };
using TItemFlags = quint8;

// Clone flags (TCloneFlag).
enum TCloneFlag : quint8 { cfNoNewGUID = 0x01, cfNoSubNodes = 0x02, cfNoContent = 0x04 };
using TCloneFlags = quint8;

// Property setter flags, bit values as stored in one byte.
enum TSetPropertyFlag : quint8 { spfRefreshByResource = 1, spfNoModified = 2, spfNoUndo = 4 };
using TSetPropertyFlags = quint8;

// JSON save parameters.
enum TJSONSaveParam : quint8 { jspFormatted = 0x01 };
using TJSONSaveParmas = quint8;

// Redraw flags that travel up to the page.
enum TGraphicUpdateFlag : quint16 {
    gufLEDColorChange = 1, gufContentChange = 2, gufCalculateNextAccess = 4, gufCalculateSimpleAnimations = 8,
    gufRecalcRequired = 16, gufSelectionChange = 32, gufRestartAnimation = 64, gufIsHotChange = 128, gufChildren = 256
};
using TGraphicUpdateFlags = quint16;

// What a document window redraws after a pass of its page update thread.
enum TMDIUpdateFlag : quint8 { mufActivePage = 0x01, mufAnyPage = 0x02, mufLEDColors = 0x04 };
using TMDIUpdateFlags = quint8;

// Undo step flags.
enum TUndoSectionFlag : quint8 { usfDontShowMDIForm = 0x01, usfSkipStepOnUndoRedo = 0x02, usfLockItemMoving = 0x04 };
using TUndoSectionFlags = quint8;

// Refresh flags of a binding.
enum TValueControlUpdateFlag : quint8 { vcufSelection = 0x01, vcufData = 0x02, vcufFocusControl = 0x04 };
using TValueControlUpdateFlags = quint8;

// Binding options, also passed to items (IsSelectable, drawing).
enum TUIControlFlag : quint8 { uicfTransparentColorAllowed = 0x01, uicfNilIsSelectable = 0x02, uicfNILIsDefault = 0x04, uicfFullPath = 0x08 };
using TUIControlFlags = quint8;

// Options of TResourceItemList.DoUserAdd.
enum TUserOption : quint8 { uoDirectClass = 0x01, uoSelectTreeNode = 0x02 };
using TUserOptions = quint8;

// Notification codes that travel down the ownership tree.
using TNotificationCode = quint8;
namespace NotificationCode
{
constexpr TNotificationCode CollectReferences = 0;
constexpr TNotificationCode CollectAnimationImages = 1;
constexpr TNotificationCode CollectSystemVariables = 2;
constexpr TNotificationCode CollectWatchedVariables = 3;
constexpr TNotificationCode CollectLibraryItems = 4;
constexpr TNotificationCode CollectAffectedPages = 5;
constexpr TNotificationCode CollectAnalytics = 6;
constexpr TNotificationCode CollectCrossLinks = 7;
constexpr TNotificationCode NewGUIDsExceptGlobal = 8;
constexpr TNotificationCode NewGUIDs = 9;
constexpr TNotificationCode ReferenceRemoved = 10;
constexpr TNotificationCode RemovedFromList = 11;
constexpr TNotificationCode WindowClosed = 12;
constexpr TNotificationCode RefreshBindings = 13;
constexpr TNotificationCode AttachUserInterface = 14;
constexpr TNotificationCode DetachUserInterface = 15;
} // namespace NotificationCode

// Display names of the key LED colours in value order ("Aus", "Rot", ...).
QStringList VeskLEDColorNames();
// The colours the key LEDs are drawn in, in value order (vkcOff black ..
// vkcWhite white).
const QList<QColor>& VeskLEDDisplayColors();
