/*
 * Lets a group of widgets share one look through a single controller object. Its user registers
 * widgets and then changes settings one by one, or puts several changes between BeginUpdate and
 * EndUpdate so that they go out together. Widgets and settings store are held by weak pointers, so
 * they may be destroyed before the controller. Load and Save need a store given to SetRegIniFile
 * first.
 */
#pragma once
// One set of framing and colour settings pushed to every control registered
// with it: through IVcCustomFramingNotification where a control implements it,
// otherwise by writing the control's published properties of the same names.
#include "controls/vc_reg_ini_file.h"
#include "controls/vc_types.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Vc
{

// Implemented beside QWidget by a control that wants to react to changes itself. UpdateControl
// finds it with dynamic_cast, so AddControl is all the registration it needs.
class IVcCustomFramingNotification
{
public:
    virtual ~IVcCustomFramingNotification() = default;
    // The frame controller's settings changed.
    virtual void CustomFramingChanged() = 0;
};

// Setting kinds in the order they are numbered (0..15; 16 is all).
enum TFrameSettingKind : int {
    // The number is both the index into cSettingNames and the bit in a control's
    // FrameControllerNotifications mask, so inserting or moving an entry means changing the name
    // table and the masks of the controls.
    fskColor,
    fskFocusColor,
    fskDisabledColor,
    fskReadOnlyColor,
    fskReadOnlyColorOnFocus,
    fskParentColor,
    fskFlatButtonColor,
    fskFlatButtons,
    fskFrameColor,
    fskFrameHotColor,
    fskFrameHotTrack,
    fskFrameHotStyle,
    fskFrameSides,
    fskFrameStyle,
    fskFrameVisible,
    fskFramingPreference,
    // Has no name and no mask bit; UpdateControl replaces it with the sixteen single kinds in
    // cAllOrder.
    fskAll
};

// The settings are Qt properties as well, so they can be read and written by name. Setting a value
// that is already in place pushes nothing.
class TVcFrameController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 Color READ Color WRITE SetColor)
    Q_PROPERTY(quint32 DisabledColor READ DisabledColor WRITE SetDisabledColor)
    Q_PROPERTY(quint32 ReadOnlyColor READ ReadOnlyColor WRITE SetReadOnlyColor)
    Q_PROPERTY(bool ReadOnlyColorOnFocus READ ReadOnlyColorOnFocus WRITE SetReadOnlyColorOnFocus)
    Q_PROPERTY(quint32 FlatButtonColor READ FlatButtonColor WRITE SetFlatButtonColor)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE SetFlatButtons)
    Q_PROPERTY(quint32 FocusColor READ FocusColor WRITE SetFocusColor)
    Q_PROPERTY(quint32 FrameColor READ FrameColor WRITE SetFrameColor)
    Q_PROPERTY(quint32 FrameHotColor READ FrameHotColor WRITE SetFrameHotColor)
    Q_PROPERTY(Vc::TFrameStyleEx FrameHotStyle READ FrameHotStyle WRITE SetFrameHotStyle)
    Q_PROPERTY(bool FrameHotTrack READ FrameHotTrack WRITE SetFrameHotTrack)
    Q_PROPERTY(Vc::TSides FrameSides READ FrameSides WRITE SetFrameSides)
    Q_PROPERTY(Vc::TFrameStyleEx FrameStyle READ FrameStyle WRITE SetFrameStyle)
    Q_PROPERTY(bool FrameVisible READ FrameVisible WRITE SetFrameVisible)
    Q_PROPERTY(Vc::TFramingPreference FramingPreference READ FramingPreference WRITE SetFramingPreference)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(Vc::TVcRegIniFile* RegIniFile READ RegIniFile WRITE SetRegIniFile)

