#pragma once
// Load and save of a class's persistent keys from one list: each class writes
// its keys once, in file order, as calls on an IO object; the reader fills the
// fields (the given default when a key is missing or unreadable), the writer
// writes them.
#include "model/item.h"
#include "model/json_value.h"
#include "model/resource_item.h"
#include "model/value_encoding.h"

class TJSONKeyReader
{
public:
    // aOwner and aLoader are needed for references only.
    explicit TJSONKeyReader(const TJSONValue& aJSON, TItem* aOwner = nullptr, TReferenceLoader* aLoader = nullptr)
        : fJSON(aJSON), fOwner(aOwner), fLoader(aLoader)
    {
    }
    static constexpr bool cLoading = true;

    void Integer(std::string_view aKey, qint32& aField, qint32 aDefault)
    {
        if (!ReadIntegerFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }
    void Boolean(std::string_view aKey, bool& aField, bool aDefault)
    {
        if (!ReadBooleanFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }
    void Word(std::string_view aKey, quint16& aField, quint16 aDefault)
    {
        if (!ReadWordFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }
    void String(std::string_view aKey, QString& aField, const QString& aDefault)
    {
        if (!ReadStringFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }
    template<class E> void Enum(std::string_view aKey, E& aField, E aDefault)
    {
        if (!TItem::ReadEnumFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }
    // Registered now, resolved after the whole document is built; missing: nil.
    template<class T> void Reference(std::string_view aKey, T*& aField)
    {
        aField = nullptr;
        LoadReference(fOwner, fJSON, fLoader, aKey, aField);
    }

private:
    const TJSONValue& fJSON;
    TItem* fOwner;
    TReferenceLoader* fLoader;
};

class TJSONKeyWriter
{
public:
    // aOwner is needed for references only.
    explicit TJSONKeyWriter(TJSONWriter& aJSON, const TItem* aOwner = nullptr) : fJSON(aJSON), fOwner(aOwner) {}
    static constexpr bool cLoading = false;

    void Integer(std::string_view aKey, const qint32& aField, qint32) { WriteIntegerToJSON(fJSON, aKey, aField); }
    void Boolean(std::string_view aKey, const bool& aField, bool) { WriteBooleanToJSON(fJSON, aKey, aField); }
    void Word(std::string_view aKey, const quint16& aField, quint16) { WriteWordToJSON(fJSON, aKey, aField); }
    void String(std::string_view aKey, const QString& aField, const QString&) { WriteStringToJSON(fJSON, aKey, aField); }
    template<class E> void Enum(std::string_view aKey, const E& aField, E) { TItem::WriteEnumToJSON(fJSON, aKey, aField); }
    // Written only when set.
    template<class T> void Reference(std::string_view aKey, T* const& aField) { StoreReference(fOwner, fJSON, aKey, aField); }

private:
    TJSONWriter& fJSON;
    const TItem* fOwner;
};
