#pragma once
// One set of CSS property values: a style-sheet rule, the declarations of a
// style attribute, or the computed style of an open element.

#include "html/foundation/text_memo.h"
#include "html/style/ht_globals.h"
#include "html/style/html_fonts.h"

#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

class ThtFont;
struct ThtFontInfo;
class TFontInfoArray;
class ThtFontCache;
class TPropStack;
class TStyleList;
class TAttributeList;
class TChildStyles;
enum class TElemSymb : uint8_t;
enum class ThtBorderStyle : uint8_t;
enum class ThtDisplayStyle : uint8_t;
enum class ThtAlignmentStyle : uint8_t;
enum class ThtClearStyle : uint8_t;
enum class ThtBoxPositionStyle : uint8_t;
enum class ThtVisibilityStyle : uint8_t;
enum class ThtBulletStyle : uint8_t;
enum class ThtTextTransformStyle : uint8_t;
enum class ThtBoxSizing : uint8_t;
struct PtPositionRec;

constexpr int32_t UnsetValue = -12345678;
constexpr int32_t AutoValue = -12348765;
constexpr int32_t ParagraphSpaceValue = -12348766;

enum ThtPropertyIndex : uint8_t {
    FontFamily, FontSize, FontStyle, FontWeight, TextAlign, TextDecoration, LetterSpacing, Color,
    BackgroundColor, BackgroundImage, BackgroundPosition, BackgroundRepeat, BackgroundAttachment, BoxSizing,
    MarginTop, MarginRight, MarginBottom, MarginLeft, PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
    BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
    BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle,
    piMinHeight, piMinWidth, piMaxHeight, piMaxWidth, piWidth, piHeight, piTop, piRight, piBottom, piLeft,
    BorderSpacingHorz, BorderSpacingVert, Visibility, LineHeight, VerticalAlign, Position, ZIndex,
    ListStyleType, ListStyleImage, Float, Clear, TextIndent, PageBreakBefore, PageBreakAfter, PageBreakInside,
    TextTransform, WordWrap, FontVariant, BorderCollapse, OverFlow, piDisplay, piEmptyCells, piWhiteSpace,
    piTableLayout, piCaptionSide,
    MarginX, PaddingX, BorderWidthX, BorderX, BorderTX, BorderRX, BorderBX, BorderLX, FontX, BackgroundX,
    ListStyleX, BorderColorX, BorderStyleX, BorderSpacing
};

constexpr int cPropertyCount = 83;
constexpr int cStoredPropertyCount = 69; // FontFamily .. piCaptionSide
using ThtPropIndices = ThtPropertyIndex;  // values FontFamily .. piCaptionSide
using ThtPropIndexSet = std::bitset<cStoredPropertyCount>;

// The stored values of a property set. A set is made for every open element
// and copied for every node, so a slot holds its value in a small typed form
// (an integer, a number, a flag or a text) instead of a QVariant: copying and
// freeing a set then needs no type lookup per slot. Reading a slot gives the
// QVariant that was stored, of the same type and value.
// Copies share the slots until one of them writes: the nodes of elements
// that differ only by their id or title keep one copy of the values. Empty
// sets share one block, made once; so do the fresh sets of the elements
// (InitialSet).
class TPropValues
{
public:
    TPropValues();
    // A set with the values every fresh property set starts from: the box
    // values unset, a z-index of 0.
    static const TPropValues& InitialSet();
    TPropValues(const TPropValues& S) : FData(S.FData) { FData->Refs.fetch_add(1, std::memory_order_relaxed); }
    TPropValues& operator=(const TPropValues& S)
    {
        if (FData != S.FData) {
            S.FData->Refs.fetch_add(1, std::memory_order_relaxed);
            Unref();
            FData = S.FData;
        }
        return *this;
    }
    ~TPropValues() { Unref(); }

