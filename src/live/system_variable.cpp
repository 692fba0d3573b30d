/*
 * Computes the value of a system variable from the clock, the selected network adapter or fixed
 * sample readings, and decides when that value is due again. CalcValue picks a number and a text
 * by fType, stores the text as the variable's own source, fills the value record and ends by
 * calling CalcNextAccess. RefreshIfDue compares the clock with the time left there and starts the
 * next update. The type must therefore be set before the first calculation, as CreateManual does.
 * Both the range tests and the name table depend on the declaration order of the type enum.
 */
#include "live/system_variable.h"
#include "platform/ui_text.h"

#include "live/value_text.h"
#include "model/class_registry.h"
#include "model/item_collection.h"
#include "model/property_table.h"
#include "model/resource_item_collection.h"
#include "model/undo_recorder.h"
#include "platform/format_date_time.h"
#include "platform/network_adapters.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>

using namespace vesk::platform;

namespace
{
// Shared by all system variables; null until SetEditFormClass has been called.
const QMetaObject* gEditFormClass = nullptr;

// Follows the program locale rather than the default one, and only distinguishes English from
// everything else.
const TFormatSettings& ProgramFormatSettings()
{
    return FormatSettingsOf(TVariableFormatSettings::Program().language() == QLocale::English);
}

// A range test on the enum order: a new date type has to be declared between rsvtDate and
// rsvtDateDay to be recognised here.
bool IsDateType(TResourceSystemVariableType aType) { return aType >= rsvtDate && aType <= rsvtDateDay; }
bool IsTimeType(TResourceSystemVariableType aType) { return aType >= rsvtTime && aType <= rsvtTimeSecond; }

// Counts whole days from 30 December 1899, the day zero of VariableDateTimeToParts; 7 March 2001
// gives 36957.
double DayNumber(const QDate& aDate) { return double(QDate(1899, 12, 30).daysTo(aDate)); }
} // namespace

TResourceSystemVariable::TResourceSystemVariable(TItem* aOwner) : TResourceVariable(aOwner) {}

TResourceSystemVariable* TResourceSystemVariable::CreateManual(TResourceSystemVariableType aType)
{
    TUndoLockGuard lock;
    auto* variable = TItem::CreateManual<TResourceSystemVariable>();
    variable->fType = aType;
    // Runs after fType is set, because the number, the text and the next refresh time are all
    // chosen by it.
    variable->UpdateValue(false, false, true);
    return variable;
}

void TResourceSystemVariable::SetEditFormClass(const QMetaObject* aClass) { gEditFormClass = aClass; }

const TPropertyTable<TResourceSystemVariable>& TResourceSystemVariable::Properties()
{
    using C = TResourceSystemVariable;
    using P = TPropertyTable<C>;
    // "Type" is read by hand before the table: an unknown type stops the load.
    static const P table{
        P::Enum("Type", &C::fType),
        P::Integer("Format", &C::fFormat),
    };
    return table;
}

void TResourceSystemVariable::SetFormat(int aValue)
{
    // Recalculates only when the table reports that the property was set. The index is not checked
    // against the list here; GetUsedFormat deals with one that is out of range.
    if (Properties().Set(*this, &TResourceSystemVariable::fFormat, qint32(aValue)))
        UpdateValue(true, false, true);
}

// Maps a type to its group by enum ranges, so a type's position in the enum decides its group. For
// example, rsvtMACAddress lies between rsvtIPAddress and rsvtSwitchProximity and yields
// svntVeskSwitch. A value outside the three ranges yields svntRoot.
TSystemVariableNodeType TResourceSystemVariable::GetNodeType(TResourceSystemVariableType aType)
{
    if (aType >= rsvtDate && aType <= rsvtTimeSecond)
        return svntDateTime;
    if (aType >= rsvtIPAddress && aType <= rsvtSwitchProximity)
        return svntVeskSwitch;
    if (aType >= rsvtAddOnTemperature && aType <= rsvtaddOnMotionDetector)
        return svntveskAddOn;
    return svntRoot;
}

