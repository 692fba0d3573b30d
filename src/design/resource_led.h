#pragma once
// The LED of one key on a switch layout page: a fixed colour, or the LED
// colour of a variable's current value.
#include "live/resource_variable.h"
#include "model/resource_item.h"

class TResourceLED : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskTypes::TVeskLEDColor LEDStaticColor READ LEDStaticColor WRITE SetLEDStaticColor)
    Q_PROPERTY(TResourceVariable* LEDVariable READ LEDVariable WRITE SetLEDVariable)

public:
    explicit TResourceLED(TItem* aOwner = nullptr);
    ~TResourceLED() override;
    static const TPropertyTable<TResourceLED>& Properties();

    TVeskLEDColor LEDStaticColor() const { return fLEDStaticColor; }
    TResourceVariable* LEDVariable() const { return fLEDVariable; }
    void SetLEDStaticColor(TVeskLEDColor aValue);
    void SetLEDVariable(TResourceVariable* aValue);

    // The bound variable's LED colour, else the static colour.
    TVeskLEDColor GetUsedLEDColor() const;
    // Variables.
    static bool CanApplySource(const TResourceItem* aSource);
    // The key whose LED this is on the owning switch layout page; bpNone elsewhere.
    TButtonPosition GetButtonPosition() const;

    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    QString GetCategory() const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    TVeskLEDColor fLEDStaticColor = vkcOff;
    TResourceVariable* fLEDVariable = nullptr; // Referenced.
};

void RegisterLEDClasses();
