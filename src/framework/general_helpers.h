#pragma once
#include "platform/text_compare.h"
#include "platform/tick_count.h"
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
// Network names of mapped drives do not exist here: the path comes back unchanged.
QString GetUniversalFileName(const QString& aPath);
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
void FormatVersionText(QString& aText, quint32 aMostSignificant, quint32 aLeastSignificant, bool aHexMinor);
bool GetProgramFileVersion(quint32& aFlags, quint32& aMostSignificant, quint32& aLeastSignificant);
QString GetProgramVersionText(bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor);
// The version text for a given record (GetProgramVersionText uses the program's own).
QString FormatProgramVersionText(bool aFound, quint32 aFlags, quint32 aMostSignificant, quint32 aLeastSignificant,
                                 bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor);
QString GetWindowsVersionText(bool aWithBuild);
// The rule of GetWindowsVersionText for given values (build as read, text).
QString FormatWindowsVersionText(QString aProductName, const QString& aVersion, const QString& aBuild,
                                 bool aWithBuild);

// MAC and IPv4 addresses. An IPv4 address holds the first octet of its text
// in the lowest byte.
using TMACAddress = std::array<quint8, 6>;
QString MACAddressToText(const TMACAddress& aAddress, bool aEmptyIfNone);
quint32 MACAddressToCardinal(const TMACAddress& aAddress);
QString IPAddressToText(quint32 aAddress, quint8 aNoneMode);
quint32 MakeIPAddress(quint8 a1, quint8 a2, quint8 a3, quint8 a4);
quint32 ParseIPAddress(const QString& aText, bool& aValid);
quint32 TextToIPAddress(const QString& aText, quint32 aDefault);

// Width and height of aText in aFont; for an italic font without the
// overhang of the last character. Zero size for no font. Main thread only.
QSize MeasureTextExtent(const QFont* aFont, const QString& aText);
