/*
 * Looks up Qt meta-object properties by name, reads and writes them on item gadgets, and compares
 * the QVariants such reads give. The GetRttiProperty overloads check the owner, fetch its
 * meta-object and leave the search to one shared helper, so the same name rules and errors hold
 * for items and QObjects. The resulting QMetaProperty is then passed to ReadRttiProperty or
 * WriteRttiProperty along with the owner. SameValue first sorts both values into a coarse kind and
 * then picks the comparison for that pair of kinds. Lookups and SameValue report failure by
 * raising EVeskError, while reading and writing report it in their return value.
 */
#include "model/rtti_property.h"
#include "model/item.h"
#include "platform/vesk_error.h"
#include <QByteArray>
#include <QLineF>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <cmath>

namespace
{
// A missing class raises before the name is looked at, so aNilAllowed excuses an empty name but
// not a class without a meta-object. A name that is given but unknown raises whatever aNilAllowed
// says.
QMetaProperty Lookup(const QMetaObject* aClass, const QString& aClassName, const QByteArray& aName, bool aNilAllowed)
{
    if (!aClass)
        throw EVeskError(QStringLiteral("GetRttiProperty: Could not get RttiType for PropertyOwner %1!").arg(aClassName));
    if (aName.isEmpty()) {
        if (aNilAllowed)
            return QMetaProperty();
    } else {
        // Most lookups name the property exactly; try that before the case-blind scan.
        const int exact = aClass->indexOfProperty(aName.constData());
        if (exact >= 0)
            return aClass->property(exact);
        // The count includes inherited properties, base classes first. If two names differ only in
        // case and neither matches exactly, the one declared nearer the root class wins.
        for (int i = 0; i < aClass->propertyCount(); ++i) {
            const QMetaProperty p = aClass->property(i);
            if (qstricmp(p.name(), aName.constData()) == 0)
                return p;
        }
    }
    throw EVeskError(QStringLiteral("GetRttiProperty: Could not get RttiProperty for PropertyOwner %1 and Property %2!")
                         .arg(aClassName, QString::fromUtf8(aName)));
}
} // namespace

QMetaProperty GetRttiProperty(const TItem* aPropertyOwner, const QString& aPropertyName, bool aNilAllowed)
{
    if (!aPropertyOwner)
        throw EVeskError(QStringLiteral("GetRttiProperty: PropertyOwner is not valid!"));
    const QMetaObject* mo = aPropertyOwner->GetMetaObject();
    // The meta-object may be null here: the fallback class name only fills the error text that
    // Lookup then raises.
    return Lookup(mo, mo ? QString::fromLatin1(mo->className()) : QStringLiteral("TItem"), aPropertyName.toUtf8(), aNilAllowed);
}

QMetaProperty GetRttiProperty(const TItem* aPropertyOwner, const char* aPropertyName, bool aNilAllowed)
{
    if (!aPropertyOwner)
        throw EVeskError(QStringLiteral("GetRttiProperty: PropertyOwner is not valid!"));
    const QMetaObject* mo = aPropertyOwner->GetMetaObject();
    // A null name becomes an empty one and so follows the aNilAllowed rule.
    return Lookup(mo, mo ? QString::fromLatin1(mo->className()) : QStringLiteral("TItem"), QByteArray(aPropertyName ? aPropertyName : ""),
                  aNilAllowed);
}

QMetaProperty GetRttiProperty(const QObject* aPropertyOwner, const QString& aPropertyName, bool aNilAllowed)
{
    if (!aPropertyOwner)
        throw EVeskError(QStringLiteral("GetRttiProperty: PropertyOwner is not valid!"));
    const QMetaObject* mo = aPropertyOwner->metaObject();
    return Lookup(mo, mo ? QString::fromLatin1(mo->className()) : QStringLiteral("QObject"), aPropertyName.toUtf8(), aNilAllowed);
}

QVariant ReadRttiProperty(const TItem* aPropertyOwner, const QMetaProperty& aProperty)
{
    if (!aPropertyOwner || !aProperty.isValid())
        return QVariant();
    // Items are single-inheritance gadgets: the item's address is the gadget's.
    return aProperty.readOnGadget(static_cast<const void*>(aPropertyOwner));
}

bool WriteRttiProperty(TItem* aPropertyOwner, const QMetaProperty& aProperty, const QVariant& aValue)
{
    if (!aPropertyOwner || !aProperty.isValid())
        return false;
    // False also comes back when the property has no WRITE accessor, as with BytesPerChar of
    // TResourceFont.
    return aProperty.writeOnGadget(static_cast<void*>(aPropertyOwner), aValue);
}

