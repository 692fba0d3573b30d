/*
 * Implements two storable items: one keeps a file name, a block of bytes and an update time, the
 * other a description text. Each has one static property table that its setters, JSON methods and
 * Assign share, so a field missing from the table would be neither stored nor copied by them. The
 * file item's name and byte setters call a follow-up method once the table reports success. The
 * clock and the edit form class are held outside the objects and apply to all instances.
 */
#include "design/resource_file_item.h"
#include "platform/ui_text.h"

#include "live/value_text.h"
#include "model/property_table.h"
#include "platform/drives.h"
#include "platform/format_date_time.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace
{

// Null means the system time is used; see Now.
TDateTime (*gClock)() = nullptr;
// Not owned. Null until SetEditFormClass is called, and GetEditFormClass then returns null as
// well.
const QMetaObject* gDocuEditFormClass = nullptr;
} // namespace

// TResourceFileItem ------------------------------------------------------------------

TResourceFileItem::TResourceFileItem(TItem* aOwner) : TResourceItem(aOwner) {}

const TPropertyTable<TResourceFileItem>& TResourceFileItem::Properties()
{
    using C = TResourceFileItem;
    using P = TPropertyTable<C>;
    static const P table{
        P::String("Filename", &C::fFilename),
        P::Bytes("FileData", &C::fFileData).Flags(spfRefreshByResource),
        P::DateTime("LastUpdateStateAndDateTime", &C::fLastUpdateStateAndDateTime),
    };
    return table;
}

void TResourceFileItem::SetFilename(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceFileItem::fFilename, aValue))
        Changed();
}

void TResourceFileItem::SetFileData(const QByteArray& aValue)
{
    // The call follows the write, so FileDataChanged finds the new bytes already in the field.
    if (Properties().Set(*this, &TResourceFileItem::fFileData, aValue))
        FileDataChanged();
}

// Unlike the other two setters, this one calls neither Changed nor FileDataChanged.
void TResourceFileItem::SetLastUpdateStateAndDateTime(TDateTime aValue)
{
    Properties().Set(*this, &TResourceFileItem::fLastUpdateStateAndDateTime, aValue);
}

// An installed clock replaces the local system time for all callers; SetClock with null brings the
// system time back.
TDateTime TResourceFileItem::Now()
{
    if (gClock)
        return gClock();
    return VariableDateTimeFromQt(QDateTime::currentDateTime());
}

void TResourceFileItem::SetClock(TDateTime (*aClock)())
{
    gClock = aClock;
}

QString TResourceFileItem::GetLastUpdateText() const
{
    QDateTime time;
    // One field carries both state and time: zero, a negative value or one that cannot be
    // converted gives the error text, anything else is a time to show.
    if (fLastUpdateStateAndDateTime <= 0 || !VariableDateTimeToParts(fLastUpdateStateAndDateTime, time))
        return TUiText::tr("Fehler beim Aktualisieren!");
    using namespace vesk::platform;
    // There are only two choices: English, or one shared format for every other program language.
    const TFormatSettings& settings = FormatSettingsOf(TVariableFormatSettings::Program().language() == QLocale::English);
    return FormatDateTime(QStringLiteral("ddddd"), time, settings) + QLatin1Char(' ') +
           FormatDateTime(QStringLiteral("tt"), time, settings);
}

void TResourceFileItem::FileDataChanged() {}

// Returns the resolved name only if it is a file at this moment; an empty name, a missing file or
// a folder gives an empty string. The file can still vanish afterwards, so opening it may fail.
QString TResourceFileItem::ExistingUniversalFileName() const
{
    const QString name = vesk::platform::GetUniversalFileName(fFilename);
    if (name.isEmpty())
        return QString();
    const QFileInfo info(name);
    return info.exists() && info.isFile() ? name : QString();
}

void TResourceFileItem::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceFileItem::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceFileItem::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class leaves the three properties alone; only the base call below still
    // runs.
    if (auto* source = dynamic_cast<TResourceFileItem*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

// TResourceDocu ----------------------------------------------------------------------

TResourceDocu::TResourceDocu(TItem* aOwner) : TResourceItem(aOwner) {}

const TPropertyTable<TResourceDocu>& TResourceDocu::Properties()
{
    using C = TResourceDocu;
    using P = TPropertyTable<C>;
    static const P table{
        P::String("Description", &C::fDescription),
    };
    return table;
}

void TResourceDocu::SetDescription(const QString& aValue)
{
    Properties().Set(*this, &TResourceDocu::fDescription, aValue);
}

void TResourceDocu::SetEditFormClass(const QMetaObject* aClass)
{
    // Replaces the class for all documentation items, existing ones included, because
    // GetEditFormClass reads it on each call.
    gDocuEditFormClass = aClass;
}

const QMetaObject* TResourceDocu::GetEditFormClass() const
{
    return gDocuEditFormClass;
}

QString TResourceDocu::GetDefaultName() const
{
    return TUiText::tr("Neue Dokumentation");
}

void TResourceDocu::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceDocu::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceDocu::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // The description is copied only from another TResourceDocu; for other sources the cast gives
    // null and it stays as it is.
    if (auto* source = dynamic_cast<TResourceDocu*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}
