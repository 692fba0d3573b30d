#pragma once
// Load and save of a class's persistent keys from one list: each class writes
// its keys once, in file order, as calls on an IO object; the reader fills the
// fields (the given default when a key is missing or unreadable), the writer
// writes them.
#include "model/item.h"
#include "model/json_value.h"
#include "model/value_encoding.h"

class TJSONKeyReader
{
public:
    explicit TJSONKeyReader(const TJSONValue& aJSON) : fJSON(aJSON) {}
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
    template<class E> void Enum(std::string_view aKey, E& aField, E aDefault)
    {
        if (!TItem::ReadEnumFromJSON(fJSON, aKey, aField))
            aField = aDefault;
    }

private:
    const TJSONValue& fJSON;
};

class TJSONKeyWriter
{
public:
    explicit TJSONKeyWriter(TJSONWriter& aJSON) : fJSON(aJSON) {}
    static constexpr bool cLoading = false;

    void Integer(std::string_view aKey, const qint32& aField, qint32) { WriteIntegerToJSON(fJSON, aKey, aField); }
    void Boolean(std::string_view aKey, const bool& aField, bool) { WriteBooleanToJSON(fJSON, aKey, aField); }
    template<class E> void Enum(std::string_view aKey, const E& aField, E) { TItem::WriteEnumToJSON(fJSON, aKey, aField); }

private:
    TJSONWriter& fJSON;
};