// The position in these lists is what fFormat holds and what is saved as "Format", so inserting or
// reordering entries changes the meaning of stored projects. For rsvtDate, index 8 is
// "yyyy-mm-dd". New patterns belong at the end of a list.
QStringList TResourceSystemVariable::GetFormats(TResourceSystemVariableType aType)
{
    switch (aType) {
    case rsvtDate:
        return {QStringLiteral("dd.mm.yyyy"), QStringLiteral("d.m.yyyy"), QStringLiteral("dd.mm.yy"), QStringLiteral("dd.mm."),
                QStringLiteral("d.m."), QStringLiteral("dddd, d. mmmm"), QStringLiteral("d. mmmm yyyy"), QStringLiteral("d. mmm. yyyy"),
                QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy/mm/dd"), QStringLiteral("yyyy/m/d"), QStringLiteral("d-mmm yy"),
                QStringLiteral("mmm-d")};
    case rsvtDateYear: return {QStringLiteral("yyyy"), QStringLiteral("yy")};
    case rsvtDateMonth: return {QStringLiteral("mm"), QStringLiteral("m"), QStringLiteral("mmmm"), QStringLiteral("mmm")};
    case rsvtDateDay: return {QStringLiteral("dd"), QStringLiteral("d")};
    case rsvtTime:
        // Minutes are written as n, since m is the month. The quoted part of the third pattern is
        // literal text. Whether a pattern contains an s also sets the refresh rate in
        // CalcNextAccess.
        return {QStringLiteral("hh:nn:ss"), QStringLiteral("hh:nn"), QStringLiteral("hh:nn\" Uhr\""), QStringLiteral("h:nn:ss am/pm"),
                QStringLiteral("h:nn am/pm")};
    case rsvtTimeHour: return {QStringLiteral("hh"), QStringLiteral("h"), QStringLiteral("h am/pm")};
    case rsvtTimeMinute: return {QStringLiteral("nn"), QStringLiteral("n")};
    case rsvtTimeSecond: return {QStringLiteral("ss"), QStringLiteral("s")};
    default: return {};
    }
}

QString TResourceSystemVariable::GetUsedFormat() const
{
    const QStringList formats = GetFormats();
    if (formats.isEmpty())
        return QStringLiteral("No valid format!");
    // An index that does not fit the type, such as 5 for rsvtDateYear with its two patterns, falls
    // back to the first pattern instead of reading past the list.
    if (fFormat < 0 || fFormat >= formats.size())
        return formats.first();
    return formats.at(fFormat);
}

QStringList TResourceSystemVariable::GetFormatNames() const
{
    QStringList names;
    if (GetNodeType() != svntDateTime)
        return names;
    // All parts of the sample below the year have one digit, so padded and unpadded patterns stay
    // distinguishable: "dd.mm.yyyy" gives 07.03.2001 and "d.m.yyyy" gives 7.3.2001. The names keep
    // the order of GetFormats, so a position in this list is also a value for Format.
    const QDateTime sample(QDate(2001, 3, 7), QTime(4, 6, 5));
    for (const QString& format : GetFormats())
        names << FormatDateTime(format, sample, ProgramFormatSettings());
    return names;
}