    // A writable slot: assigning a QVariant stores its value.
    class TRef
    {
    public:
        TRef(TPropValues& V, size_t I) : FValues(V), FIndex(I) {}
        operator QVariant() const { return FValues.Get(FIndex); }
        TRef& operator=(const QVariant& V)
        {
            FValues.Set(FIndex, V);
            return *this;
        }
        TRef& operator=(const TRef& R)
        {
            FValues.CopySlot(FIndex, R.FValues, R.FIndex);
            return *this;
        }
        bool isValid() const { return FValues.IsValid(FIndex); }
        int typeId() const { return FValues.Get(FIndex).typeId(); }
        QString toString() const { return FValues.Get(FIndex).toString(); }
        int toInt(bool* Ok = nullptr) const { return FValues.Get(FIndex).toInt(Ok); }
        double toDouble(bool* Ok = nullptr) const { return FValues.Get(FIndex).toDouble(Ok); }
        bool toBool() const { return FValues.Get(FIndex).toBool(); }

    private:
        TPropValues& FValues;
        size_t FIndex;
    };

    QVariant operator[](size_t I) const { return Get(I); }
    TRef operator[](size_t I) { return TRef(*this, I); }
    static constexpr size_t size() { return cStoredPropertyCount; }

    QVariant Get(size_t I) const;
    void Set(size_t I, const QVariant& V);
    void SetInt(size_t I, int32_t V)
    {
        TData& D = Edit();
        D.Clear(I);
        D.Kinds[I] = kInt;
        D.Slots[I].Int = V;
    }
    // Slot I takes slot J of Source.
    void CopySlot(size_t I, const TPropValues& Source, size_t J);
    bool IsValid(size_t I) const { return FData->Kinds[I] != kNone; }
    // Reads that build no QVariant: an int slot holding UnsetValue; the text
    // of a text slot (null for other kinds).
    bool IsUnsetInt(size_t I) const { return FData->Kinds[I] == kInt && FData->Slots[I].Int == UnsetValue; }
    const QString* TextIf(size_t I) const { return FData->Kinds[I] == kString ? &FData->TextAt(I) : nullptr; }
    const int32_t* IntIf(size_t I) const { return FData->Kinds[I] == kInt ? &FData->Slots[I].Int : nullptr; }
    const double* DoubleIf(size_t I) const { return FData->Kinds[I] == kDouble ? &FData->Slots[I].Double : nullptr; }
    // Alike only when of the same type and equal, as QVariants compare.
    bool SameSlot(size_t I, const TPropValues& O) const
    {
        const TData& D = *FData;
        const TData& S = *O.FData;
        if (D.Kinds[I] != S.Kinds[I])
            return false;
        switch (D.Kinds[I]) {
        case kNone: return true;
        case kInt: return D.Slots[I].Int == S.Slots[I].Int;
        case kDouble: return D.Slots[I].Double == S.Slots[I].Double;
        case kBool: return D.Slots[I].Bool == S.Slots[I].Bool;
        default: return SameSlotSlow(I, O);
        }
    }
    // The hash of the slot's QVariant (HashOfPropertyValue).
    size_t HashSlot(size_t I) const;
    // Every slot alike; true at once for copies that share their slots.
    bool SameValues(const TPropValues& O) const;
    // The hash of all slots (HashOfValues), kept with the slots until a
    // write: the copies of one set are hashed once, not once per node.
    size_t ValuesHash() const;
    bool SharesWith(const TPropValues& O) const { return FData == O.FData; }
    // Alike for copies that share their slots, for keying caches by them.
    const void* Identity() const { return FData; }
    // Frees the value blocks this thread keeps for reuse.
    static void ReleaseKeptBlocks();

private:
    enum TKind : uint8_t { kNone, kInt, kDouble, kBool, kString, kOther };
    union TSlot {
        int32_t Int;
        double Double;
        bool Bool;
        // kString: a QString built in place; kOther: an owned QVariant.
        alignas(QString) unsigned char Text[sizeof(QString)];
        QVariant* Other;
    };
    struct TData
    {
        TData() { Kinds.fill(kNone); }
        TData(const TData& S);
        TData& operator=(const TData&) = delete;
        ~TData();
        // Sets come and go in stack order: freed blocks are kept per thread.
        static void* operator new(size_t Size);
        static void operator delete(void* P, size_t Size);

