#pragma once
// Persistent properties declared once. A class lists its properties in one
// table, in the order of its keys in a document: the JSON key, the published
// property (Q_PROPERTY) it maps to, the value a missing key loads as, when it
// is written and the flags of its undoable setter. Load, save, assign,
// comparison and the undoable setter run over that table; see
// src/model/README.md for the recipe. Include this header in .cpp files only;
// item headers declare `static const TPropertyTable<C>& Properties();`.
//
// What a row does:
//   load    reads the key; a missing or unreadable key gives the row's Default
//           (without one: what the value's reader leaves, Part of the format);
//   save    writes the key (only when WrittenWhen answers True, if given);
//   assign  writes the source's value through the published property, so the
//           class's setter runs with its side effects; a row without a
//           writable property (or with AssignCopies) copies the field;
//   compare published rows that are written to documents, by value;
//   set     the undoable setter: compare, record undo, assign, Modified,
//           refresh bindings (TResourceItem::SetPropertyValue/ChangeReference
//           with the published property and the row's flags).
#include "model/document_reader.h"
#include "model/reference_loader.h"
#include "model/resource_item.h"
#include "model/value_encoding.h"
#include "platform/vesk_error.h"

#include <QMetaProperty>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TJSONValue;
class TJSONWriter;
class TReferenceLoader;
class TCloneList;

namespace PropertyTable
{
// How a row reaches its field: a member of the class, or a member of a
// member struct (fAnalog.LimitMode).
template<class C, class T> struct TDirect
{
    using TValue = T;
    T C::*Field;
    T& Get(C& aItem) const { return aItem.*Field; }
    const T& Get(const C& aItem) const { return aItem.*Field; }
    void Put(C& aItem, const T& aValue) const { aItem.*Field = aValue; }
    T& Target(C& aItem) const { return aItem.*Field; }
    bool operator==(const TDirect&) const = default;
};

template<class C, class S, class T> struct TNested
{
    using TValue = T;
    S C::*Outer;
    T S::*Inner;
    T& Get(C& aItem) const { return (aItem.*Outer).*Inner; }
    const T& Get(const C& aItem) const { return (aItem.*Outer).*Inner; }
    void Put(C& aItem, const T& aValue) const { (aItem.*Outer).*Inner = aValue; }
    T& Target(C& aItem) const { return (aItem.*Outer).*Inner; }
    bool operator==(const TNested&) const = default;
};

// A field read and written by other threads (the page update thread): the
// row loads, stores and compares its value, never a reference to it.
template<class C, class T> struct TAtomic
{
    using TValue = T;
    std::atomic<T> C::*Field;
    T Get(const C& aItem) const { return (aItem.*Field).load(); }
    void Put(C& aItem, const T& aValue) const { (aItem.*Field).store(aValue); }
    std::atomic<T>& Target(C& aItem) const { return aItem.*Field; }
    bool operator==(const TAtomic&) const = default;
};

template<class C, class T> TDirect<C, T> Access(T C::*aField) { return {aField}; }
template<class C, class T> TAtomic<C, T> Access(std::atomic<T> C::*aField) { return {aField}; }
template<class C, class S, class T> TNested<C, S, T> Access(S C::*aOuter, T S::*aInner) { return {aOuter, aInner}; }

// The text form of a value type: the keyed readers and writers of the
// document format.
template<class T, bool (*R)(const TJSONValue&, std::string_view, T&), void (*W)(TJSONWriter&, std::string_view, std::conditional_t<std::is_scalar_v<T>, T, const T&>)>
struct TCodec
{
    using TValue = T;
    bool Read(const TJSONValue& aJSON, std::string_view aKey, T& aValue) const { return R(aJSON, aKey, aValue); }
    void Write(TJSONWriter& aJSON, std::string_view aKey, const T& aValue) const { W(aJSON, aKey, aValue); }
};
using TStringCodec = TCodec<QString, ReadStringFromJSON, WriteStringToJSON>;
using TBooleanCodec = TCodec<bool, ReadBooleanFromJSON, WriteBooleanToJSON>;
using TByteCodec = TCodec<quint8, ReadByteFromJSON, WriteByteToJSON>;
using TWordCodec = TCodec<quint16, ReadWordFromJSON, WriteWordToJSON>;
using TIntegerCodec = TCodec<qint32, ReadIntegerFromJSON, WriteIntegerToJSON>;
using TCardinalCodec = TCodec<quint32, ReadCardinalFromJSON, WriteCardinalToJSON>;
using TFloatCodec = TCodec<double, ReadFloatFromJSON, WriteFloatToJSON>;
using TDateTimeCodec = TCodec<TDateTime, ReadDateTimeFromJSON, WriteDateTimeToJSON>;
using TColorCodec = TCodec<TColor, ReadColorFromJSON, WriteColorToJSON>;
using TBytesCodec = TCodec<QByteArray, ReadBytesFromJSON, WriteBytesToJSON>;
using TGUIDCodec = TCodec<QUuid, ReadGUIDFromJSON, WriteGUIDToJSON>;
using TGUIDArrayCodec = TCodec<QList<QUuid>, ReadGUIDArrayFromJSON, WriteGUIDArrayToJSON>;

// Enumerations by value name.
template<class E> struct TEnumCodec
{
    using TValue = E;
    bool Read(const TJSONValue& aJSON, std::string_view aKey, E& aValue) const { return TItem::ReadEnumFromJSON(aJSON, aKey, aValue); }
    void Write(TJSONWriter& aJSON, std::string_view aKey, const E& aValue) const { TItem::WriteEnumToJSON(aJSON, aKey, aValue); }
};

// A value written as a string through two conversions (a set as "[fsBold]").
template<class T> struct TTextCodec
{
    using TValue = T;
    QString (*ToText)(T);
    T (*FromText)(const QString&);
    bool Read(const TJSONValue& aJSON, std::string_view aKey, T& aValue) const
    {
        QString text;
        const bool ok = ReadStringFromJSON(aJSON, aKey, text);
        aValue = ok ? FromText(text) : T{};
        return ok;
    }
    void Write(TJSONWriter& aJSON, std::string_view aKey, const T& aValue) const { WriteStringToJSON(aJSON, aKey, ToText(aValue)); }
};

// No text form: a published property that documents do not hold.
template<class T> struct TNoCodec
{
    using TValue = T;
};

template<class A> struct TAccessTag
{
    static constexpr char Tag = 0;
};
} // namespace PropertyTable

