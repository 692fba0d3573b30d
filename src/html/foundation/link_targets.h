#pragma once
// The link a run of document text belongs to, and the base of the text runs
// that carry one.

#include "html/foundation/short_lists.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TAttributeList;
class TFontObjBaseList;

struct TutText
{
    int32_t Start = -1;
    int32_t Last = -1;
};

class TUrlTarget
{
public:
    TUrlTarget() = default;

    // Takes the next link number; Attr becomes one "name=value" line per
    // attribute of L, each ended by a line break. Last and TabIndex stay.
    void Assign(const QString& AnUrl, const QString& ATarget, const TAttributeList* L, int32_t AStart);
    // Copies every field.
    void Assign(const TUrlTarget& UT);
    void Clear();
    // Records where the open link ends, also in the link's trailing runs of
    // List (walking back while they belong to this link).
    void SetLast(const TFontObjBaseList& List, int32_t ALast);

    int32_t Start() const { return utText.Start; }
    int32_t Last() const { return utText.Last; }

    QString URL;
    QString Target;
    int32_t ID = 0;  // shared by all runs of one link; 0 when cleared
    QString Attr;
    TutText utText;
    int32_t TabIndex = 0;
};

// The link counter: 10 in a fresh program, one more per assigned link.
int32_t NextUrlTargetID();

// A run's link. Most runs lie outside any link: they share one empty target
// instead of holding one each, and a run gets its own when a write leaves it
// anything but empty. The runs that continue a link share its target until
// one of them is written.
class TRunUrlTarget
{
public:
    TRunUrlTarget() = default;
    ~TRunUrlTarget();
    TRunUrlTarget(const TRunUrlTarget&) = delete;
    TRunUrlTarget& operator=(const TRunUrlTarget&) = delete;

    const TUrlTarget* operator->() const { return get(); }
    const TUrlTarget& operator*() const { return *get(); }
    const TUrlTarget* get() const;
    // Access through a non-const run is for writing: it makes the run's own.
    TUrlTarget* operator->() { return &Own(); }
    TUrlTarget& operator*() { return Own(); }
    TUrlTarget* get() { return &Own(); }
    explicit operator bool() const { return true; }

    void Assign(const TUrlTarget& UT);
    // The same target as Source's, shared: Source's run and this one belong
    // to one link.
    void Share(const TRunUrlTarget& Source);
    // TUrlTarget::Clear, which keeps Attr.
    void Clear();
    // The run's own target, made on first use or when it was shared.
    TUrlTarget& Own();
    // Where the link ends, also for the runs that share the target: they are
    // runs of the same link.
    void SetLast(int32_t ALast);

private:
    struct TShared;
    static const TUrlTarget& Empty();
    void DropIfEmpty();
    void Release();

    TShared* FTarget = nullptr;  // owned with the runs that share it
};

// Base of the document's text runs.
class TFontObjBase
{
public:
    TFontObjBase();
    virtual ~TFontObjBase();
    TFontObjBase(const TFontObjBase&) = delete;
    TFontObjBase& operator=(const TFontObjBase&) = delete;

    TRunUrlTarget UrlTarget;
    // The run's link for reading; never makes a target.
    const TUrlTarget& Link() const { return *UrlTarget; }
};

// List of text runs; owning unless created with AOwnsObjects false (the
// document's link list only refers to the runs its sections own). Not a base
// to delete through: every text section holds one, and without a virtual
// table and with the owning flag folded into the index it takes 32 bytes.
class TFontObjBaseList
{
public:
    explicit TFontObjBaseList(bool AOwnsObjects = true);
    ~TFontObjBaseList();
    TFontObjBaseList(const TFontObjBaseList&) = delete;
    TFontObjBaseList& operator=(const TFontObjBaseList&) = delete;

    int Count() const { return int(FItems.size()); }
    TFontObjBase* operator[](int Index) const { return FItems[size_t(Index)]; }
    // A list that refers to runs is the one with a place index.
    bool OwnsObjects() const { return !FIndex; }
    // Owning lists take the item; adding to a non-owning list only refers to it.
    int Add(std::unique_ptr<TFontObjBase> Item);
    int Add(TFontObjBase* Item);
    int IndexOf(const TFontObjBase* Item) const;
    // Frees the item when the list owns it.
    void Delete(int Index);
    // Takes the item out without freeing it; -1 when absent.
    int Remove(const TFontObjBase* Item);
    void Clear();

private:
    TShortList<TFontObjBase> FItems;
    // A list that refers to runs (the document's link list) is asked for a
    // run's place once per run: each item keeps the number it was added
    // under, the numbers rise along FItems, so a place is found by halves.
    // An item added twice turns this off (the plain scan finds the first).
    // Only such a list has one: every text section owns a list of its runs,
    // and those never need it.
    struct TPlaceIndex
    {
        std::vector<uint64_t> AddedAs;
        std::unordered_map<const TFontObjBase*, uint64_t> NumberOf;
        uint64_t NextNumber = 0;
        bool Off = false;
    };
    bool Indexed() const { return FIndex && !FIndex->Off; }

    std::unique_ptr<TPlaceIndex> FIndex;
};
