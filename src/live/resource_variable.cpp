/*
 * Holds the value of a variable from its source to its display. Source data comes in as text or as
 * UTF-8 bytes, is parsed by the subscribe parse mode into fValue.Parsed, and UpdateValue then has
 * CalcValue work out the rest. After that the state and scale are published, and pages, watch list
 * and edit callback are told. The source has two forms, fSourceData and fSourceUtf8, and
 * fSourceDecoded says whether the text form is filled, so code that replaces the source must set
 * all three together. A one-entry memo spares the parse when the same data comes again.
 */
#include "live/resource_variable.h"
#include "platform/ui_text.h"

#include "model/binding_refresher.h"
#include "live/evaluation_logic.h"
#include "live/json_path.h"
#include "live/value_text.h"
#include "model/colors.h"
#include "model/counted_objects.h"
#include "model/preview_images.h"
#include "model/property_table.h"
#include "model/resource_item_collection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <limits>

namespace
{
// A QPointer turns null when the control is destroyed, so UpdateWatchList can test it without
// being told.
QPointer<QObject> gWatchListControl;
std::function<double()> gClock;

// Red is in the lowest byte: 0x221D19 gives red 0x19, green 0x1D, blue 0x22.
QColor toQColor(TColor aColor)
{
    return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF);
}
} // namespace

TResourceVariable::TResourceVariable(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

TResourceVariable::~TResourceVariable() = default;

void TResourceVariable::SetWatchListControl(QObject* aControl)
{
    gWatchListControl = aControl;
}

QObject* TResourceVariable::WatchListControl() { return gWatchListControl.data(); }

// An empty function brings back the system time in Now.
void TResourceVariable::SetClock(std::function<double()> aClock)
{
    gClock = std::move(aClock);
}

// Local time as a count of days with the time of day as fraction. A UTC time of 43200000 ms with
// an offset of one hour gives 25569 + 46800000 / 86400000, about 25569.5417.
double TResourceVariable::Now()
{
    if (gClock)
        return gClock();
    // The local offset is looked up once a minute: asking for local time on
    // every payload reads the zone data each time.
    static thread_local bool offsetKnown = false;
    static thread_local qint64 offsetCheckedAt = 0;
    static thread_local qint64 offsetMSecs = 0;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    // A clock set back makes the age negative, which the last test alone would take as fresh. A
    // change of the offset, such as summer time, can show up to a minute late.
    if (!offsetKnown || utc < offsetCheckedAt || utc - offsetCheckedAt > 60000)
    {
        offsetKnown = true;
        offsetMSecs = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        offsetCheckedAt = utc;
    }
    // Unix epoch 1970-01-01 is day 25569 of the date-time count.
    return 25569.0 + double(utc + offsetMSecs) / 86400000.0;
}

const TPropertyTable<TResourceVariable>& TResourceVariable::Properties()
{
    using C = TResourceVariable;
    using P = TPropertyTable<C>;
    // The SourceData row is bound to the field and not to the accessor, so bytes still waiting to
    // be decoded must be turned into text before the table saves or copies it.
    static const P table{
        P::Boolean("Watch", &C::fWatch).AssignCopies(),
        P::String("Description", &C::fDescription),
        P::Enum("SubscribeParseMode", &C::fSubscribeParseMode),
        P::String("SubscribeJSONPath", &C::fSubscribeJSONPath),
        P::String("SourceData", &C::fSourceData),
        P::DateTime("ValueChangeTime", &C::fValueChangeTime),
    };
    return table;
}

void TResourceVariable::SetDescription(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceVariable::fDescription, aValue))
    {
        UpdateWatchList(false);
        UpdateAffectedPages(this, this, gufContentChange);
    }
}

void TResourceVariable::SetWatch(bool aValue)
{
    // Forced, because after switching off fWatch is already false and an unforced update would
    // return without removing the row.
    if (Properties().Set(*this, &TResourceVariable::fWatch, aValue))
        UpdateWatchList(true);
}

void TResourceVariable::SetSubscribeParseMode(TVariableParseMode aValue)
{
    if (Properties().Set(*this, &TResourceVariable::fSubscribeParseMode, aValue))
        UpdateValue(true, true, true);
}

void TResourceVariable::SetSubscribeJSONPath(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceVariable::fSubscribeJSONPath, aValue))
        UpdateValue(true, true, true);
}

TVeskLEDColor TResourceVariable::GetLEDColor() const
{
    return fValue.LEDColor;
}