template<class C> class TPropertyTable;

// One row of a table; rows are made by the table's builders (String, Enum,
// Reference, Child ...) and refined by the options of TPropertyRowOptions.
template<class C> class TPropertyRow
{
public:
    using TItemClass = C;
    virtual ~TPropertyRow() = default;

    // The JSON key; empty for a property documents do not hold.
    std::string_view Key() const { return fKey; }
    // The published property; invalid for an unpublished row.
    const QMetaProperty& Property() const { return fProperty; }
    TSetPropertyFlags Flags() const { return fFlags; }

protected:
    friend class TPropertyTable<C>;
    explicit TPropertyRow(const char* aKey) : fKey(aKey ? aKey : ""), fPropertyName(aKey) {}

    bool Written(const C& aItem) const { return !fKey.empty() && (!fWrittenWhen || (aItem.*fWrittenWhen)()); }
    bool AssignsThroughProperty() const { return !fAssignCopies && fProperty.isValid() && fProperty.isWritable(); }
    // Source value through the property's getter into its setter.
    void AssignThroughProperty(C& aItem, const C& aSource) const
    {
        fProperty.writeOnGadget(static_cast<void*>(&aItem), fProperty.readOnGadget(static_cast<const void*>(&aSource)));
    }

    virtual void Load(C& aItem, const TJSONValue& aJSON, TReferenceLoader* aLoader) const = 0;
    virtual void Save(const C& aItem, TJSONWriter& aJSON, TJSONSaveParmas aParams) const = 0;
    virtual void Assign(C& aItem, const C& aSource, TCloneFlags aFlags, TCloneList* aCloneList) const = 0;
    // Nullopt: the row takes no part in comparisons.
    virtual std::optional<bool> Same(const C& aItem1, const C& aItem2) const = 0;
    // Identifies the field access type of rows that have an undoable setter.
    virtual const void* AccessTag() const { return nullptr; }

    std::string_view fKey;
    const char* fPropertyName;
    QMetaProperty fProperty;
    TSetPropertyFlags fFlags = 0;
    bool fAssignCopies = false;
    bool fNotAssigned = false;
    bool (C::*fWrittenWhen)() const = nullptr;
};

