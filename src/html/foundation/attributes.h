#pragma once
// Parsed attributes of one start tag, the ids of a document and the width
// specifications of table attributes.

#include "html/foundation/html_symbols.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// One attribute as the parser read it.
class TAttribute
{
public:
    // Value is AValue truncated toward zero (clamped to 32 bits; 0 for NaN).
    TAttribute(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr, int32_t ACodePage);
    TAttribute(const TAttribute&) = default;
    TAttribute& operator=(const TAttribute&) = default;
    static std::unique_ptr<TAttribute> CreateCopy(const TAttribute& ASource);

    TAttrSymb Which;
    QString WhichName;  // the name as written
    int32_t Value;
    double DblValue;
    QString Name;  // the value text as written (the field's name is historic)
    int32_t CodePage;

    const QString& AsString() const { return Name; }
    int32_t AsInteger() const { return Value; }
    double AsDouble() const { return DblValue; }
};

// Owning list of attributes in source order.
class TAttributeList
{
public:
    TAttributeList() = default;
    virtual ~TAttributeList() = default;
    TAttributeList(const TAttributeList&) = delete;
    TAttributeList& operator=(const TAttributeList&) = delete;

    // A copy of each attribute of ASource in order; empty for null. The cached
    // id is not copied.
    static std::unique_ptr<TAttributeList> CreateCopy(const TAttributeList* ASource);
    // The same copy held in one block with its shared count, for the nodes
    // that keep a list of their own.
    static std::shared_ptr<const TAttributeList> SharedCopy(const TAttributeList& ASource);
    virtual std::unique_ptr<TAttributeList> Clone() const;
    // Frees all attributes and forgets the cached id.
    virtual void Clear();

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Unchecked index like the other typed lists; At() throws on a bad index.
    TAttribute* operator[](int Index) const { return FItems[size_t(Index)].get(); }
    TAttribute* At(int Index) const;
    // Takes ownership; returns the index.
    int Add(std::unique_ptr<TAttribute> A);
    int Add(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr, int32_t ACodePage = 0);
    void Delete(int Index);

    // The first attribute named exactly Name (case counts), or of symbol Sy;
    // T is left unchanged when there is none.
    bool Find(const QString& Name, TAttribute*& T) const;
    bool Find(TAttrSymb Sy, TAttribute*& T) const;

    // One line per attribute: name, "=", value text.
    QStringList CreateStringList() const;

    // The class list in canonical order ("b a" gives "a.b"), lower-cased
    // (A-Z only) unless KeepCase: classes match case-sensitively in
    // standards mode.
    QString TheClass(bool KeepCase = false) const;
    // The id lower-cased (A-Z only); remembered once found.
    QString TheID() const;
    // The id as style sheets' keys name it: as written where ids match
    // case-sensitively (standards mode), else lower-cased; punctuation as
    // KeyNameText stores it.
    QString TheStyleID(bool KeepCase) const;
    QString TheTitle() const;

protected:
    void CopyItemsFrom(const TAttributeList& ASource);
    // Moves the attributes to the end of Into; the list keeps its room.
    void MoveItemsTo(std::vector<std::unique_ptr<TAttribute>>& Into);

private:
    std::vector<std::unique_ptr<TAttribute>> FItems;
    mutable QString SaveID;
};

// The reader's list of the current tag's attributes: cleared for every tag,
// it keeps the attribute objects for the next tags instead of freeing them.
class TReusedAttributeList final : public TAttributeList
{
public:
    void Clear() override;
    using TAttributeList::Add;
    int Add(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr, int32_t ACodePage = 0);

private:
    std::vector<std::unique_ptr<TAttribute>> FSpare;
};

// Anything that carries an HTML id.
class TIDObject
{
public:
    explicit TIDObject(const QString& AHtmlID);
    virtual ~TIDObject() = default;
    TIDObject(const TIDObject&) = delete;
    TIDObject& operator=(const TIDObject&) = delete;

    const QString& HtmlId() const;
    // No object is given a global id: every node shares one empty string
    // instead of carrying a field of its own.
    const QString& GlobalId() const;
    QString GetId() const { return HtmlId(); }
    QString Id() const { return GetId(); }
    int32_t YPosition() const { return GetYPosition(); }

    // The element's top in document coordinates.
    virtual int32_t GetYPosition() const = 0;
    // Whether an id list that drops this object frees it.
    virtual bool IsOwnedByIDList() const { return false; }
    // Called by whoever creates the object once it is complete (constructors
    // cannot dispatch); document nodes enter themselves into the id list here.
    virtual void AfterConstruction() {}

protected:
    // Trimmed; null for the many objects without an id, so that each of the
    // thousands of nodes of a large page holds a pointer instead of a string.
    std::unique_ptr<const QString> FHtmlId;
};

// The document's sorted map from id to element; ids are unique, letter case
// ignored. Objects are not owned unless their IsOwnedByIDList says so.
class TIDObjectList
{
public:
    TIDObjectList() = default;
    virtual ~TIDObjectList();
    TIDObjectList(const TIDObjectList&) = delete;
    TIDObjectList& operator=(const TIDObjectList&) = delete;

    // Replaces an entry with the same id (freeing its object when the object
    // is owned by the list); returns the new entry's index.
    int AddObject(const QString& S, TIDObject* AObject);
    // Bisection; Index is the entry's position, or where it would go.
    bool Find(const QString& ID, int& Index) const;
    int IndexOf(const QString& S) const;
    int IndexOfObject(const TIDObject* AObject) const;
    TIDObject* GetObject(int Index) const;  // throws on a bad index
    const QString& Strings(int Index) const;
    // Removes the entry without freeing its object.
    void Delete(int Index);
    virtual void Clear();
    int Count() const { return int(FOrder.size()); }

private:
    struct TEntry
    {
        QString Key;
        TIDObject* Object;
    };
    const TEntry& At(int Index) const { return FItems[FOrder[size_t(Index)]]; }
    void CheckIndex(int Index) const;
    // Frees AObject when it is owned by the list; faults while doing so do not
    // stop the removal.
    static void FreeIfOwned(TIDObject* AObject);
    // The entries stay where they were added; FOrder holds their slots in id
    // order. A large page adds tens of thousands of ids in no order, and
    // keeping a sorted vector of strings moved every later entry on each add.
    // A deleted entry leaves an empty slot behind, taken again by the next add.
    std::vector<TEntry> FItems;
    std::vector<uint32_t> FOrder;
    std::vector<uint32_t> FFree;
};

// How a width or height attribute was given.
enum class TWidthType : uint8_t { wtNone, wtAbsolute, wtPercent, wtRelative };

struct TSpecWidth
{
    int32_t Value = 0;  // pixels, tenths of a percent, or relative weight
    TWidthType VType = TWidthType::wtNone;
};

TSpecWidth MakeSpecWidth(int32_t Value, TWidthType VType);
// From an attribute text whose number the caller has read already: "%" makes
// a percentage (at most 100), "*" a relative weight, else pixels.
TSpecWidth SpecWidthFromString(int32_t Value, const QString& S);

// Leading and trailing characters of code 32 or below removed.
QString TrimControls(const QString& S);
// The letters A to Z turned to lower case; other characters unchanged.
QString LowerCaseAscii(const QString& S);
