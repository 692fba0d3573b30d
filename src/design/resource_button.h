#pragma once
// Key functions: what one key of a switch layout page does when it is
// clicked (publish an MQTT command, navigate, play or stop a sound, change a
// variable), and the list of them per key, which turns presses and releases
// into click types with a multi-click and a long-press timer.
#include "design/key_types.h"
#include "design/resource_page.h"
#include "design/resource_sound.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_variable.h"
#include "live/resource_variable.h"
#include "model/resource_item_collection.h"

class QTimer;
class TSwitchDesign;

class TResourceButton : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(quint8 ClickTypes READ ClickTypes WRITE SetClickTypes)
    Q_PROPERTY(bool Disabled READ Disabled WRITE SetDisabled)
    Q_PROPERTY(VeskKeys::TButtonFunctionMode FunctionMode READ FunctionMode WRITE SetFunctionMode)
    Q_PROPERTY(TResourceMQTTBroker* DirectMQTTCommandBroker READ DirectMQTTCommandBroker WRITE SetDirectMQTTCommandBroker)
    Q_PROPERTY(TResourceMQTTTopic* DirectMQTTCommandTopic READ DirectMQTTCommandTopic)
    Q_PROPERTY(QString DirectMQTTCommandPayload READ DirectMQTTCommandPayload WRITE SetDirectMQTTCommandPayload)
    Q_PROPERTY(TResourceVariable* Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(TResourceSound* Sound READ Sound WRITE SetSound)
    Q_PROPERTY(VeskKeys::TButtonNavigationMode NavigationMode READ NavigationMode WRITE SetNavigationMode)
    Q_PROPERTY(TResourcePage* NavigationCustomPage READ GetNavigationCustomPage WRITE SetNavigationCustomPage)
    Q_PROPERTY(VeskKeys::TButtonVariableMode VariableMode READ VariableMode WRITE SetVariableMode)
    Q_PROPERTY(QString VariableCustomValue READ VariableCustomValue WRITE SetVariableCustomValue)
    Q_PROPERTY(quint8 SoundVolume READ SoundVolume WRITE SetSoundVolume)
    Q_PROPERTY(quint16 SoundRepeats READ SoundRepeats WRITE SetSoundRepeats)
    Q_PROPERTY(double SoundDelay READ SoundDelay WRITE SetSoundDelay)

public:
    explicit TResourceButton(TItem* aOwner = nullptr);
    ~TResourceButton() override;
    static const TPropertyTable<TResourceButton>& Properties();
    // A new function with the defaults of a user's new function (volume 100, one repeat).
    static TResourceButton* CreateManual();

    TButtonClickTypes ClickTypes() const { return fClickTypes; }
    bool Disabled() const { return fDisabled; }
    TButtonFunctionMode FunctionMode() const { return fFunctionMode; }
    TResourceMQTTBroker* DirectMQTTCommandBroker() const { return fDirectMQTTCommandBroker; }
    TResourceMQTTTopic* DirectMQTTCommandTopic() const { return fDirectMQTTCommandTopic; }
    const QString& DirectMQTTCommandPayload() const { return fDirectMQTTCommandPayload; }
    TResourceVariable* Variable() const { return fVariable; }
    TResourceSound* Sound() const { return fSound; }
    TButtonNavigationMode NavigationMode() const { return fNavigationMode; }
    // The target page; a page outside the switch layout that holds the
    // function is forgotten (without undo record) and reads as nil.
    TResourcePage* GetNavigationCustomPage() const;
    TButtonVariableMode VariableMode() const { return fVariableMode; }
    const QString& VariableCustomValue() const { return fVariableCustomValue; }
    quint8 SoundVolume() const { return fSoundVolume; }
    quint16 SoundRepeats() const { return fSoundRepeats; }
    double SoundDelay() const { return fSoundDelay; }

    void SetClickTypes(TButtonClickTypes aValue);
    void SetDisabled(bool aValue);
    void SetFunctionMode(TButtonFunctionMode aValue);
    void SetDirectMQTTCommandBroker(TResourceMQTTBroker* aValue);
    void SetDirectMQTTCommandPayload(const QString& aValue);
    void SetVariable(TResourceVariable* aValue);
    void SetSound(TResourceSound* aValue);
    void SetNavigationMode(TButtonNavigationMode aValue);
    void SetNavigationCustomPage(TResourcePage* aValue);
    void SetVariableMode(TButtonVariableMode aValue);
    void SetVariableCustomValue(const QString& aValue);
    void SetSoundVolume(quint8 aValue);
    // 0 stores 1.
    void SetSoundRepeats(quint16 aValue);
    void SetSoundDelay(double aValue);

    bool AcceptsClickTypes(TButtonClickTypes aClickTypes) const;
    TButtonClickTypes GetAvailableClickTypes() const;
    void ExecuteFunction();
    // The custom value as a number, with a decimal comma or point; 1 when it is none.
    double UsedVariableCustomValue() const;
    // Brokers, switch layout pages, sounds and captured messages.
    static bool CanApplySource(const TResourceItem* aSource);
    // The nearest switch layout that holds the function; nil outside one.
    TSwitchDesign* OwningSwitchDesign() const;

    // Overrides ------------------------------------------------------------------
    void InitDefaults(TBaseRepository* aRepository) override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    bool IsReferenceActive(TResourceItem* aReference) const override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    QString GetCategory() const override;
    QString GetDetailText() const override;
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    bool NavigationCustomPageWritten() const { return GetNavigationCustomPage() != nullptr; }
    // Refreshes the bindings of the owning list after a reference changed.
    void ReferenceChanged();
    void ExecuteNavigation();
    void ExecuteVariable();

    TButtonClickTypes fClickTypes = 0;
    bool fDisabled = false;
    TButtonFunctionMode fFunctionMode = bfmDirectMQTTCommand;
    TResourceMQTTBroker* fDirectMQTTCommandBroker = nullptr; // Referenced.
    TResourceMQTTTopic* fDirectMQTTCommandTopic = nullptr;   // Owned.
    QString fDirectMQTTCommandPayload;
    TResourceVariable* fVariable = nullptr;                  // Referenced.
    TResourceSound* fSound = nullptr;                        // Referenced.
    TButtonNavigationMode fNavigationMode = bnmFirstPage;
    mutable TResourcePage* fNavigationCustomPage = nullptr;  // Referenced; dropped by the getter.
    TButtonVariableMode fVariableMode = bvmSetToMin;
    QString fVariableCustomValue;
    quint8 fSoundVolume = 100;
    quint16 fSoundRepeats = 1;
    double fSoundDelay = 0;
};