QString TResourceSystemVariable::TypeName(TResourceSystemVariableType aType)
{
    // Indexed by the enum value, so the entries must stay in enum order and number
    // cSystemVariableTypeCount. The macro only marks the words for translation; the lookup happens
    // on each call and follows the language in use then.
    static const char* const cNames[] = {
        QT_TRANSLATE_NOOP("TUiText", "Datum"), QT_TRANSLATE_NOOP("TUiText", "Jahr"), QT_TRANSLATE_NOOP("TUiText", "Monat"),
        QT_TRANSLATE_NOOP("TUiText", "Tag"), QT_TRANSLATE_NOOP("TUiText", "Uhrzeit"), QT_TRANSLATE_NOOP("TUiText", "Stunde"),
        QT_TRANSLATE_NOOP("TUiText", "Minute"), QT_TRANSLATE_NOOP("TUiText", "Sekunde"), QT_TRANSLATE_NOOP("TUiText", "IP-Adresse"),
        QT_TRANSLATE_NOOP("TUiText", "Subnetzmaske"), QT_TRANSLATE_NOOP("TUiText", "Standardgateway"),
        QT_TRANSLATE_NOOP("TUiText", "MAC-Adresse"), QT_TRANSLATE_NOOP("TUiText", "Firmwareversion"),
        QT_TRANSLATE_NOOP("TUiText", "Seriennummer"), QT_TRANSLATE_NOOP("TUiText", "Helligkeitssensor"),
        QT_TRANSLATE_NOOP("TUiText", "Annäherungssensor"), QT_TRANSLATE_NOOP("TUiText", "Temperatur"),
        QT_TRANSLATE_NOOP("TUiText", "Feuchtigkeit"), QT_TRANSLATE_NOOP("TUiText", "CO2"), QT_TRANSLATE_NOOP("TUiText", "IN2"),
        QT_TRANSLATE_NOOP("TUiText", "Bewegungsmelder")};
    const int i = int(aType);
    // The range test comes before the array access; a value outside the enum gives an empty name.
    return i >= 0 && i < cSystemVariableTypeCount ? TUiText::tr(cNames[i]) : QString();
}

// Values ------------------------------------------------------------------------------------

void TResourceSystemVariable::CalcValue(TVariableValue& aValue, bool, bool)
{
    // Read once, so that the number, the text and the change time of one calculation describe the
    // same moment.
    const double now = Now();
    QDateTime time;
    // A clock value outside years 1 to 9999 leaves the parts unset, so day zero at midnight stands
    // in.
    if (!VariableDateTimeToParts(now, time))
        time = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDate d = time.date();
    const QTime t = time.time();
    double number = 0;
    QString text;
    TVariableValueState state = vvsValid;
    // Only the date and time cases call this. It reads time by reference, after the fallback above
    // has settled it.
    auto formatted = [&] { return FormatDateTime(GetUsedFormat(), time, ProgramFormatSettings()); };
    // Runs aRead only with an existing adapter. Without a list or a current adapter the number is
    // 0 and the text is the translated "(Keine)", while the state stays vvsValid: having no
    // adapter is a displayable value, not an invalid one.
    auto network = [&](auto aRead) {
        TNetworkAdapterList* list = GetNetworkAdapterList();
        TNetworkAdapter* adapter = list ? list->CurrentAdapter() : nullptr;
        if (!adapter) {
            number = 0;
            text = TUiText::tr("(Keine)");
            return;
        }
        aRead(*adapter);
    };
    switch (fType) {
    case rsvtDate: number = DayNumber(d); text = formatted(); break;
    case rsvtDateYear: number = d.year(); text = formatted(); break;
    case rsvtDateMonth: number = d.month(); text = formatted(); break;
    case rsvtDateDay: number = d.day(); text = formatted(); break;
    // The time of day as a fraction of a day: 06:00 is 21600000 ms / 86400000 = 0.25.
    case rsvtTime: number = double(t.msecsSinceStartOfDay()) / 86400000.0; text = formatted(); break;
    case rsvtTimeHour: number = t.hour(); text = formatted(); break;
    case rsvtTimeMinute: number = t.minute(); text = formatted(); break;
    case rsvtTimeSecond: number = t.second(); text = formatted(); break;
    case rsvtIPAddress:
        network([&](const TNetworkAdapter& a) { number = a.IPAddress(); text = IPAddressToText(a.IPAddress(), 0); });
        break;
    case rsvtSubnetmask:
        network([&](const TNetworkAdapter& a) { number = a.SubnetMask(); text = IPAddressToText(a.SubnetMask(), 0); });
        break;
    case rsvtDefaultGateway:
        network([&](const TNetworkAdapter& a) { number = a.DefaultGateway(); text = IPAddressToText(a.DefaultGateway(), 0); });
        break;
    case rsvtMACAddress:
        network([&](const TNetworkAdapter& a) {
            number = MACAddressToCardinal(a.MACAddress());
            text = MACAddressToText(a.MACAddress(), false);
        });
        break;
    // From here on the readings are constants. The hexadecimal digits of this number repeat those
    // of the text, so its decimal value is 564.
    case rsvtFirmwareVersion: number = 0x234; text = QStringLiteral("V2.34"); break;
    case rsvtSerialnumber: number = 12345; text = QStringLiteral("12345"); break;
    case rsvtSwitchBrightness: number = 428; text = QStringLiteral("428lux"); break;
    case rsvtSwitchProximity: number = 0; text = QStringLiteral("Off"); break;
    case rsvtAddOnTemperature: number = 25; text = QStringLiteral("25°C"); break;
    case rsvtAddOnHumidity: number = 38; text = QStringLiteral("38%"); break;
    case rsvtAddOnCO2: number = 552; text = QStringLiteral("552ppm"); break;
    case rsvtAddOnIN2: number = 0; text = QStringLiteral("Off"); break;
    case rsvtaddOnMotionDetector: number = 0; text = QStringLiteral("Off"); break;
    // A type without a case keeps number 0 and an empty text, and only here does the state become
    // vvsInvalid.
    default: state = vvsInvalid; break;
    }
    // A system variable receives no payload, so the calculated text also serves as its source data
    // and the moment of calculation as its change time.
    SetSourceText(text);
    fValueChangeTime = now;
    aValue.State = state;
    aValue.Parsed = text;
    aValue.FloatValue = number;
    aValue.StrValue = text;
    // Called once state and number are in the record, so that the scale value can be derived from
    // them.
    CalcScaleValue(aValue);
    // Moves the due time past the present with every calculation; otherwise RefreshIfDue would
    // find the variable due on every call.
    CalcNextAccess();
}