public:
    explicit TVcFrameController(QObject* aOwner = nullptr);

    // Registers aControl and pushes all settings to it (once).
    void AddControl(QWidget* aControl);
    // Stops further pushes; the control keeps the values it was last given.
    void RemoveControl(QWidget* aControl);
    // Also counts widgets destroyed since the list was last cleared of null pointers, which a push
    // or RemoveControl does.
    int ControlCount() const { return int(fFrameList.size()); }
    // Calls nest, and each needs its own EndUpdate. Setters still change the fields at once; just
    // the push waits.
    void BeginUpdate() { ++fUpdateCount; }
    // Pushes all settings once the count drops to 0 (or below: it stays 0).
    void EndUpdate();
    int UpdateCount() const { return fUpdateCount; }
    // Does nothing while an update is open.
    void UpdateControls() { UpdateControlsKind(fskAll); }
    // Copies all sixteen settings of another frame controller.
    void Assign(const TVcFrameController& aSource);

    // Settings from and to a settings store; raise ENoRegIniFile without one.
    void Load(const QString& aSection);
    // Writes the entries that Load reads; ParentColor is not among them.
    void Save(const QString& aSection);

    TColor Color() const { return fColor; }
    // A new colour also turns ParentColor off and takes FocusColor along if that was equal to the
    // old colour.
    void SetColor(TColor aValue);
    bool ParentColor() const { return fParentColor; }
    // Turning it off pushes Color as well, turning it on does not.
    void SetParentColor(bool aValue);
    TColor FlatButtonColor() const { return fFlatButtonColor; }
    void SetFlatButtonColor(TColor aValue);
    bool FlatButtons() const { return fFlatButtons; }
    void SetFlatButtons(bool aValue);
    TColor DisabledColor() const { return fDisabledColor; }
    void SetDisabledColor(TColor aValue);
    TColor ReadOnlyColor() const { return fReadOnlyColor; }
    void SetReadOnlyColor(TColor aValue);
    bool ReadOnlyColorOnFocus() const { return fReadOnlyColorOnFocus; }
    void SetReadOnlyColorOnFocus(bool aValue);
    TColor FocusColor() const { return fFocusColor; }
    void SetFocusColor(TColor aValue);
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor aValue);
    TColor FrameHotColor() const { return fFrameHotColor; }
    void SetFrameHotColor(TColor aValue);
    bool FrameHotTrack() const { return fFrameHotTrack; }
    // Turning it on also sets FrameVisible and selects all sides, so set those two afterwards if
    // they should differ.
    void SetFrameHotTrack(bool aValue);
    TFrameStyleEx FrameHotStyle() const { return fFrameHotStyle; }
    void SetFrameHotStyle(TFrameStyleEx aValue);
    TSides FrameSides() const { return fFrameSides; }
    void SetFrameSides(TSides aValue);
    TFrameStyleEx FrameStyle() const { return fFrameStyle; }
    void SetFrameStyle(TFrameStyleEx aValue);
    bool FrameVisible() const { return fFrameVisible; }
    void SetFrameVisible(bool aValue);
    TFramingPreference FramingPreference() const { return fFramingPreference; }
    void SetFramingPreference(TFramingPreference aValue);
    // Not owned; cleared when the store is destroyed.
    TVcRegIniFile* RegIniFile() const { return fRegIniFile; }
    // Just stores the pointer; settings are read when Load is called.
    void SetRegIniFile(TVcRegIniFile* aValue) { fRegIniFile = aValue; }

private:
    // The way from the setters to the controls, and the place where an open update holds pushes
    // back.
    void UpdateControlsKind(TFrameSettingKind aKind);
    // Serves one control and does not look at the update count, which lets AddControl use it
    // during an update.
    void UpdateControl(QWidget* aControl, TFrameSettingKind aKind);
    QVariant SettingValue(TFrameSettingKind aKind) const;

    TColor fColor;
    // While true, a full push leaves fColor out.
    bool fParentColor = false;
    // Entries turn null when their widget is destroyed, so they need a check before use.
    QList<QPointer<QWidget>> fFrameList;
    TColor fFlatButtonColor;
    bool fFlatButtons = true;
    TColor fDisabledColor;
    TColor fReadOnlyColor;
    bool fReadOnlyColorOnFocus = false;
    TColor fFocusColor;
    TColor fFrameColor;
    TColor fFrameHotColor;
    bool fFrameHotTrack = false;
    TFrameStyleEx fFrameHotStyle = fsFlatBold;
    TSides fFrameSides = sdAllSides;
    TFrameStyleEx fFrameStyle = fsFlat;
    bool fFrameVisible = false;
    TFramingPreference fFramingPreference = fpXPThemes;
    // Number of open BeginUpdate calls; EndUpdate keeps it from falling below 0.
    int fUpdateCount = 0;
    // Null until a store is set, and again once that store is destroyed; Load and Save throw in
    // both cases.
    QPointer<TVcRegIniFile> fRegIniFile;
};

} // namespace Vc
