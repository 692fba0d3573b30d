#pragma once
#include "platform/drives.h"
#include "platform/ip_address.h"
#include "platform/text_compare.h"
#include "platform/tick_count.h"
#include "platform/version_info.h"
#include <QString>
#include <QStringList>
#include <QSize>
#include <array>

class QFont;
class QWidget;
class TCategoryPanelGroup;

// Small routines every part of the program shares: folders, tick arithmetic,
// version and platform texts, address texts, text comparison.

// Folders, files and platform.
// The program's temporary folder ("<private temp>/<program name>"), with
// "/aSubFolder" when given; no trailing "/". aCreate creates what is missing.
// Empty when no private temporary folder can be had.
QString GetTempFolder(const QString& aSubFolder, bool aCreate);
using vesk::platform::GetUniversalFileName;
// True when the file system the path lies on does not answer any more.
bool IsDriveUnavailable(const QString& aPath);
QString GetCurrentUserName();
// Modifier keys held now: 1 Shift, 2 Alt, 4 Ctrl.
quint32 GetModifierKeys();

// Path of names from below the window down to the control ("Panel/Button").
QString GetUniqueControlName(const QWidget* aControl);
// Shows the group's vertical scroll bar exactly when its visible panels are
// higher than its client area; nothing for nullptr.
void UpdateCategoryPanelGroupScrollBar(TCategoryPanelGroup* aGroup);

// Texts.
bool ContainsAnyWord(const QString& aText, const QStringList& aWords);
using vesk::platform::CompareTextEmptyLast;
QString Transliterate(const QString& aText);
// The user's locale as "de-DE" (aLocaleName) or as the language's display
// name; "unknown" when there is none.
QString GetUserLocaleName(bool aLocaleName);

// Versions.
using vesk::platform::FormatVersionText;
using vesk::platform::GetProgramFileVersion;
using vesk::platform::GetProgramVersionText;
using vesk::platform::FormatProgramVersionText;
using vesk::platform::GetWindowsVersionText;
using vesk::platform::FormatWindowsVersionText;

// MAC and IPv4 addresses (first octet in the lowest byte).
using vesk::platform::TMACAddress;
using vesk::platform::MACAddressToText;
using vesk::platform::MACAddressToCardinal;
using vesk::platform::IPAddressToText;
using vesk::platform::MakeIPAddress;
using vesk::platform::ParseIPAddress;
using vesk::platform::TextToIPAddress;

// Width and height of aText in aFont; for an italic font without the
// overhang of the last character. Zero size for no font. Main thread only.
QSize MeasureTextExtent(const QFont* aFont, const QString& aText);