bool SameRttiProperty(const QMetaProperty& aProperty1, const QMetaProperty& aProperty2)
{
    // Two invalid properties count as the same; an invalid and a valid one do not.
    if (!aProperty1.isValid() || !aProperty2.isValid())
        return !aProperty1.isValid() && !aProperty2.isValid();
    // The enclosing meta-object is the class that declares the property, not the one it was looked
    // up through, so an inherited property matches itself from either side.
    return aProperty1.enclosingMetaObject() == aProperty2.enclosingMetaObject() &&
           aProperty1.propertyIndex() == aProperty2.propertyIndex();
}

namespace
{
enum class TKind { Empty, Ordinal, Float, String, Object, Rect, Bytes, Other };

// The order of the tests matters: pointer and enumeration types carry their own registered ids,
// which the switch does not list, so their flags must be tested first or they would end as Other.
TKind KindOf(const QVariant& aValue)
{
    if (!aValue.isValid())
        return TKind::Empty;
    const QMetaType t = aValue.metaType();
    if (t.flags() & (QMetaType::PointerToQObject | QMetaType::PointerToGadget | QMetaType::IsPointer))
        return TKind::Object;
    if (t.flags() & QMetaType::IsEnumeration)
        return TKind::Ordinal;
    switch (t.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::Char16:
    case QMetaType::Char32:
        return TKind::Ordinal;
    case QMetaType::Double:
    case QMetaType::Float:
        return TKind::Float;
    case QMetaType::QString:
        return TKind::String;
    case QMetaType::QRect:
    case QMetaType::QRectF:
        return TKind::Rect;
    case QMetaType::QByteArray:
        return TKind::Bytes;
    case QMetaType::Nullptr:
        return TKind::Object;
    default:
        return TKind::Other;
    }
}

bool TolerantEqual(double a, double b)
{
    // Needed for equal infinities too, whose difference is NaN and would fail the test below.
    if (a == b)
        return true;
    // The tolerance is absolute up to magnitude 1 and relative above it. For 1000 and
    // 1000.0000000005 it is 1e-9, so the difference of 5e-10 passes; 0 and 1e-11 differ, as the
    // tolerance there stays 1e-12.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

// Call this only for values of kind Object: the variant's storage is reinterpreted as holding a
// pointer. A stored nullptr is handled apart so that it equals a typed null pointer.
const void* PointerOf(const QVariant& aValue)
{
    if (aValue.metaType().id() == QMetaType::Nullptr)
        return nullptr;
    return *static_cast<const void* const*>(aValue.constData());
}

double OrdinalAsDouble(const QVariant& aValue)
{
    if (aValue.metaType().flags() & QMetaType::IsEnumeration)
        return double(aValue.toLongLong());
    // Unsigned values above the signed 64-bit maximum would turn negative in the signed conversion
    // below.
    if (aValue.metaType().id() == QMetaType::ULongLong || aValue.metaType().id() == QMetaType::ULong)
        return double(aValue.toULongLong());
    return double(aValue.toLongLong());
}
} // namespace

bool SameValue(const QVariant& aValue1, const QVariant& aValue2)
{
    const TKind k1 = KindOf(aValue1), k2 = KindOf(aValue2);
    // An empty value equals only another empty one; against any other kind the answer is false,
    // not an error. A null QString inside a valid variant is a String, not Empty.
    if (k1 == TKind::Empty || k2 == TKind::Empty)
        return k1 == k2;
    if (k1 == TKind::Ordinal && k2 == TKind::Ordinal)
        return TolerantEqual(OrdinalAsDouble(aValue1), OrdinalAsDouble(aValue2));
    // Integers and floating point values may be mixed: int 3 equals double 3.0.
    if ((k1 == TKind::Float || k1 == TKind::Ordinal) && (k2 == TKind::Float || k2 == TKind::Ordinal)) {
        const double a = k1 == TKind::Float ? aValue1.toDouble() : OrdinalAsDouble(aValue1);
        const double b = k2 == TKind::Float ? aValue2.toDouble() : OrdinalAsDouble(aValue2);
        return TolerantEqual(a, b);
    }
    if (k1 == TKind::String && k2 == TKind::String)
        return aValue1.toString() == aValue2.toString();
    if (k1 == TKind::Object && k2 == TKind::Object)
        return PointerOf(aValue1) == PointerOf(aValue2);
    if (k1 == TKind::Rect && k2 == TKind::Rect) {
        const QRectF a = aValue1.toRectF(), b = aValue2.toRectF();
        // Compared member by member because QRectF's own equality operator is fuzzy. Integer
        // rectangles were widened above, so QRect(1,2,3,4) equals QRectF(1,2,3,4).
        return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
    }
    if (k1 == TKind::Bytes && k2 == TKind::Bytes)
        return aValue1.toByteArray() == aValue2.toByteArray();
    // Reached by kinds that do not pair up, such as a string against a number, and by two values
    // of kind Other even when they are identical.
    throw EVeskError(QStringLiteral("SameValue: Do not know how to handel the type!"));
}