// Gives the limits between which a value is scaled; some depend on the current date. In 2001,
// rsvtDate runs from 36892 (1 January) to 37256 (31 December), and rsvtDateDay ends at 28 to 31
// depending on the month. The network, firmware and serial number types have no range: both limits
// become 0 and the result is false.
bool TResourceSystemVariable::GetScaleRange(double& aMinimum, double& aMaximum) const
{
    QDateTime now;
    if (!VariableDateTimeToParts(Now(), now))
        now = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDate today = now.date();
    auto range = [&](double aMin, double aMax) {
        aMinimum = aMin;
        aMaximum = aMax;
        return true;
    };
    switch (fType) {
    case rsvtDate: return range(DayNumber(QDate(today.year(), 1, 1)), DayNumber(QDate(today.year(), 12, 31)));
    case rsvtDateYear: return range(2000, 2099);
    case rsvtDateMonth: return range(1, 12);
    case rsvtDateDay: return range(1, today.daysInMonth());
    // The upper limit is 23:59:59, the last full second of a day, so that second reaches the end
    // of the scale.
    case rsvtTime: return range(0, 86399.0 / 86400.0);
    case rsvtTimeHour: return range(0, 23);
    case rsvtTimeMinute:
    case rsvtTimeSecond: return range(0, 59);
    case rsvtSwitchBrightness:
    case rsvtAddOnCO2: return range(0, 2000);
    case rsvtSwitchProximity:
    case rsvtaddOnMotionDetector: return range(0, 1);
    case rsvtAddOnTemperature: return range(10, 40);
    case rsvtAddOnHumidity: return range(0, 100);
    case rsvtAddOnIN2: return range(0, 3);
    default:
        aMinimum = 0;
        aMaximum = 0;
        return false;
    }
}

// Finds the start of the next unit by counting whole units since day zero, adding one and
// converting back to days. At 04:06:05 the minute count of the day is 246, so the next minute is
// 247 / 1440, which is 04:07:00. Date types change at the next midnight.
void TResourceSystemVariable::CalcNextAccess()
{
    const double now = Now();
    const double nextSecond = (std::trunc(now * 86400.0) + 1) / 86400.0;
    const double nextMinute = (std::trunc(now * 1440.0) + 1) / 1440.0;
    switch (fType) {
    case rsvtDate:
    case rsvtDateYear:
    case rsvtDateMonth:
    case rsvtDateDay: fNextAccess = std::trunc(now) + 1; break;
    case rsvtTimeHour: fNextAccess = (std::trunc(now * 24.0) + 1) / 24.0; break;
    case rsvtTimeMinute: fNextAccess = nextMinute; break;
    case rsvtTime:
    // A time shown without seconds changes its text only once a minute, so "hh:nn" is refreshed
    // per minute and "hh:nn:ss" per second.
    case rsvtTimeSecond: fNextAccess = GetUsedFormat().contains(QLatin1Char('s')) ? nextSecond : nextMinute; break;
    // Zero keeps RefreshIfDue from acting, so network values and sample readings are not renewed
    // by the clock.
    default: fNextAccess = 0; break;
    }
}

