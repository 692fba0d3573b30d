/*
 * Holds sixteen look settings and passes changes on to the registered widgets. A setter that is
 * given a new value stores it and calls UpdateControlsKind, which walks the list and hands the
 * live widgets to UpdateControl; that either notifies the widget or writes the matching property
 * with the value from SettingValue. While fUpdateCount is above zero the walk is skipped, and the
 * closing EndUpdate pushes everything once, which Assign and Load rely on. Some setters change
 * other settings too, so the order of calls in Assign and Load matters.
 */
#include "controls/vc_frame_controller.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <cstring>

namespace Vc
{

namespace {

// Indexed by TFrameSettingKind, so the order must follow the enumeration: entry 8 is FrameColor
// because fskFrameColor is 8. UpdateControl looks these names up in a control's meta-object, so
// the spelling must match the property exactly.
constexpr const char* cSettingNames[16] = {
    "Color",         "FocusColor",    "DisabledColor", "ReadOnlyColor", "ReadOnlyColorOnFocus", "ParentColor",
    "FlatButtonColor", "FlatButtons", "FrameColor",    "FrameHotColor", "FrameHotTrack",        "FrameHotStyle",
    "FrameSides",    "FrameStyle",    "FrameVisible",  "FramingPreference"};

// Kind 16 pushes the settings in this order.
constexpr TFrameSettingKind cAllOrder[16] = {
    fskParentColor,   fskColor,         fskDisabledColor, fskReadOnlyColor,  fskReadOnlyColorOnFocus, fskFocusColor,
    fskFlatButtonColor, fskFlatButtons, fskFrameColor,    fskFrameHotColor,  fskFrameHotTrack,        fskFrameHotStyle,
    fskFrameSides,    fskFrameStyle,    fskFrameVisible,  fskFramingPreference};

// An integer, enumeration or set property's value as its bits.
int VariantBits(const QVariant& aValue)
{
    // The flag tells a real 0 from a failed conversion.
    bool ok = false;
    const int v = aValue.toInt(&ok);
    if (ok)
        return v;
    // A type without a conversion to int has its bytes copied instead; the size test keeps memcpy
    // from reading past the stored value.
    if (aValue.metaType().sizeOf() == int(sizeof(int))) {
        int bits = 0;
        std::memcpy(&bits, aValue.constData(), sizeof bits);
        return bits;
    }
    // Used as a notification mask, 0 lets no setting through.
    return 0;
}

template <typename TEnum>
TEnum EnumFromOrdinal(int aOrdinal, TEnum aDefault)
{
    // valueToKey returns null for a number that names no enumerator, so a stray stored ordinal
    // does not end up in a setting.
    const QMetaEnum e = QMetaEnum::fromType<TEnum>();
    return e.valueToKey(aOrdinal) ? TEnum(aOrdinal) : aDefault;
}

} // namespace

// Fields not listed here get their values in the class. fColor and fFocusColor start out equal, so
// SetColor moves both until one is set apart.
TVcFrameController::TVcFrameController(QObject* aOwner)
    : QObject(aOwner),
      fColor(clWindow),
      fFlatButtonColor(clBtnFace),
      fDisabledColor(clBtnFace),
      fReadOnlyColor(clInfoBk),
      fFocusColor(clWindow),
      fFrameColor(clBtnShadow),
      fFrameHotColor(clBtnShadow)
{
}

void TVcFrameController::AddControl(QWidget* aControl)
{
    // A control listed twice would be pushed twice at each change.
    if (!aControl || fFrameList.contains(aControl))
        return;
    fFrameList.append(aControl);
    // Goes straight to UpdateControl, past the fUpdateCount test, so a control added between
    // BeginUpdate and EndUpdate gets the current settings at once.
    UpdateControl(aControl, fskAll);
}

void TVcFrameController::RemoveControl(QWidget* aControl)
{
    fFrameList.removeAll(aControl);
    // Destroyed widgets leave null pointers in the list; they are dropped along with aControl.
    fFrameList.removeAll(nullptr);
}

void TVcFrameController::EndUpdate()
{
    --fUpdateCount;
    if (fUpdateCount <= 0) {
        // Without this an unmatched EndUpdate would leave -1, and the next BeginUpdate would reach
        // just 0 and hold nothing back.
        fUpdateCount = 0;
        UpdateControls();
    }
}

// Copies settings alone; the registered controls and the settings store stay as they are.
void TVcFrameController::Assign(const TVcFrameController& aSource)
{
    BeginUpdate();
    // Comes before ParentColor, because a changed Color clears fParentColor, and before
    // FocusColor, which it may take along.
    SetColor(aSource.Color());
    SetParentColor(aSource.ParentColor());
    SetFlatButtonColor(aSource.FlatButtonColor());
    SetFlatButtons(aSource.FlatButtons());
    SetDisabledColor(aSource.DisabledColor());
    SetReadOnlyColor(aSource.ReadOnlyColor());
    SetReadOnlyColorOnFocus(aSource.ReadOnlyColorOnFocus());
    SetFocusColor(aSource.FocusColor());
    SetFrameColor(aSource.FrameColor());
    SetFrameHotColor(aSource.FrameHotColor());
    // Turning hot tracking on forces the frame visible on all sides, so the source's own
    // FrameSides and FrameVisible have to be set after it.
    SetFrameHotTrack(aSource.FrameHotTrack());
    SetFrameHotStyle(aSource.FrameHotStyle());
    SetFrameSides(aSource.FrameSides());
    SetFrameStyle(aSource.FrameStyle());
    SetFrameVisible(aSource.FrameVisible());
    SetFramingPreference(aSource.FramingPreference());
    // Sends everything in one push, unless a caller's own BeginUpdate is still open.
    EndUpdate();
}

QVariant TVcFrameController::SettingValue(TFrameSettingKind aKind) const
{
    switch (aKind) {
    case fskColor: return QVariant::fromValue(fColor);
    case fskFocusColor: return QVariant::fromValue(fFocusColor);
    case fskDisabledColor: return QVariant::fromValue(fDisabledColor);
    case fskReadOnlyColor: return QVariant::fromValue(fReadOnlyColor);
    case fskReadOnlyColorOnFocus: return fReadOnlyColorOnFocus;
    case fskParentColor: return fParentColor;
    case fskFlatButtonColor: return QVariant::fromValue(fFlatButtonColor);
    case fskFlatButtons: return fFlatButtons;
    case fskFrameColor: return QVariant::fromValue(fFrameColor);
    case fskFrameHotColor: return QVariant::fromValue(fFrameHotColor);
    case fskFrameHotTrack: return fFrameHotTrack;
    case fskFrameHotStyle: return QVariant::fromValue(fFrameHotStyle);
    // The set goes through its text form ("sdLeft|sdTop").
    case fskFrameSides: return QString::fromLatin1(QMetaEnum::fromType<TSides>().valueToKeys(int(fFrameSides)));
    case fskFrameStyle: return QVariant::fromValue(fFrameStyle);
    case fskFrameVisible: return fFrameVisible;
    case fskFramingPreference: return QVariant::fromValue(fFramingPreference);
    case fskAll: break;
    }
    // An invalid variant for fskAll, which has no single value; UpdateControl splits that kind up
    // before asking for values.
    return {};
}

void TVcFrameController::UpdateControl(QWidget* aControl, TFrameSettingKind aKind)
{
    // The pointer is null if the widget was destroyed earlier in the same push.
    if (!aControl)
        return;
    const QMetaObject* meta = aControl->metaObject();
    // One bit per kind, all sixteen set when the control has no such property. A control that
    // wants FrameColor alone, kind 8, has 0x100 here.
    int mask = 0xFFFF;
    if (const int i = meta->indexOfProperty("FrameControllerNotifications"); i >= 0)
        mask = VariantBits(meta->property(i).read(aControl)) & 0xFFFF;
    // Such a control gets one call whatever the kind; neither the mask nor the property writes
    // below apply to it.
    if (auto* framing = dynamic_cast<IVcCustomFramingNotification*>(aControl)) {
        framing->CustomFramingChanged();
        return;
    }
    auto push = [&](TFrameSettingKind aSetting) {
        if (!(mask & (1 << aSetting)))
            return;
        // A control need not have all the properties; an index of -1 skips the setting.
        const int i = meta->indexOfProperty(cSettingNames[aSetting]);
        if (i >= 0)
            meta->property(i).write(aControl, SettingValue(aSetting));
    };
    if (aKind != fskAll) {
        push(aKind);
        return;
    }
    // With ParentColor on, Color is left out, so no explicit colour is written after ParentColor.
    for (const TFrameSettingKind k : cAllOrder)
        if (k != fskColor || !fParentColor)
            push(k);
}

void TVcFrameController::UpdateControlsKind(TFrameSettingKind aKind)
{
    // Nothing is noted for later, because the EndUpdate that brings the count to 0 pushes all
    // kinds anyway.
    if (fUpdateCount > 0)
        return;
    fFrameList.removeAll(nullptr);
    // Walks a copy, since a control's reaction may add or remove controls and so change fFrameList
    // during the loop.
    const QList<QPointer<QWidget>> controls = fFrameList;
    for (const QPointer<QWidget>& c : controls)
        UpdateControl(c, aKind);
}

void TVcFrameController::SetColor(TColor aValue)
{
    if (aValue == fColor)
        return;
    const TColor old = fColor;
    fColor = aValue;
    // FocusColor follows Color while the two are equal. With both at clWindow, SetColor(clBtnFace)
    // moves both; a FocusColor of clInfoBk would stay.
    if (fFocusColor == old)
        SetFocusColor(aValue);
    // An explicit colour ends the use of the parent's. Going through SetParentColor(false) would
    // push Color twice.
    fParentColor = false;
    UpdateControlsKind(fskColor);
}

void TVcFrameController::SetParentColor(bool aValue)
{
    if (aValue == fParentColor)
        return;
    fParentColor = aValue;
    UpdateControlsKind(fskParentColor);
    // Full pushes left Color out while ParentColor was on, so it is sent now.
    if (!aValue)
        UpdateControlsKind(fskColor);
}

// Makes a setter that ignores an unchanged value, stores a new one and pushes its kind. It suits
// settings that leave the others alone; SetColor, SetParentColor and SetFrameHotTrack are written
// out because they do more.
#define VC_FRAME_SETTER(Setter, Field, Type, Kind) \
    void TVcFrameController::Setter(Type aValue)   \
    {                                              \
        if (aValue == Field)                       \
            return;                                \
        Field = aValue;                            \
        UpdateControlsKind(Kind);                  \
    }

// Field and kind must belong together, as the kind picks both the property name and the value that
// SettingValue returns.
VC_FRAME_SETTER(SetFlatButtonColor, fFlatButtonColor, TColor, fskFlatButtonColor)
VC_FRAME_SETTER(SetFlatButtons, fFlatButtons, bool, fskFlatButtons)
VC_FRAME_SETTER(SetDisabledColor, fDisabledColor, TColor, fskDisabledColor)
VC_FRAME_SETTER(SetReadOnlyColor, fReadOnlyColor, TColor, fskReadOnlyColor)
VC_FRAME_SETTER(SetReadOnlyColorOnFocus, fReadOnlyColorOnFocus, bool, fskReadOnlyColorOnFocus)
VC_FRAME_SETTER(SetFocusColor, fFocusColor, TColor, fskFocusColor)
VC_FRAME_SETTER(SetFrameColor, fFrameColor, TColor, fskFrameColor)
VC_FRAME_SETTER(SetFrameHotColor, fFrameHotColor, TColor, fskFrameHotColor)
VC_FRAME_SETTER(SetFrameHotStyle, fFrameHotStyle, TFrameStyleEx, fskFrameHotStyle)
VC_FRAME_SETTER(SetFrameSides, fFrameSides, TSides, fskFrameSides)
VC_FRAME_SETTER(SetFrameStyle, fFrameStyle, TFrameStyleEx, fskFrameStyle)
VC_FRAME_SETTER(SetFrameVisible, fFrameVisible, bool, fskFrameVisible)
VC_FRAME_SETTER(SetFramingPreference, fFramingPreference, TFramingPreference, fskFramingPreference)
#undef VC_FRAME_SETTER

void TVcFrameController::SetFrameHotTrack(bool aValue)
{
    if (aValue == fFrameHotTrack)
        return;
    fFrameHotTrack = aValue;
    // Turning it off leaves FrameVisible and FrameSides as they are.
    if (aValue) {
        SetFrameVisible(true);
        fFrameSides = sdAllSides;
    }
    UpdateControlsKind(fskFrameHotTrack);
}

void TVcFrameController::Load(const QString& aSection)
{
    // Checked before BeginUpdate, so the exception leaves the update count and the settings
    // untouched.
    if (!fRegIniFile)
        throw ENoRegIniFile(QStringLiteral("Cannot load Custom Framing settings--No TVcRegIniFile component specified"));
    TVcRegIniFile& ini = *fRegIniFile;
    // Colours are stored as signed 32-bit numbers, and the casts here and in Save mirror each
    // other.
    auto color = [&](const char* aName, TColor aDefault) {
        return TColor(ini.ReadInteger(aSection, QLatin1String(aName), qint32(aDefault)));
    };
    auto flag = [&](const char* aName, bool aDefault) { return ini.ReadBool(aSection, QLatin1String(aName), aDefault); };
    // Enumerations are stored by ordinal; one the type does not have keeps the default.
    auto style = [&](const char* aName, TFrameStyleEx aDefault) {
        return EnumFromOrdinal(ini.ReadInteger(aSection, QLatin1String(aName), aDefault), aDefault);
    };
    BeginUpdate();
    // Calls EndUpdate when the scope is left, by an exception too; otherwise the count would stay
    // raised and later changes would not reach the controls.
    struct TEndUpdate
    {
        TVcFrameController* c;
        ~TEndUpdate() { c->EndUpdate(); }
    } endUpdate {this};
    SetColor(color("Color", clWindow));
    SetFlatButtonColor(color("FlatButtonColor", clBtnFace));
    SetFlatButtons(flag("FlatButtons", true));
    SetDisabledColor(color("DisabledColor", clWindow));
    SetReadOnlyColor(color("ReadOnlyColor", clInfoBk));
    SetReadOnlyColorOnFocus(flag("ReadOnlyColorOnFocus", false));
    // Follows SetColor, which may have moved FocusColor with it.
    SetFocusColor(color("FocusColor", clWindow));
    SetFrameColor(color("FrameColor", clBtnShadow));
    SetFrameHotColor(color("FrameHotColor", clBtnShadow));
    SetFrameHotStyle(style("FrameHotStyle", fsFlatBold));
    // Precedes sides and visibility, so a stored FrameVisible of false still wins over the true
    // that hot tracking sets.
    SetFrameHotTrack(flag("FrameHotTrack", false));
    // Starts empty and is built from four flags: Left and Top true with the others false gives
    // sdLeft|sdTop.
    TSides sides;
    sides.setFlag(sdLeft, flag("FrameSides_Left", true));
    sides.setFlag(sdTop, flag("FrameSides_Top", true));
    sides.setFlag(sdRight, flag("FrameSides_Right", true));
    sides.setFlag(sdBottom, flag("FrameSides_Bottom", true));
    SetFrameSides(sides);
    SetFrameStyle(style("FrameStyle", fsFlat));
    SetFrameVisible(flag("FrameVisible", false));
    SetFramingPreference(
        EnumFromOrdinal(ini.ReadInteger(aSection, QStringLiteral("FramingPreference"), fpXPThemes), fpXPThemes));
}

void TVcFrameController::Save(const QString& aSection)
{
    if (!fRegIniFile)
        throw ENoRegIniFile(QStringLiteral("Cannot save Custom Framing settings--No TVcRegIniFile component specified"));
    TVcRegIniFile& ini = *fRegIniFile;
    auto integer = [&](const char* aName, qint32 aValue) { ini.WriteInteger(aSection, QLatin1String(aName), aValue); };
    auto flag = [&](const char* aName, bool aValue) { ini.WriteBool(aSection, QLatin1String(aName), aValue); };
    // Names and value types must match what Load reads. ParentColor has no entry.
    integer("Color", qint32(fColor));
    integer("FlatButtonColor", qint32(fFlatButtonColor));
    flag("FlatButtons", fFlatButtons);
    integer("DisabledColor", qint32(fDisabledColor));
    integer("ReadOnlyColor", qint32(fReadOnlyColor));
    flag("ReadOnlyColorOnFocus", fReadOnlyColorOnFocus);
    integer("FocusColor", qint32(fFocusColor));
    integer("FrameColor", qint32(fFrameColor));
    integer("FrameHotColor", qint32(fFrameHotColor));
    // Stored as its ordinal, so renumbering TFrameStyleEx would change the meaning of settings
    // already saved.
    integer("FrameHotStyle", fFrameHotStyle);
    flag("FrameHotTrack", fFrameHotTrack);
    flag("FrameSides_Left", fFrameSides.testFlag(sdLeft));
    flag("FrameSides_Top", fFrameSides.testFlag(sdTop));
    flag("FrameSides_Right", fFrameSides.testFlag(sdRight));
    flag("FrameSides_Bottom", fFrameSides.testFlag(sdBottom));
    integer("FrameStyle", fFrameStyle);
    flag("FrameVisible", fFrameVisible);
    integer("FramingPreference", fFramingPreference);
}

} // namespace Vc