        QString& TextAt(size_t I) { return *std::launder(reinterpret_cast<QString*>(Slots[I].Text)); }
        const QString& TextAt(size_t I) const { return *std::launder(reinterpret_cast<const QString*>(Slots[I].Text)); }
        void Clear(size_t I)
        {
            if (Kinds[I] >= kString)
                ClearOwned(I);
            Kinds[I] = kNone;
        }
        // Frees the text or value of a slot of a kind >= kString.
        void ClearOwned(size_t I);
        void MarkOwned(size_t I) { Owned[I / 64] |= uint64_t(1) << (I % 64); }
        // Each slot that holds a text or an owned value: a set has a few of
        // them among its 67 slots.
        template <typename F>
        void ForOwned(F&& Each) const
        {
            for (size_t W = 0; W < Owned.size(); ++W)
                for (uint64_t M = Owned[W]; M != 0; M &= M - 1)
                    Each(W * 64 + size_t(std::countr_zero(M)));
        }

        std::atomic<int32_t> Refs{1};
        // ValuesHash, 0 while not worked out. Copies on other threads may
        // work it out at the same time, and store the same value.
        mutable std::atomic<size_t> Hash{0};
        std::array<TKind, cStoredPropertyCount> Kinds;
        std::array<TSlot, cStoredPropertyCount> Slots;
        std::array<uint64_t, (cStoredPropertyCount + 63) / 64> Owned{};  // bit I: slot I is of a kind >= kString
    };
    // The slots for writing: a shared copy is copied first.
    TData& Edit()
    {
        if (FData->Refs.load(std::memory_order_acquire) != 1)
            Detach();
        FData->Hash.store(0, std::memory_order_relaxed);
        return *FData;
    }
    void Detach();
    bool SameSlotSlow(size_t I, const TPropValues& O) const;
    void Unref()
    {
        if (FData->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete FData;
    }

    TData* FData;  // never null; owned with the other copies that share it
};
using ThtPropertyArray = TPropValues;

constexpr int cMarginFirst = BackgroundColor;
constexpr int cMarginLast = BorderSpacingVert;
constexpr int cMarginCount = cMarginLast - cMarginFirst + 1; // 38
// Box indices BackgroundColor .. BorderSpacingVert; the box arrays hold
// entry I at I - cMarginFirst.
using ThtMarginIndices = ThtPropertyIndex;
using ThtVMarginArray = std::array<QVariant, cMarginCount>;
using ThtMarginArray = std::array<int32_t, cMarginCount>;
using ThtMarginSet = std::bitset<cMarginCount>;

// The CSS name of a property index ("font-family" ... "border-spacing").
QString PropertyName(ThtPropertyIndex Index);
// Looks a property name up (case-insensitive); false for unknown names.
bool TryPropertyIndex(const QString& Name, ThtPropertyIndex& Index);
inline bool IsStoredProperty(ThtPropertyIndex I) { return int(I) < cStoredPropertyCount; }
// Value (trimmed and lower-cased, as the CSS reader delivers it) is one the
// viewer can read for the stored property Index, in quirks mode or not (a
// length without a unit is one only in quirks mode). A declaration whose
// value is not is dropped whole, so that an earlier one stays in force.
bool IsReadablePropertyValue(ThtPropIndices Index, const QString& Value, bool UseQuirksMode);

class TProperties
{
public:
    TProperties();
    TProperties(bool AUseQuirksMode, int32_t APixelsPerInch);
    TProperties(TPropStack* APropStack, bool AUseQuirksMode, int32_t APixelsPerInch);
    static std::unique_ptr<TProperties> CreateCopy(const TProperties& ASource);
    virtual ~TProperties();
    TProperties(const TProperties&) = delete;
    // Every open element makes a set and frees it when it ends; a few freed
    // blocks are kept per thread for the next ones.
    static void* operator new(size_t Size);
    static void operator delete(void* P, size_t Size);
    // Frees the blocks this thread keeps for sets and their values: once a
    // page is built they would only sit beside its layout.
    static void ReleaseKeptBlocks();
    TProperties& operator=(const TProperties&) = delete;
    // Forgets the values the font lookups hold for the page being built.
    static void ForgetFontAliases();

    virtual std::unique_ptr<TProperties> Clone() const;

    void Copy(const TProperties& Source);
    void CopyDefault(const TProperties& Source);
    // What inheriting and the cascade gave Source: its values, names,
    // fonts' base, link state fonts and code page (not its number, stack or
    // cached font).
    void CopyComputed(const TProperties& Source);