// A row that reaches a field through A (TDirect or TNested) and has an undoable setter.
template<class C, class A> class TPropertyField : public TPropertyRow<C>
{
public:
    using TValue = typename A::TValue;
    const A& Access() const { return fAccess; }
    virtual bool SetValue(C& aItem, const TValue& aValue) const = 0;

protected:
    TPropertyField(const char* aKey, A aAccess) : TPropertyRow<C>(aKey), fAccess(aAccess) {}
    const void* AccessTag() const override { return &PropertyTable::TAccessTag<A>::Tag; }

    A fAccess;
};

// Options every row has; they return the row itself, so that they chain.
template<class TSelf, class TBase> class TPropertyRowOptions : public TBase
{
    using C = typename TBase::TItemClass;

public:
    // The published property's name when it differs from the key.
    TSelf&& Property(const char* aName) && { this->fPropertyName = aName; return Self(); }
    // The row has no published property (a stored field only).
    TSelf&& Unpublished() && { this->fPropertyName = nullptr; return Self(); }
    // Flags of the undoable setter (spfRefreshByResource, spfNoModified, spfNoUndo).
    TSelf&& Flags(TSetPropertyFlags aFlags) && { this->fFlags = aFlags; return Self(); }
    // The key is written only when the item answers True.
    TSelf&& WrittenWhen(bool (C::*aPredicate)() const) && { this->fWrittenWhen = aPredicate; return Self(); }
    // Assign copies the field instead of calling the property's setter.
    TSelf&& AssignCopies() && { this->fAssignCopies = true; return Self(); }
    // Assign leaves the row alone (the class does not take the value over).
    TSelf&& NotAssigned() && { this->fNotAssigned = true; return Self(); }

protected:
    using TBase::TBase;
    TSelf&& Self() { return static_cast<TSelf&&>(*this); }
};

// A value stored in a field and written with a codec.
template<class C, class A, class TCodec> class TPropertyValueRow
    : public TPropertyRowOptions<TPropertyValueRow<C, A, TCodec>, TPropertyField<C, A>>
{
    using TBase = TPropertyRowOptions<TPropertyValueRow<C, A, TCodec>, TPropertyField<C, A>>;

public:
    using TValue = typename A::TValue;
    static_assert(std::is_same_v<TValue, typename TCodec::TValue>, "the field's type does not match the row's encoding");
    static constexpr bool cStored = !std::is_same_v<TCodec, PropertyTable::TNoCodec<TValue>>;

    TPropertyValueRow(const char* aKey, A aAccess, TCodec aCodec = {}) : TBase(aKey, aAccess), fCodec(aCodec)
    {
        if constexpr (!cStored)
            this->fKey = {};
    }

    // The value a missing or unreadable key loads as.
    TPropertyValueRow&& Default(const TValue& aValue) && { fDefault = aValue; return this->Self(); }
    // The same, computed at each load (a platform default).
    TPropertyValueRow&& DefaultFrom(TValue (*aDefault)()) && { fDefaultFrom = aDefault; return this->Self(); }
    // The key is written with what this getter answers (a correcting or
    // clamping getter) instead of the stored field.
    TPropertyValueRow&& SavedFrom(TValue (C::*aGetter)() const) && { fSavedFrom = aGetter; return this->Self(); }

    bool SetValue(C& aItem, const TValue& aValue) const override
    {
        return aItem.SetPropertyValue(this->fProperty, this->fAccess.Target(aItem), aValue, this->fFlags);
    }

protected:
    void Load(C& aItem, const TJSONValue& aJSON, TReferenceLoader*) const override
    {
        if constexpr (cStored) {
            if constexpr (std::is_reference_v<decltype(this->fAccess.Get(aItem))>) {
                TValue& field = this->fAccess.Get(aItem);
                if (!fCodec.Read(aJSON, this->fKey, field))
                    LoadDefault(field);
            } else {
                // Read into a copy, stored once.
                TValue value = this->fAccess.Get(aItem);
                if (!fCodec.Read(aJSON, this->fKey, value))
                    LoadDefault(value);
                this->fAccess.Put(aItem, value);
            }
        }
    }
    void LoadDefault(TValue& aValue) const
    {
        if (fDefaultFrom)
            aValue = fDefaultFrom();
        else if (fDefault)
            aValue = *fDefault;
    }
    void Save(const C& aItem, TJSONWriter& aJSON, TJSONSaveParmas) const override
    {
        if constexpr (cStored)
            if (this->Written(aItem)) {
                if (fSavedFrom)
                    fCodec.Write(aJSON, this->fKey, (aItem.*fSavedFrom)());
                else
                    fCodec.Write(aJSON, this->fKey, this->fAccess.Get(aItem));
            }
    }
    void Assign(C& aItem, const C& aSource, TCloneFlags, TCloneList*) const override
    {
        if (this->AssignsThroughProperty())
            this->AssignThroughProperty(aItem, aSource);
        else
            this->fAccess.Put(aItem, this->fAccess.Get(aSource));
    }
    std::optional<bool> Same(const C& aItem1, const C& aItem2) const override
    {
        if (!cStored || !this->fProperty.isValid())
            return std::nullopt;
        return this->fAccess.Get(aItem1) == this->fAccess.Get(aItem2);
    }

private:
    TCodec fCodec;
    std::optional<TValue> fDefault;
    TValue (*fDefaultFrom)() = nullptr;
    TValue (C::*fSavedFrom)() const = nullptr;
};