class TResourceButtonList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    static constexpr int cClickInterval = 350;
    static constexpr int cLongtimeInterval = 1000;

    explicit TResourceButtonList(TItem* aOwner = nullptr);
    ~TResourceButtonList() override;

    TResourceButton* Get(int aIndex) const { return static_cast<TResourceButton*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourceButton* aItem) { TResourceItemList::Put(aIndex, aItem); }

    // A press (True) or release of the key.
    void ButtonEvent(bool aDown);
    // Runs every function that reacts to the click type, in list order.
    void Execute(TButtonClickType aClickType);
    bool AcceptsClickTypes(TButtonClickTypes aClickTypes) const;
    // The click types the list view offers: single/double/triple or press/release.
    TButtonClickTypes GetAvailableClickTypes() const;
    // The key whose list this is on the owning switch layout page; bpNone elsewhere.
    TButtonPosition GetButtonPosition() const;
    // The timers (nil before their first use).
    QTimer* ClickTimer() const { return fClickTimer; }
    QTimer* LongtimeTimer() const { return fLongtimeTimer; }

    // Overrides ------------------------------------------------------------------
    int MinCount() const override { return 0; }
    int MaxCount() const override { return 16; }
    const QMetaObject* GetChildItemClass() const override;
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    // The key settings list view: columns "Aktion", "Info", the five click
    // types and "Deaktiviert"; the control is a tree widget in report form.
    void DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem, const QRect& aRect, bool aSelected,
                          bool aHot) override;
    void ListViewMouseDown(QObject* aControl, int aButton, int aShift, const QPoint& aPoint) override;

private:
    void ClickTimerEvent(QTimer* aSender);
    // A new function for the dragged item, appended, its key selected.
    void AddFunctionFor(TResourceItem* aSource, QObject* aControl);

    QTimer* fClickTimer = nullptr;    // Owned (counted).
    QTimer* fLongtimeTimer = nullptr; // Owned (counted).
    bool fClickDown = false;
    qint32 fClickStage = 0;
};

void RegisterButtonClasses();