    void Assign(const QVariant& Item, ThtPropIndices Index);
    void SetPropertyDefault(ThtPropIndices Index, const QVariant& Value);
    void SetPropertyDefaults(const ThtPropIndexSet& Indexes, const QVariant& Value);
    void AddPropertyByIndex(ThtPropIndices Index, const QString& PropValue, bool IsImportant);
    void AddPropertyByName(const QString& PropName, const QString& PropValue, bool IsImportant);

    void SetCodePage(int32_t Value);
    void AssignCharSetAndCodePage(uint8_t CS, int32_t CP);

    double DefPointSize() const { return FDefFontSizeInPt; }
    void SetDefPointSize(double V) { FDefFontSizeInPt = V; }
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t V) { FPixelsPerInch = V; }
    bool UseQuirksMode() const { return FUseQuirksMode; }
    uint8_t CharSet() const { return FCharSet; }
    void SetCharSet(uint8_t V) { FCharSet = V; }
    int32_t CodePage() const { return FCodePage; }

    // The cascade (style_cascade.cpp). Inherit takes what an element with tag
    // Tag inherits from its parent's set Source.
    void Inherit(const QString& Tag, const TProperties& Source);
    // Re-derives the set standing at stack index I from its new parent Source.
    void Update(const TProperties& Source, TStyleList& Styles, int I);
    // Merges the matching rules, the style attribute set AProp and the
    // Attributes (both may be null); class, id and title come from Attributes.
    // Ancestor rules are matched from stack entry ParentIndexInPropStack
    // down to entry 1.
    void Combine(TStyleList& Styles, TElemSymb Sym, const QString& Tag, const QString& Pseudo, TProperties* AProp,
                 const TAttributeList* Attributes, int32_t ParentIndexInPropStack);
    void Combine(TStyleList& Styles, TElemSymb Sym, const QString& Tag, const QString& AClass, const QString& AnID,
                 const QString& Pseudo, const QString& ATitle, TProperties* AProp, const TAttributeList* Attributes,
                 int32_t ParentIndexInPropStack);
    // Fills the four link-state fonts of the set at stack index I.
    void CalcLinkFontInfo(TStyleList& Styles, int I);
    // Source's values over this set's, rule by rule (FillOnly: only slots
    // that nothing set yet). Present, when given: the slots Source sets.
    void MergeProperties(const TProperties& Source, bool FillOnly, const ThtPropIndexSet* Present = nullptr);
    // The HTML attributes that stand for style values (align, border, ...).
    void ApplyPresentationalAttributes(const TAttributeList& Attributes);

    // Computed values (style_computed.cpp): typed readings of the slots.
    ThtDisplayStyle GetDisplay() const;
    ThtDisplayStyle Display() const { return GetDisplay(); }
    bool GetFloat(ThtAlignmentStyle& Align) const;
    bool GetClear(ThtClearStyle& Clr) const;
    ThtBoxPositionStyle GetPosition() const;
    ThtVisibilityStyle GetVisibility() const;
    int32_t GetZIndex() const;
    bool GetVertAlign(ThtAlignmentStyle& Align) const;
    bool IsOverflowHidden() const;
    ThtBulletStyle GetListStyleType() const;
    ThtTextTransformStyle GetTextTransform() const;
    QString GetFontVariant() const;
    void GetPageBreaks(bool& Before, bool& After, bool& Intact) const;
    bool Collapse() const;
    bool FixedTableLayout() const;
    // Whether caption-side is given; AtBottom tells which side.
    bool GetCaptionSide(bool& AtBottom) const;
    bool ShowEmptyCells() const;
    bool GetBoxSizing(ThtBoxSizing& VBoxSizing) const;

    // Colours set on this element itself, else clNone.
    ThtColor GetBackgroundColor() const;
    ThtColor GetOriginalForegroundColor() const;
    // FontBG takes this element's own background colour.
    void SetFontBG();

    // Index is one of the four border-style slots.
    bool GetBorderStyle(ThtPropIndices Index, ThtBorderStyle& BorderStyle) const;
    bool BorderStyleNotBlank() const;
    // A border side resolves to a style other than none.
    bool HasBorderStyle() const;
    bool HasBorderWidth() const;
    int32_t GetBorderSpacingHorz();
    int32_t GetBorderSpacingVert();
    bool HasBorderSpacing() const;

    // NewHeight is what a unitless line height multiplies.
    int32_t GetLineHeight(int32_t NewHeight);
    int32_t GetTextIndent(bool& PC);