// A reference to another resource, stored as {"List"/"Node", "Item"} and
// resolved after the load.
template<class C, class T> class TPropertyReferenceRow
    : public TPropertyRowOptions<TPropertyReferenceRow<C, T>, TPropertyField<C, PropertyTable::TDirect<C, T*>>>
{
    using TBase = TPropertyRowOptions<TPropertyReferenceRow<C, T>, TPropertyField<C, PropertyTable::TDirect<C, T*>>>;

public:
    TPropertyReferenceRow(const char* aKey, T* C::*aField) : TBase(aKey, {aField}) {}

    // What ChangeReference passes on: the redraw flags and whether the item is modified.
    TPropertyReferenceRow&& Update(TGraphicUpdateFlags aFlags, bool aModified = true) &&
    {
        fUpdateFlags = aFlags;
        fModified = aModified;
        return this->Self();
    }

    bool SetValue(C& aItem, T* const& aValue) const override
    {
        return aItem.ChangeReference(this->fProperty, this->fAccess.Get(aItem), aValue, fUpdateFlags, fModified);
    }

protected:
    void Load(C& aItem, const TJSONValue& aJSON, TReferenceLoader* aLoader) const override
    {
        LoadReference(&aItem, aJSON, aLoader, this->fKey, this->fAccess.Get(aItem));
    }
    void Save(const C& aItem, TJSONWriter& aJSON, TJSONSaveParmas) const override
    {
        if (this->Written(aItem))
            StoreReference(&aItem, aJSON, this->fKey, this->fAccess.Get(aItem));
    }
    void Assign(C& aItem, const C& aSource, TCloneFlags, TCloneList*) const override
    {
        // A copy keeps what its source keeps as written, not the default that
        // the source's getter answers for it.
        if (aSource.HoldsKeptReference(&this->fAccess.Get(aSource)))
            aItem.SetReference(this->fAccess.Get(aItem), static_cast<T*>(nullptr), 0, false);
        else if (this->AssignsThroughProperty())
            this->AssignThroughProperty(aItem, aSource);
        else
            aItem.SetReference(this->fAccess.Get(aItem), this->fAccess.Get(aSource), 0, false);
        aItem.AssignKeptReference(aSource, this->fKey, this->fAccess.Get(aSource), this->fAccess.Get(aItem));
    }
    std::optional<bool> Same(const C& aItem1, const C& aItem2) const override
    {
        if (!this->fProperty.isValid())
            return std::nullopt;
        return this->fAccess.Get(aItem1) == this->fAccess.Get(aItem2);
    }

private:
    TGraphicUpdateFlags fUpdateFlags = 0;
    bool fModified = true;
};