void TResourceVariable::GetTextColors(TResourceColor*& aTextColor, TResourceColor*& aBackgroundColor) const
{
    aTextColor = nullptr;
    aBackgroundColor = nullptr;
}

// With no range here, CalcScaleValue leaves the scale at 0; a variable with a scale has to return
// true and fill both limits.
bool TResourceVariable::GetScaleRange(double& aMinimum, double& aMaximum) const
{
    aMinimum = 0;
    aMaximum = 0;
    return false;
}

void TResourceVariable::CalcScaleValue(TVariableValue& aValue) const
{
    double minimum = 0, maximum = 0;
    if (aValue.State != vvsValid || !GetScaleRange(minimum, maximum))
    {
        aValue.ScaleValue = 0;
        return;
    }
    aValue.ScaleValue = LinearScale(aValue.FloatValue, minimum, maximum);
}

TResourceMode TResourceVariable::DefaultResourceMode(TResourceDataAssignment aDataAssignment) const
{
    return aDataAssignment == rdaTitle ? rmVariableDescription : rmVariableValue;
}

// Copies state and scale into atomics for readers that do not touch fValue. The two relaxed stores
// are independent, so a reader must not count on them belonging to the same update. Call it after
// each change of fValue.
void TResourceVariable::PublishValue()
{
    fSharedState.store(fValue.State, std::memory_order_relaxed);
    fSharedScaleValue.store(fValue.ScaleValue, std::memory_order_relaxed);
}

bool TResourceVariable::CanValueChange() const
{
    return true;
}

void TResourceVariable::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                     TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    // On attaching, the value is rebuilt from the source, with aUpdateModified false because
    // nothing was edited.
    if (aCode == NotificationCode::AttachUserInterface)
        UpdateValue(false, true, true);
    else if (aCode == NotificationCode::CollectWatchedVariables && fWatch && aCollection)
        aCollection->AddToEnd(this);
}

void TResourceVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    // Turns pending bytes into text and drops them first. Otherwise ParseSourceData would go on
    // preferring the old bytes to the text loaded below.
    SetSourceText(SourceData());
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    SourceData();  // the row writes the decoded text
    Properties().Save(*this, aJSON, aParams);
}

void TResourceVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceVariable*>(aSource))
    {
        // SourceData() is called on the source so that its text field is filled before the table
        // copies it, and the bytes held here are dropped. The calculated value is copied as it is,
        // without a new parse.
        SetSourceText(source->SourceData());
        Properties().Assign(*this, *source, aFlags, aCloneList);
        fValue = source->fValue;
        PublishValue();
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

QString TResourceVariable::GetCategory() const
{
    return TUiText::tr("Variable");
}

QString TResourceVariable::GetDefaultName() const
{
    return TUiText::tr("Neue Variable");
}

// Only view 3 has columns of its own. The scale is a fraction shown as a percentage, so 0.25 reads
// 25%, and the number column stays empty unless the state is valid.
bool TResourceVariable::GetColumnText(int aViewKind, int aColumn, QString& aText) const
{
    if (aViewKind != 3)
        return TResourceItem::GetColumnText(aViewKind, aColumn, aText);
    const QLocale locale = TVariableFormatSettings::Default();
    switch (aColumn)
    {
    case 0: aText = GetCaption(ctNameAndHintSingleLine); return true;
    case 1: aText = SourceData(); return true;
    case 2: aText = fValue.Parsed; return true;
    case 3: aText = VariableValueStateName(fValue.State); return true;
    case 4:
        aText = fValue.State == vvsValid ? VariableFormatFixed(fValue.FloatValue, 3, locale) : QString();
        return true;
    case 5: aText = VariableFormatFixed(fValue.ScaleValue * 100, 0, locale) + QLatin1Char('%'); return true;
    case 6: aText = fValue.StrValue; return true;
    case 7:
    {
        QDateTime dt;
        aText = VariableDateTimeToParts(fValueChangeTime, dt) ? dt.time().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                              : QString();
        return true;
    }
    default: return false;
    }
}

void TResourceVariable::DoValueChange(const QString& aValue, bool aUpdateModified)
{
    DoValueChange(aValue, nullptr, aUpdateModified);
}

// aUtf8 serves this one parse and is not kept; later parses start from the text. The time is set
// before UpdateValue so that whoever it notifies finds the new time with the new value.
void TResourceVariable::DoValueChange(const QString& aValue, const QByteArray* aUtf8, bool aUpdateModified)
{
    SetSourceText(aValue);
    fValueChangeTime = Now();
    fValue.Parsed = ParseSource(fSourceData, aUtf8);
    UpdateValue(aUpdateModified, false, false);
}

void TResourceVariable::DoValueChangeUtf8(const QByteArray& aUtf8, const QString& aText, bool aUpdateModified)
{
    fSourceUtf8 = aUtf8;
    // A null text means not decoded yet, while an empty one that is not null counts as decoded.
    // Decoding is put off until the text is asked for.
    fSourceDecoded = !aText.isNull();
    fSourceData = aText;
    fValueChangeTime = Now();
    fValue.Parsed = ParseSourceData();
    UpdateValue(aUpdateModified, false, false);
}

void TResourceVariable::SetSourceText(const QString& aText)
{
    fSourceData = aText;
    // The null array marks the text as the source: ParseSourceData tests isNull, not isEmpty.
    fSourceUtf8 = QByteArray();
    fSourceDecoded = true;
}

void TResourceVariable::DecodeSourceData() const
{
    fSourceData = QString::fromUtf8(fSourceUtf8);
    fSourceDecoded = true;
}

// The number takes the same way as received text, so the parse mode applies to it too.
void TResourceVariable::DoValueChange(double aValue, bool aUpdateModified)
{
    DoValueChange(VariableFormatGeneral(aValue, TVariableFormatSettings::Default()), aUpdateModified);
}

// Replaces only the parsed text. Source and change time stay, so the next update with aReparse
// puts the real value back.
void TResourceVariable::DoTest(const QString& aValue)
{
    fValue.Parsed = aValue;
    UpdateValue(true, false, true);
}

void TResourceVariable::UpdateTestFont(QObject* aControl) const
{
    auto* edit = qobject_cast<QLineEdit*>(aControl);
    if (!edit)
        return;
    TResourceColor* text = nullptr;
    TResourceColor* background = nullptr;
    GetTextColors(text, background);
    QPalette palette = edit->palette();
    // Without a colour, or with a transparent one, the field shows white text on a dark ground.
    palette.setColor(QPalette::Text, toQColor(text && !text->Transparent() ? text->Color() : 0xFFFFFF));
    palette.setColor(QPalette::Base,
                     toQColor(background && !background->Transparent() ? background->Color() : 0x221D19));
    edit->setPalette(palette);
}

void TResourceVariable::UpdateValue(bool aUpdateModified, bool aReparse, bool aContentChange)
{
    if (aReparse)
        fValue.Parsed = ParseSourceData();
    // Reset has to leave Parsed alone, since callers passing aReparse as false have stored it
    // there just before.
    fValue.Reset();
    CalcValue(fValue, aUpdateModified, aContentChange);
    PublishValue();
    UpdateAffectedPages(this, this,
                        aContentChange ? TGraphicUpdateFlags(gufContentChange | gufCalculateNextAccess)
                                       : TGraphicUpdateFlags(gufCalculateNextAccess));
    UpdateWatchList(false);
    // Comes last, so the callback sees a value that is calculated and published.
    if (fEditCallback)
        fEditCallback(this, ectValueChanged);
}

// Parses text, reusing the last result when mode, source and, for the JSON modes, path are
// unchanged. The path is ignored in vpmDirect, so editing it there keeps the memo. isSharedWith
// comes first because it spares comparing long texts.
QString TResourceVariable::ParseSource(const QString& aData, const QByteArray* aUtf8) const
{
    const bool byPath = fSubscribeParseMode == vpmJSONSelector || fSubscribeParseMode == vpmJSONDirect;
    TParseMemo& memo = fParseMemo;
    if (memo.Valid && !memo.FromUtf8 && memo.Mode == fSubscribeParseMode && (!byPath || memo.Path == fSubscribeJSONPath) &&
        (memo.Source.isSharedWith(aData) || memo.Source == aData))
        return memo.Parsed;
    QString parsed;
    bool ok = true;
    switch (fSubscribeParseMode)
    {
    case vpmDirect:
        parsed = VariableTransliterate(aData);
        break;
    case vpmJSONSelector:
    case vpmJSONDirect:
        // Empty data gives an empty result without a log row and is remembered as a success.
        if (!aData.isEmpty())
        {
            QString value;
            ok = VariableJSONToValue(aData, fSubscribeJSONPath, value, aUtf8);
            if (!ok)
                LogJSONFailure(aData, value);
            // After a failure value holds the message, which thereby becomes the parsed text.
            parsed = VariableTransliterate(value);
        }
        break;
    default:
        return VariableTransliterate(QStringLiteral("Unkonwn ParseMode!"));
    }
    // A failure is logged again when the same text comes again.
    memo.Valid = ok;
    if (ok)
    {
        memo.Mode = fSubscribeParseMode;
        memo.Path = fSubscribeJSONPath;
        memo.FromUtf8 = false;
        memo.Source = aData;
        memo.SourceUtf8 = QByteArray();
        memo.Parsed = parsed;
    }
    return parsed;
}

// Parses whichever form the source has. Text, and bytes in a mode without a path, go through
// ParseSource. FromUtf8 keeps the two users of the memo apart, as each fills only its own source
// field and clears the other.
QString TResourceVariable::ParseSourceData() const
{
    const bool byPath = fSubscribeParseMode == vpmJSONSelector || fSubscribeParseMode == vpmJSONDirect;
    if (fSourceUtf8.isNull() || !byPath)
        return ParseSource(SourceData(), fSourceUtf8.isNull() ? nullptr : &fSourceUtf8);
    // A JSON path reads the bytes; the text is needed only for a failure's log row.
    TParseMemo& memo = fParseMemo;
    if (memo.Valid && memo.FromUtf8 && memo.Mode == fSubscribeParseMode && memo.Path == fSubscribeJSONPath &&
        (memo.SourceUtf8.isSharedWith(fSourceUtf8) || memo.SourceUtf8 == fSourceUtf8))
        return memo.Parsed;
    QString value;
    // The first try passes no text, so a success costs no decoding. Empty bytes or a failure go to
    // ParseSource, which parses again with the text at hand.
    if (fSourceUtf8.isEmpty() || !VariableJSONToValue(QString(), fSubscribeJSONPath, value, &fSourceUtf8))
        return ParseSource(SourceData(), &fSourceUtf8);  // logs the failure with the text
    memo.Valid = true;
    memo.Mode = fSubscribeParseMode;
    memo.Path = fSubscribeJSONPath;
    memo.FromUtf8 = true;
    memo.Source = QString();
    memo.SourceUtf8 = fSourceUtf8;
    memo.Parsed = VariableTransliterate(value);
    return memo.Parsed;
}

void TResourceVariable::UpdateWatchList(bool aForce) const
{
    if (!aForce && !fWatch)
        return;
    TBindingRefresher* manager = GetBindingRefresher();
    if (manager && gWatchListControl)
        manager->UpdateControl(gWatchListControl, vcufSelection | vcufData);
}

// On failure the text left in result is both logged and returned, so the return value alone does
// not tell a caller that it failed.
QString TResourceVariable::JSONToValue(const QString& aData, const QString& aPath, const QByteArray* aUtf8)
{
    QString result;
    if (!VariableJSONToValue(aData, aPath, result, aUtf8))
        LogJSONFailure(aData, result);
    return result;
}

void TResourceVariable::LogJSONFailure(const QString& aData, const QString& aMessage)
{
    // The value keeps the whole text; a log row shows the start of a long
    // payload and its length.
    constexpr qsizetype kShown = 256;
    QString row = aMessage;
    // Shortens the payload only where the message quotes it in full; other messages stay as they
    // are. A quoted payload of 1000 characters becomes its first 256 followed by "... (1000
    // characters)".
    if (aData.size() > kShown)
        row.replace(aData, aData.left(kShown) + QStringLiteral("... (%1 characters)").arg(aData.size()));
    TItem::Log(QStringLiteral("JSONToValue"), row, QString());
}

bool TResourceVariable::TryTextToFloat(const QString& aText, double& aValue)
{
    return VariableTryTextToFloat(aText, aValue);
}

QString TResourceVariable::FormatValueText(const TVariableValue& aValue, const QString& aFormat)
{
    return VariableFormatValueText(aValue, aFormat);
}

QImage* TResourceVariable::GetDragImage() const
{
    TPreviewImages* images = GetPreviewImages();
    if (!images)
        return nullptr;
    QImage* bitmap = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32, 0, 0);
    // Image -1: the bitmap takes the large list's size and no picture.
    images->CopyImageToBitmap(-1, isLarge, bitmap);
    return bitmap;
}