void TResourceSystemVariable::RefreshIfDue()
{
    // The test for a positive time comes first because 0 means never; it is also the state before
    // the first calculation.
    if (fNextAccess > 0 && Now() >= fNextAccess)
        UpdateValue(false, false, true);
}

// Item ------------------------------------------------------------------------------------

int TResourceSystemVariable::GetImageIndex() const
{
    // The date and time ranges together cover the whole svntDateTime group, so the switch below
    // only has to tell the remaining groups apart.
    if (IsDateType(fType))
        return 110;
    if (IsTimeType(fType))
        return 111;
    switch (GetNodeType()) {
    case svntVeskSwitch: return 108;
    case svntveskAddOn: return 100;
    default: return TResourceVariable::GetImageIndex();
    }
}

QString TResourceSystemVariable::GetDetailText() const { return TUiText::tr("Systemvariable"); }

void TResourceSystemVariable::GetNameAndHint(QString& aName, QString& aHint) const
{
    TResourceVariable::GetNameAndHint(aName, aHint);
    // A variable without a name of its own is shown under the translated name of its type.
    if (aName.isEmpty())
        aName = GetDefaultName();
}

QString TResourceSystemVariable::GetDefaultName() const { return TypeName(fType); }

const QMetaObject* TResourceSystemVariable::GetEditFormClass() const { return gEditFormClass; }

bool TResourceSystemVariable::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    // Removal is refused whatever the base class would say; other operations keep its rules.
    return aOperation != uoRemove && TResourceVariable::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

TItem* TResourceSystemVariable::FindByParams(const TFindParams& aParams)
{
    // Mode 1 looks for the counterpart of another system variable by type alone, so name and
    // format play no part. A different type ends the search here with null, while an item of
    // another class goes on to the base search.
    if (aParams.Mode == 1)
        if (auto* other = dynamic_cast<TResourceSystemVariable*>(aParams.Item))
            return other->fType == fType ? this : nullptr;
    return TResourceVariable::FindByParams(aParams);
}

void TResourceSystemVariable::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceVariable::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectSystemVariables && aCollection)
        aCollection->AddToEnd(this);
}

void TResourceSystemVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceVariable::LoadFromJSON(aJSON, aLoader);
    // The value read here is only a test and is dropped; the table load below puts Type and Format
    // into the fields. The exception names the stored text and leaves before either field is
    // touched.
    if (TResourceSystemVariableType type{}; !ReadEnumFromJSON(aJSON, "Type", type)) {
        QString stored;
        aJSON.Get("Type").GetString(stored);
        throw EVeskError(QStringLiteral("%1.LoadFromJSON(Unknown Type %2)").arg(ClassName(), stored));
    }
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceSystemVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceVariable::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceSystemVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // fType and fFormat are copied first, so they already hold the new values while the base class
    // assigns its part. A source of another class skips this and gets the base assignment only.
    if (auto* source = dynamic_cast<TResourceSystemVariable*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceVariable::Assign(aSource, aFlags, aCloneList);
}

void RegisterSystemVariableClasses()
{
    RegisterItemClass<TResourceSystemVariable>();
    TSystemVariableClass variables;
    variables.TypeCount = cSystemVariableTypeCount;
    // The factory takes a plain int, so the receiver can create variables without knowing the
    // class or its enum. Valid arguments are 0 to TypeCount - 1; the cast does not check them.
    variables.CreateManual = [](int aType) -> TResourceItem* {
        return TResourceSystemVariable::CreateManual(TResourceSystemVariableType(aType));
    };
    variables.Now = [] { return TResourceVariable::Now(); };
    RegisterSystemVariableClass(variables);
}