// A child item the class owns in a field, written as a nested object. A
// loaded child of the field's class replaces the one the constructor made;
// Assign assigns the source's child to it.
template<class C, class T> class TPropertyChildRow : public TPropertyRowOptions<TPropertyChildRow<C, T>, TPropertyRow<C>>
{
    using TBase = TPropertyRowOptions<TPropertyChildRow<C, T>, TPropertyRow<C>>;

public:
    // A child row stands for no published property (its child has its own).
    TPropertyChildRow(const char* aKey, T* C::*aField) : TBase(aKey), fField(aField) { this->fPropertyName = nullptr; }

protected:
    void Load(C& aItem, const TJSONValue& aJSON, TReferenceLoader* aLoader) const override
    {
        TItem* child = nullptr;
        if (!LoadClass(&aItem, aJSON, aLoader, this->fKey, child, &T::staticMetaObject))
            return;
        if (T* old = aItem.*fField) {
            old->SetOwner(nullptr);
            TItem::Free(old);
        }
        aItem.*fField = static_cast<T*>(child);
    }
    void Save(const C& aItem, TJSONWriter& aJSON, TJSONSaveParmas aParams) const override
    {
        if (this->Written(aItem))
            WriteObjectToJSON(aJSON, this->fKey, aItem.*fField, aParams);
    }
    void Assign(C& aItem, const C& aSource, TCloneFlags aFlags, TCloneList* aCloneList) const override
    {
        if (aItem.*fField && aSource.*fField)
            (aItem.*fField)->Assign(aSource.*fField, aFlags, aCloneList);
    }
    std::optional<bool> Same(const C&, const C&) const override { return std::nullopt; }

private:
    T* C::*fField;
};

