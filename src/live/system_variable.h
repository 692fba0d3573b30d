#pragma once
// The switch's own values as variables: date and time from the computer's
// clock, the network values of the selected adapter, and fixed sample
// readings of the firmware, the sensors and an add-on module. One variable of
// each type lives in the project's system-variable groups.
#include "live/resource_variable.h"
#include "model/system_variables.h"
#include <QStringList>

namespace VeskSystem
{
Q_NAMESPACE

enum TResourceSystemVariableType : int {
    rsvtDate, rsvtDateYear, rsvtDateMonth, rsvtDateDay, rsvtTime, rsvtTimeHour, rsvtTimeMinute, rsvtTimeSecond,
    rsvtIPAddress, rsvtSubnetmask, rsvtDefaultGateway, rsvtMACAddress, rsvtFirmwareVersion, rsvtSerialnumber,
    rsvtSwitchBrightness, rsvtSwitchProximity, rsvtAddOnTemperature, rsvtAddOnHumidity, rsvtAddOnCO2, rsvtAddOnIN2,
    rsvtaddOnMotionDetector
};
Q_ENUM_NS(TResourceSystemVariableType)
} // namespace VeskSystem

using VeskSystem::TResourceSystemVariableType;
using enum VeskSystem::TResourceSystemVariableType;
constexpr int cSystemVariableTypeCount = int(rsvtaddOnMotionDetector) + 1;

class TResourceSystemVariable : public TResourceVariable, public TSystemVariableAccess
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskSystem::TResourceSystemVariableType Type READ Type)
    Q_PROPERTY(int Format READ Format WRITE SetFormat)

public:
    explicit TResourceSystemVariable(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceSystemVariable>& Properties();
    // A variable of the type with its first value, made with undo recording locked.
    static TResourceSystemVariable* CreateManual(TResourceSystemVariableType aType);

    TResourceSystemVariableType Type() const { return fType; }
    int Format() const { return fFormat; }
    void SetFormat(int aValue);
    // When the value must be recalculated next (days); 0 = never.
    double NextAccess() const { return fNextAccess; }

    // The type's group in the project tree.
    static TSystemVariableNodeType GetNodeType(TResourceSystemVariableType aType);
    TSystemVariableNodeType GetNodeType() const { return GetNodeType(fType); }
    // The format patterns of the type; empty for the network, firmware and sensor types.
    static QStringList GetFormats(TResourceSystemVariableType aType);
    QStringList GetFormats() const { return GetFormats(fType); }
    // "No valid format!" without formats; the first for an index out of range.
    QString GetUsedFormat() const;
    // Every format applied to 7 March 2001, 04:06:05 (date and time types only).
    QStringList GetFormatNames() const;
    void CalcNextAccess();
    void RefreshIfDue() override;
    // The German name of a type ("Datum", "Jahr", ...).
    static QString TypeName(TResourceSystemVariableType aType);
    // The system variables' editor dialog, installed by the window layer.
    static void SetEditFormClass(const QMetaObject* aClass);

    // TSystemVariableAccess.
    int SystemVariableType() const override { return int(fType); }
    TSystemVariableNodeType SystemVariableNodeType() const override { return GetNodeType(); }

    // Overrides of the variable.
    void CalcValue(TVariableValue& aValue, bool aUpdateModified, bool aContentChange) override;
    bool GetScaleRange(double& aMinimum, double& aMaximum) const override;
    // System variables always show their value.
    TResourceMode DefaultResourceMode(TResourceDataAssignment) const override { return rmVariableValue; }
    bool CanValueChange() const override { return false; }
    int GetImageIndex() const override;
    QString GetDetailText() const override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    QString GetDefaultName() const override;
    const QMetaObject* GetEditFormClass() const override;
    bool CanExport() const override { return false; }
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    TResourceSystemVariableType fType = rsvtDate;
    qint32 fFormat = 0;
    double fNextAccess = 0;
};

void RegisterSystemVariableClasses();