    bool GetBackgroundImage(QString& Image) const;
    QString GetListStyleImage() const;
    void GetBackgroundPos(int32_t EmSize, int32_t ExSize, PtPositionRec& P) const;

    // The resolved font, made once and kept until the values change.
    ThtFont* GetFont();
    ThtFont* Font() { return GetFont(); }
    int32_t GetEmSize();
    int32_t GetExSize();
    int32_t EmSize() { return GetEmSize(); }
    int32_t ExSize() { return GetExSize(); }
    // The font the set's values describe.
    void BuildFontInfo(ThtFontInfo& Info) const;
    void GetFontInfo(TFontInfoArray& AFI) const;

    // The 38 box slots from BackgroundColor to BorderSpacingVert, with
    // border colours and styles resolved.
    void GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const QVariant& ADefColor);
    void GetVMarginArray(ThtVMarginArray& MArray);

    // The value slot of a stored property.
    TPropValues::TRef operator[](ThtPropIndices I) { return Props[I]; }
    QVariant operator[](ThtPropIndices I) const { return Props[I]; }

    double FDefFontSizeInPt = 0;
    int32_t FPixelsPerInch = 0;
    TPropStack* PropStack = nullptr;
    // Held in place: nearly every set that is kept has its font worked out.
    ThtFontSlot TheFont;
    bool InLink = false;
    QString DefFontname;
    bool FUseQuirksMode = false;
    TElemSymb PropSym{};
    QString PropTag, PropClass, PropID, PropPseudo, PropTitle;
    // The style attribute's set. Re-deriving the entry (PopAProp, the link
    // states) reads it again, so the entry shares its ownership.
    TProperties* PropStyle = nullptr;
    std::shared_ptr<TProperties> PropStyleOwner;
    ThtColor FontBG = clNone;
    uint8_t FCharSet = 0;
    int32_t FCodePage = 0;
    ThtPropertyArray Props;
    std::array<bool, cStoredPropertyCount> Originals{};
    std::array<bool, cStoredPropertyCount> Important{};
    std::unique_ptr<TFontInfoArray> FIArray;
    int32_t ID = 0;
    // The sets computed for this open element's children, for their later
    // siblings (style_sharing.h); null until a child may share. Elements
    // that shared their own set share this too.
    std::shared_ptr<TChildStyles> ChildStyles;

private:
    void Init();
    // GetFont's lookup of a font no recent set had: kept out of the way of
    // the common path.
    [[gnu::noinline]] ThtFont* NewRecentFont(ThtFontCache& Cache);
};

// The computed sets of the open elements; entry 0 is the document's base set.
// A derived stack may leave the entries from FStaleFrom up to be derived
// again from the entry below them: they are, before any of them is read.
class TPropStack
{
public:
    virtual ~TPropStack() = default;
    int Count() const { return int(FItems.size()); }
    TProperties* operator[](int I) const
    {
        if (I >= FStaleFrom)
            Rederive(I);
        return FItems[size_t(I)].get();
    }
    TProperties* Last() const
    {
        if (FItems.empty())
            return nullptr;
        if (FStaleFrom < Count())
            Rederive(Count() - 1);
        return FItems.back().get();
    }
    void Add(std::unique_ptr<TProperties> P)
    {
        Settle();
        FItems.push_back(std::move(P));
    }
    void Insert(int I, std::unique_ptr<TProperties> P)
    {
        Settle();
        FItems.insert(FItems.begin() + I, std::move(P));
    }
    void Delete(int I)
    {
        Settle();
        FItems.erase(FItems.begin() + I);
    }
    void Clear()
    {
        FItems.clear();
        FStaleFrom = cNoneStale;
    }

protected:
    static constexpr int cNoneStale = std::numeric_limits<int>::max();
    // Derives the waiting entries up to Upto; FStaleFrom moves above it.
    virtual void Rederive(int Upto) const { (void)Upto; }
    void Settle() const
    {
        if (FStaleFrom < Count())
            Rederive(Count() - 1);
    }

    std::vector<std::unique_ptr<TProperties>> FItems;
    mutable int FStaleFrom = cNoneStale;
};

// The character set the platform really gives a font asked for with CS
// (31 is looked up as 238); measured once per value.
uint8_t RealCharSetOf(uint8_t CS);