template<class C> class TPropertyTable
{
public:
    // Builders, one per text form of the document format. A field is a
    // member (&C::fColor) or a member of a member struct (&C::fAnalog,
    // &TAnalogSettings::LimitMode).
    template<class... F> static auto String(const char* aKey, F... aField) { return Row<PropertyTable::TStringCodec>(aKey, aField...); }
    template<class... F> static auto Boolean(const char* aKey, F... aField) { return Row<PropertyTable::TBooleanCodec>(aKey, aField...); }
    template<class... F> static auto Byte(const char* aKey, F... aField) { return Row<PropertyTable::TByteCodec>(aKey, aField...); }
    template<class... F> static auto Word(const char* aKey, F... aField) { return Row<PropertyTable::TWordCodec>(aKey, aField...); }
    template<class... F> static auto Integer(const char* aKey, F... aField) { return Row<PropertyTable::TIntegerCodec>(aKey, aField...); }
    template<class... F> static auto Cardinal(const char* aKey, F... aField) { return Row<PropertyTable::TCardinalCodec>(aKey, aField...); }
    template<class... F> static auto Float(const char* aKey, F... aField) { return Row<PropertyTable::TFloatCodec>(aKey, aField...); }
    template<class... F> static auto DateTime(const char* aKey, F... aField) { return Row<PropertyTable::TDateTimeCodec>(aKey, aField...); }
    template<class... F> static auto Color(const char* aKey, F... aField) { return Row<PropertyTable::TColorCodec>(aKey, aField...); }
    template<class... F> static auto Bytes(const char* aKey, F... aField) { return Row<PropertyTable::TBytesCodec>(aKey, aField...); }
    template<class... F> static auto GUID(const char* aKey, F... aField) { return Row<PropertyTable::TGUIDCodec>(aKey, aField...); }
    // Not written while empty.
    template<class... F> static auto GUIDArray(const char* aKey, F... aField) { return Row<PropertyTable::TGUIDArrayCodec>(aKey, aField...); }
    template<class... F> static auto Enum(const char* aKey, F... aField)
    {
        using A = decltype(PropertyTable::Access(aField...));
        return TPropertyValueRow<C, A, PropertyTable::TEnumCodec<typename A::TValue>>(aKey, PropertyTable::Access(aField...));
    }
    // A value written as a string through two conversions.
    template<class T> static auto Text(const char* aKey, T C::*aField, QString (*aToText)(T), T (*aFromText)(const QString&))
    {
        using A = PropertyTable::TDirect<C, T>;
        return TPropertyValueRow<C, A, PropertyTable::TTextCodec<T>>(aKey, A{aField}, {aToText, aFromText});
    }
    // A published property that documents do not hold (selection state,
    // a rectangle written as computed keys); aName is the property's name.
    template<class... F> static auto Transient(const char* aName, F... aField)
    {
        using A = decltype(PropertyTable::Access(aField...));
        return TPropertyValueRow<C, A, PropertyTable::TNoCodec<typename A::TValue>>(aName, PropertyTable::Access(aField...));
    }
    template<class T> static auto Reference(const char* aKey, T* C::*aField) { return TPropertyReferenceRow<C, T>(aKey, aField); }
    template<class T> static auto Child(const char* aKey, T* C::*aField) { return TPropertyChildRow<C, T>(aKey, aField); }

    // The rows in file order; raises when a row names no published property of C.
    template<class... R> explicit TPropertyTable(R&&... aRows)
    {
        fRows.reserve(sizeof...(aRows));
        (fRows.push_back(std::make_unique<std::decay_t<R>>(std::move(aRows))), ...);
        for (auto& row : fRows) {
            if (!row->fPropertyName)
                continue;
            const int index = C::staticMetaObject.indexOfProperty(row->fPropertyName);
            if (index < 0)
                throw EVeskError(QStringLiteral("%1.Properties: No published property %2!")
                                     .arg(QLatin1String(C::staticMetaObject.className()), QLatin1String(row->fPropertyName)));
            row->fProperty = C::staticMetaObject.property(index);
        }
    }
    TPropertyTable(const TPropertyTable&) = delete;
    TPropertyTable& operator=(const TPropertyTable&) = delete;

    // Reads every row's key (the base class's keys are read before).
    void Load(C& aItem, const TJSONValue& aJSON, TReferenceLoader* aLoader) const
    {
        for (const auto& row : fRows)
            row->Load(aItem, aJSON, aLoader);
    }
    // Writes the keys in table order.
    void Save(const C& aItem, TJSONWriter& aJSON, TJSONSaveParmas aParams) const
    {
        for (const auto& row : fRows)
            row->Save(aItem, aJSON, aParams);
    }
    // Takes over the source's values row by row.
    void Assign(C& aItem, const C& aSource, TCloneFlags aFlags, TCloneList* aCloneList) const
    {
        for (const auto& row : fRows)
            if (!row->fNotAssigned)
                row->Assign(aItem, aSource, aFlags, aCloneList);
    }
    // True when every published, stored property holds the same value.
    bool Equal(const C& aItem1, const C& aItem2) const
    {
        for (const auto& row : fRows)
            if (const std::optional<bool> same = row->Same(aItem1, aItem2); same && !*same)
                return false;
        return true;
    }

    // The undoable setter of a field; True when the value changed. The field
    // must be a row of this table (an internal fault otherwise).
    template<class T, class V> bool Set(C& aItem, T C::*aField, const V& aValue) const
    {
        return SetThrough(aItem, PropertyTable::Access(aField), aValue);
    }
    template<class S, class T, class V> bool Set(C& aItem, S C::*aOuter, T S::*aInner, const V& aValue) const
    {
        return SetThrough(aItem, PropertyTable::Access(aOuter, aInner), aValue);
    }

    const std::vector<std::unique_ptr<TPropertyRow<C>>>& Rows() const { return fRows; }

private:
    template<class TCodec, class... F> static auto Row(const char* aKey, F... aField)
    {
        using A = decltype(PropertyTable::Access(aField...));
        return TPropertyValueRow<C, A, TCodec>(aKey, PropertyTable::Access(aField...));
    }

    template<class A, class V> bool SetThrough(C& aItem, const A& aAccess, const V& aValue) const
    {
        const void* tag = &PropertyTable::TAccessTag<A>::Tag;
        for (const auto& row : fRows)
            if (row->AccessTag() == tag) {
                // Only TPropertyField<C, A> answers this tag.
                const auto& field = static_cast<const TPropertyField<C, A>&>(*row);
                if (field.Access() == aAccess)
                    return field.SetValue(aItem, typename A::TValue(aValue));
            }
        throw EVeskError(QStringLiteral("%1.Properties: The field is no row of the table!").arg(QLatin1String(C::staticMetaObject.className())));
    }

    std::vector<std::unique_ptr<TPropertyRow<C>>> fRows;
};
