#pragma once
// Run-time property lookup by name and comparison of dynamically typed values.
// Published properties are the Q_PROPERTY entries of item gadgets and QObjects.
#include <QMetaProperty>
#include <QString>
#include <QVariant>

class QObject;
class TItem;

// The published property of that name (case-insensitive, inherited included).
// Raises "GetRttiProperty: PropertyOwner is not valid!" for nil, the RttiType
// message for a class without run-time type information and the RttiProperty
// message for an unknown name (or an empty one unless aNilAllowed). An empty
// name with aNilAllowed gives an invalid property.
QMetaProperty GetRttiProperty(const TItem* aPropertyOwner, const QString& aPropertyName, bool aNilAllowed);
QMetaProperty GetRttiProperty(const QObject* aPropertyOwner, const QString& aPropertyName, bool aNilAllowed);
QMetaProperty GetRttiProperty(const TItem* aPropertyOwner, const char* aPropertyName, bool aNilAllowed);

// Reads and writes a property of an item gadget.
QVariant ReadRttiProperty(const TItem* aPropertyOwner, const QMetaProperty& aProperty);
bool WriteRttiProperty(TItem* aPropertyOwner, const QMetaProperty& aProperty, const QVariant& aValue);

// Same property of the same class (also when found through a derived class).
bool SameRttiProperty(const QMetaProperty& aProperty1, const QMetaProperty& aProperty2);

// Compares two values: empty, ordinal, floating point (tolerant), string
// (exact), object reference (identity); rectangles and byte arrays exactly.
// Other kinds raise "SameValue: Do not know how to handel the type!".
bool SameValue(const QVariant& aValue1, const QVariant& aValue2);
