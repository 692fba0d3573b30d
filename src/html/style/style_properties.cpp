/*
 * Turns property names into indices, reads declaration texts into typed values, and keeps those
 * values in slots tagged with their kind. A declaration comes in by name, is looked up, converted
 * as its property needs, and stored together with its important mark; Assign and the defaults fill
 * in values later, under rules of their own. Copies of a value set share one reference-counted
 * block, and Detach gives a set its own block before a change. Checking whether a text is readable
 * is separate from storing it and changes no set. Freed blocks of both classes are kept per thread
 * for reuse.
 */
#include "html/style/style_properties.h"

#include "html/foundation/charset_names.h"
#include "html/foundation/html_symbols.h"
#include "html/style/html_fonts.h"
#include "html/style/property_pool.h"
#include "html/style/style_sharing.h"
#include "html/style/style_types.h"
#include "html/style/style_values.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The position of a name is its ThtPropertyIndex: both lookups cast the array index straight to
// the enum, so the two orders must change together. The names must stay lower case, because a
// lookup folds only the name it is asked for.
const char* const cPropertyNames[cPropertyCount] = {
    "font-family", "font-size", "font-style", "font-weight", "text-align", "text-decoration", "letter-spacing",
    "color", "background-color", "background-image", "background-position", "background-repeat",
    "background-attachment", "box-sizing", "margin-top", "margin-right", "margin-bottom", "margin-left",
    "padding-top", "padding-right", "padding-bottom", "padding-left", "border-top-width", "border-right-width",
    "border-bottom-width", "border-left-width", "border-top-color", "border-right-color", "border-bottom-color",
    "border-left-color", "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
    "min-height", "min-width", "max-height", "max-width", "width", "height", "top", "right", "bottom", "left",
    "thv-border-spacing-horz", "thv-border-spacing-vert", "visibility", "line-height", "vertical-align",
    "position", "z-index", "list-style-type", "list-style-image", "float", "clear", "text-indent",
    "page-break-before", "page-break-after", "page-break-inside", "text-transform", "word-wrap", "font-variant",
    "border-collapse", "overflow", "display", "empty-cells", "white-space", "table-layout", "caption-side",
    "margin", "padding", "border-width",
    "border", "border-top", "border-right", "border-bottom", "border-left", "font", "background", "list-style",
    "border-color", "border-style", "border-spacing"};

// Built at the first call and kept. TryPropertyIndex comes here just for names with a character
// beyond ASCII; the others are settled by TAsciiNameTable.
const QHash<QString, ThtPropertyIndex>& PropertyNameList()
{
    static const QHash<QString, ThtPropertyIndex> cList = [] {
        QHash<QString, ThtPropertyIndex> L;
        for (int I = 0; I < cPropertyCount; ++I)
            L.insert(QLatin1String(cPropertyNames[I]), ThtPropertyIndex(I));
        return L;
    }();
    return cList;
}

// Property names folded to lower case and looked up without building a
// string: the parser asks once for every declaration and every longhand.
class TAsciiNameTable
{
public:
    // Each name goes to the slot its hash gives, or to the next free one after it, wrapping at the
    // end. A slot of -1 is free and is what ends the probing here and in Lookup, so the number of
    // properties must stay below the 256 slots or a search would not stop.
    TAsciiNameTable()
    {
        std::fill(std::begin(FSlots), std::end(FSlots), int16_t(-1));
        for (int I = 0; I < cPropertyCount; ++I) {
            const char* N = cPropertyNames[I];
            uint32_t Slot = Hash(N, int(std::strlen(N))) & cMask;
            while (FSlots[Slot] >= 0)
                Slot = (Slot + 1) & cMask;
            FSlots[Slot] = int16_t(I);
        }
    }

    // Index is the property or -1. False when the name is not all ASCII:
    // lower-casing such a name can still give an ASCII name (the Kelvin sign
    // becomes k), so the caller goes the long way.
    bool Lookup(const QString& Name, int& Index) const
    {
        Index = -1;
        const qsizetype L = Name.size();
        const QChar* P = Name.constData();
        // A name this long is no property, but the answer must still tell the two cases apart:
        // true with Index -1 is a final "unknown", false sends the caller to the slower search.
        if (L > cMaxLength)
            return std::all_of(P, P + L, [](QChar C) { return C.unicode() < 128; });
        char Folded[cMaxLength];
        for (qsizetype I = 0; I < L; ++I) {
            const char16_t C = P[I].unicode();
            if (C >= 128)
                return false;
            // Only A to Z are shifted: "W" is 87 and becomes 119, "w"; digits and hyphens stay as
            // they are.
            Folded[I] = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
        }
        for (uint32_t Slot = Hash(Folded, int(L)) & cMask; FSlots[Slot] >= 0; Slot = (Slot + 1) & cMask) {
            const char* N = cPropertyNames[FSlots[Slot]];
            // Folded has no terminating zero, so the comparison is bounded by L and the table's
            // name must end there too. For "border" the first six characters of "border-top"
            // agree, but N[6] is "-", and the search goes on.
            if (std::strncmp(N, Folded, size_t(L)) == 0 && N[L] == 0) {
                Index = FSlots[Slot];
                break;
            }
        }
        return true;
    }

private:
    static constexpr int cMaxLength = 32; // above the longest name
    // One less than a power of two, so that "&" wraps a slot number: 255 + 1 gives 0.
    static constexpr uint32_t cMask = 255;
    static uint32_t Hash(const char* S, int L)
    {
        uint32_t H = 2166136261u;
        for (int I = 0; I < L; ++I)
            H = (H ^ uint8_t(S[I])) * 16777619u;
        // The mask keeps the low eight bits only; the shift lets the upper half of the hash take
        // part in choosing the slot.
        return H ^ (H >> 16);
    }
    int16_t FSlots[cMask + 1];
};

// The number the next set gets. Init takes one for every set built, and CreateCopy gives its own
// back.
int32_t gNextID = 0;

uint8_t CharSetOfCodePage(int32_t CodePage)
{
    // The result is wider than a charset and may lie outside 0 to 255; the range is checked before
    // the cast, which would otherwise wrap such a result into some other charset.
    const int16_t CS = CodePageToCharSet(CodePage);
    return CS >= 0 && CS <= 255 ? uint8_t(CS) : cDefaultCharSet;
}

} // namespace

// An index past the table gives a null string.
QString PropertyName(ThtPropertyIndex Index)
{
    return int(Index) < cPropertyCount ? QLatin1String(cPropertyNames[Index]) : QString();
}

// Finds a name in whatever case it is written. On false, Index is left as the caller had it.
bool TryPropertyIndex(const QString& Name, ThtPropertyIndex& Index)
{
    static const TAsciiNameTable cAscii;
    int Found = -1;
    if (cAscii.Lookup(Name, Found)) {
        if (Found < 0)
            return false;
        Index = ThtPropertyIndex(Found);
        return true;
    }
    const auto& L = PropertyNameList();
    auto It = L.constFind(Name);
    if (It == L.constEnd()) {
        It = L.constFind(Name.toLower());
        if (It == L.constEnd())
            return false;
    }
    Index = It.value();
    return true;
}

// The provider is asked once for each charset, and the answer stays for the rest of the run, so a
// provider set up later does not change what was already measured.
uint8_t RealCharSetOf(uint8_t CS)
{
    static bool gMeasured[256] = {};
    static uint8_t gCharSet[256] = {};
    // Replaced before the cache is consulted, so that 31 and the East Europe charset share one
    // entry.
    if (CS == 31)
        CS = cEastEuropeCharSet;
    if (!gMeasured[CS]) {
        gMeasured[CS] = true;
        gCharSet[CS] = GetFontMetricsProvider().RealCharSet(CS);
    }
    return gCharSet[CS];
}

TPropValues::TPropValues()
{
    // Never freed: sets that outlive the statics still share it.
    static TData* const cEmpty = new TData;
    // A new set allocates no slots: it takes one more reference to the shared empty block, and
    // that block must therefore never be written through a set that merely shares it.
    FData = cEmpty;
    FData->Refs.fetch_add(1, std::memory_order_relaxed);
}

// The values every new TProperties starts from. The loop depends on the enum order: everything
// from MarginTop to BorderSpacingVert becomes UnsetValue, which SetPropertyDefault counts as
// empty, and properties outside that range, z-index apart, stay without a value. The set is never
// deleted, so it can still be used while statics are destroyed.
const TPropValues& TPropValues::InitialSet()
{
    static const TPropValues* const cInitial = [] {
        auto* V = new TPropValues;
        for (int I = MarginTop; I <= BorderSpacingVert; ++I)
            V->SetInt(I, UnsetValue);
        V->SetInt(ZIndex, 0);
        return V;
    }();
    return *cInitial;
}

// An empty slot gives an invalid QVariant, which SetPropertyDefault takes as "no value yet".
QVariant TPropValues::Get(size_t I) const
{
    const TData& D = *FData;
    switch (D.Kinds[I]) {
    case kInt: return QVariant(D.Slots[I].Int);
    case kDouble: return QVariant(D.Slots[I].Double);
    case kBool: return QVariant(D.Slots[I].Bool);
    case kString: return QVariant(D.TextAt(I));
    case kOther: return *D.Slots[I].Other;
    default: return QVariant();
    }
}

// The type of V decides the kind of the slot. Whole numbers, doubles, flags and texts lie in the
// slot itself; an invalid V empties it. Other numeric types, a qint64 for instance, are not
// converted to int but go to the heap.
void TPropValues::Set(size_t I, const QVariant& V)
{
    TData& D = Edit();
    switch (V.typeId()) {
    case QMetaType::UnknownType:
        D.Clear(I);
        break;
    case QMetaType::Int:
        SetInt(I, V.toInt());
        break;
    case QMetaType::Double:
        D.Clear(I);
        D.Kinds[I] = kDouble;
        D.Slots[I].Double = V.toDouble();
        break;
    case QMetaType::Bool:
        D.Clear(I);
        D.Kinds[I] = kBool;
        D.Slots[I].Bool = V.toBool();
        break;
    case QMetaType::QString:
        if (D.Kinds[I] == kString) {
            // The slot already holds a live string, so it is assigned to; constructing a second
            // one over it would leak the first.
            D.TextAt(I) = V.toString();
        } else {
            D.Clear(I);
            // The order matters: the old value is cleared while its kind is still known, then the
            // string is built in the raw slot, and the kind and the owned mark follow. ClearOwned
            // later goes by that kind to choose how to destroy the value.
            new (D.Slots[I].Text) QString(V.toString());
            D.Kinds[I] = kString;
            D.MarkOwned(I);
        }
        break;
    default: {
        // Held on the heap: a QVariant of another type may be anything.
        auto* O = new QVariant(V);
        D.Clear(I);
        D.Slots[I].Other = O;
        D.Kinds[I] = kOther;
        D.MarkOwned(I);
        break;
    }
    }
}

void TPropValues::CopySlot(size_t I, const TPropValues& Source, size_t J)
{
    // A slot copied onto itself needs nothing, and returning here also avoids giving a shared set
    // its own block for no change.
    if (FData == Source.FData && I == J)
        return;
    // Made writable first: a copy that shared the slots with Source has
    // its own then, and Source's stay as they were.
    TData& D = Edit();
    // Taken after Edit, since Source may be this very set and its block may just have been
    // replaced.
    const TData& S = *Source.FData;
    switch (S.Kinds[J]) {
    case kString:
        if (D.Kinds[I] == kString) {
            D.TextAt(I) = S.TextAt(J);
        } else {
            D.Clear(I);
            new (D.Slots[I].Text) QString(S.TextAt(J));
            D.Kinds[I] = kString;
            D.MarkOwned(I);
        }
        break;
    case kOther:
        // Set makes a new heap copy. Copying the slot as it is would leave two slots owning, and
        // later deleting, one QVariant.
        Set(I, *S.Slots[J].Other);
        break;
    default:
        D.Clear(I);
        D.Kinds[I] = S.Kinds[J];
        // The kinds left here own nothing, so the plain slot is the whole value.
        D.Slots[I] = S.Slots[J];
        break;
    }
}

bool TPropValues::SameSlotSlow(size_t I, const TPropValues& Other) const
{
    // SameSlot has compared the kinds, and a text or another value is left.
    const TData& D = *FData;
    const TData& O = *Other.FData;
    // Needs both slots to be of one kind: the kind of this set's slot alone decides how both are
    // read.
    if (D.Kinds[I] == kString)
        return SameText(D.TextAt(I), O.TextAt(I));
    return SamePropertyValue(*D.Slots[I].Other, *O.Slots[I].Other);
}

bool TPropValues::SameValues(const TPropValues& O) const
{
    if (FData == O.FData)
        return true;
    // Sets alike in kinds are the common case (the parents that style
    // sharing checks): numbers and flags are compared in place.
    const TData& D = *FData;
    const TData& S = *O.FData;
    // Kinds must agree slot by slot, so a whole number 1 and a double 1.0 count as different. This
    // also allows the loop to read both sides by the kind of one.
    if (D.Kinds != S.Kinds)
        return false;
    for (size_t I = 0; I < size(); ++I) {
        switch (D.Kinds[I]) {
        case kNone: break;
        case kInt:
            if (D.Slots[I].Int != S.Slots[I].Int)
                return false;
            break;
        case kBool:
            if (D.Slots[I].Bool != S.Slots[I].Bool)
                return false;
            break;
        case kString: {
            // Texts copied from one set to the next share their data.
            const QString& A = D.TextAt(I);
            const QString& B = S.TextAt(I);
            // Size first, then the data pointer, so that characters are compared only when two
            // texts of equal length have separate data.
            if (A.size() != B.size() || (A.constData() != B.constData() && A != B))
                return false;
            break;
        }
        default:
            if (!SameSlot(I, O))
                return false;
            break;
        }
    }
    return true;
}

// The type goes into the hash along with the value, so that a flag that is true and the number 1
// are not mixed in alike.
size_t TPropValues::HashSlot(size_t I) const
{
    const TData& D = *FData;
    switch (D.Kinds[I]) {
    case kNone: return size_t(QMetaType::UnknownType);
    case kInt: return HashMix(size_t(QMetaType::Int), size_t(uint32_t(D.Slots[I].Int)));
    case kDouble: return HashMix(size_t(QMetaType::Double), qHash(D.Slots[I].Double));
    case kBool: return HashMix(size_t(QMetaType::Bool), size_t(D.Slots[I].Bool));
    case kString: return HashMix(size_t(QMetaType::QString), qHash(D.TextAt(I)));
    default: return HashOfPropertyValue(*D.Slots[I].Other);
    }
}

// Worked out once and kept in the shared block, so sets that share the block share the hash too.
// Threads that get here together work out the same number from the same slots, and it does not
// matter which of them stores it last.
size_t TPropValues::ValuesHash() const
{
    size_t H = FData->Hash.load(std::memory_order_relaxed);
    if (H != 0)
        return H;
    const TData& D = *FData;
    for (size_t I = 0; I < size(); ++I) {
        // As HashSlot, with the common kinds worked out here.
        switch (D.Kinds[I]) {
        case kNone: H = HashMix(H, size_t(QMetaType::UnknownType)); break;
        case kInt: H = HashMix(H, HashMix(size_t(QMetaType::Int), size_t(uint32_t(D.Slots[I].Int)))); break;
        default: H = HashMix(H, HashSlot(I)); break;
        }
    }
    if (H == 0)
        H = 1;  // 0 stands for "not worked out"
    FData->Hash.store(H, std::memory_order_relaxed);
    return H;
}

// Destroys the value of a slot marked as owned. The kind must still be the one the value was
// stored with. Just the owned bit is reset here; the kind and the slot's bytes stay stale until
// the caller sets them.
void TPropValues::TData::ClearOwned(size_t I)
{
    if (Kinds[I] == kString)
        TextAt(I).~QString();
    else
        delete Slots[I].Other;
    // One bit per slot in words of 64: slot 70 is bit 6 of word 1.
    Owned[I / 64] &= ~(uint64_t(1) << (I % 64));
}

TPropValues::TData::TData(const TData& S)
{
    // Numbers and flags copy as plain bytes; only texts and other values
    // need their own copy.
    Kinds = S.Kinds;
    Owned = S.Owned;
    // This also copies the bytes of strings and the pointers to heap values, which still belong to
    // S. Until the loop below has replaced them they must not be destroyed or assigned to.
    std::memcpy(static_cast<void*>(Slots.data()), S.Slots.data(), sizeof(Slots));
    ForOwned([&](size_t I) {
        // Built in place over the copied bytes, without destroying them first: that would release
        // the string S still holds. The reference count and the hash are not taken over, as the
        // new block starts its own.
        if (Kinds[I] == kString)
            new (Slots[I].Text) QString(S.TextAt(I));
        else
            Slots[I].Other = new QVariant(*S.Slots[I].Other);
    });
}

TPropValues::TData::~TData()
{
    ForOwned([&](size_t I) { ClearOwned(I); });
}

void TPropValues::Detach()
{
    // Copied before Unref, which may give up the last reference and with it the block being read.
    auto* Own = new TData(*FData);
    Unref();
    FData = Own;
}

TProperties::TProperties()
{
    Init();
}

TProperties::TProperties(bool AUseQuirksMode, int32_t APixelsPerInch)
{
    Init();
    FUseQuirksMode = AUseQuirksMode;
    FPixelsPerInch = APixelsPerInch;
}

TProperties::TProperties(TPropStack* APropStack, bool AUseQuirksMode, int32_t APixelsPerInch)
{
    Init();
    PropStack = APropStack;
    FUseQuirksMode = AUseQuirksMode;
    FPixelsPerInch = APixelsPerInch;
}

TProperties::~TProperties() = default;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_KEEP_NO_SETS
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VESK_KEEP_NO_SETS)
constexpr int cKeptSets = 0;  // the sanitizer sees every set freed
#else
// The most blocks of one size a thread keeps; further ones go back to the heap.
constexpr int cKeptSets = 64;
#endif

// Freed blocks of Size bytes kept per thread for the next request of that
// size: a block of some hundred bytes is a slow heap request once the heap
// holds many freed blocks, and sets open and close in stack order.
template <size_t Size>
class TKeptBlocks
{
public:
    // Hands out the block given back last. Another size, as a derived class would ask for, and an
    // empty store go to the heap.
    static void* Take(size_t ASize)
    {
        if (ASize == Size && tCount > 0)
            return tBlocks[--tCount];
        return ::operator new(ASize);
    }
    // A block may be given back on another thread than the one that took it: it then joins that
    // thread's store, which works because every block comes from the global operator new in the
    // first place.
    static void Give(void* P, size_t ASize)
    {
        if (ASize == Size && tCount < cKeptSets && !tEnded) {
            (void)&tOwner;  // registers the owner that frees the kept blocks
            tBlocks[tCount++] = P;
            return;
        }
        ::operator delete(P);
    }
    static void Release()
    {
        while (tCount > 0)
            ::operator delete(tBlocks[--tCount]);
    }

private:
    struct TOwner
    {
        ~TOwner()
        {
            // Set before the release, so that sets destroyed later on this thread go straight to
            // the heap; nothing would free a block kept after this point.
            tEnded = true;
            Release();
        }
    };
    // Plain data, usable while the thread's other objects are destroyed.
    static inline thread_local void* tBlocks[cKeptSets > 0 ? cKeptSets : 1];
    static inline thread_local int tCount = 0;
    static inline thread_local bool tEnded = false;
    static inline thread_local TOwner tOwner;
};

} // namespace

void* TProperties::operator new(size_t Size) { return TKeptBlocks<sizeof(TProperties)>::Take(Size); }

void TProperties::operator delete(void* P, size_t Size) { TKeptBlocks<sizeof(TProperties)>::Give(P, Size); }

void* TPropValues::TData::operator new(size_t Size) { return TKeptBlocks<sizeof(TData)>::Take(Size); }

void TPropValues::TData::operator delete(void* P, size_t Size) { TKeptBlocks<sizeof(TData)>::Give(P, Size); }

void TPropValues::ReleaseKeptBlocks() { TKeptBlocks<sizeof(TData)>::Release(); }

// Frees the spare blocks of the calling thread only. Sets still in use are not touched, and the
// stores fill again as sets are freed.
void TProperties::ReleaseKeptBlocks()
{
    ForgetFontAliases();
    TKeptBlocks<sizeof(TProperties)>::Release();
    TPropValues::ReleaseKeptBlocks();
}

void TProperties::Init()
{
    ID = gNextID++;
    FontBG = clNone;
    Props = TPropValues::InitialSet();
}

// Copies everything listed but Important, so in the copy an ordinary declaration can replace a
// value that was important in S; Clone adds the marks. The link fonts are copied into an array of
// the copy's own. A new field has to be added here, and in CopyComputed if it is part of the
// computed result.
std::unique_ptr<TProperties> TProperties::CreateCopy(const TProperties& S)
{
    auto P = std::make_unique<TProperties>();
    --gNextID; // a copy keeps the source's number
    P->ID = S.ID;
    P->FDefFontSizeInPt = S.FDefFontSizeInPt;
    P->FPixelsPerInch = S.FPixelsPerInch;
    P->PropStack = S.PropStack;
    P->InLink = S.InLink;
    P->DefFontname = S.DefFontname;
    P->FUseQuirksMode = S.FUseQuirksMode;
    P->PropTag = S.PropTag;
    P->PropClass = S.PropClass;
    P->PropID = S.PropID;
    P->PropPseudo = S.PropPseudo;
    P->PropTitle = S.PropTitle;
    P->PropSym = S.PropSym;
    P->PropStyle = S.PropStyle;
    P->PropStyleOwner = S.PropStyleOwner;
    P->FontBG = S.FontBG;
    P->FCharSet = S.FCharSet;
    P->FCodePage = S.FCodePage;
    P->Props = S.Props;
    P->Originals = S.Originals;
    if (S.FIArray) {
        P->FIArray = std::make_unique<TFontInfoArray>();
        P->FIArray->Assign(*S.FIArray);
    }
    P->TheFont = S.TheFont;
    return P;
}

std::unique_ptr<TProperties> TProperties::Clone() const
{
    auto P = CreateCopy(*this);
    P->Important = Important;
    return P;
}

// Takes over the values and the default font size alone: the number, the names and the Originals
// and Important marks of this set stay as they were.
void TProperties::Copy(const TProperties& Source)
{
    FDefFontSizeInPt = Source.FDefFontSizeInPt;
    Props = Source.Props;
}

// Makes an existing set hold the computed result of S. It keeps its own number, property stack,
// resolution and quirks mode, but unlike CreateCopy it takes over the Important marks.
void TProperties::CopyComputed(const TProperties& S)
{
    FDefFontSizeInPt = S.FDefFontSizeInPt;
    InLink = S.InLink;
    DefFontname = S.DefFontname;
    PropSym = S.PropSym;
    PropTag = S.PropTag;
    PropClass = S.PropClass;
    PropID = S.PropID;
    PropPseudo = S.PropPseudo;
    PropTitle = S.PropTitle;
    PropStyle = S.PropStyle;
    PropStyleOwner = S.PropStyleOwner;
    FontBG = S.FontBG;
    FCharSet = S.FCharSet;
    FCodePage = S.FCodePage;
    Props = S.Props;
    Originals = S.Originals;
    Important = S.Important;
    // A link's state fonts, or those it hands down to what stands in it.
    if (!S.FIArray)
        FIArray.reset();
    else if (FIArray)
        FIArray->Assign(*S.FIArray);
    else
        FIArray = std::make_unique<TFontInfoArray>(*S.FIArray);
    // The font held so far belongs to the values just replaced, and S's is not taken over.
    TheFont.reset();
}

void TProperties::CopyDefault(const TProperties& Source)
{
    Props = Source.Props;
    // The charset is worked out anew from the code page, not copied, and this also passes it to
    // the link fonts of this set.
    SetCodePage(Source.FCodePage);
    DefFontname = Source.DefFontname;
    FDefFontSizeInPt = Source.FDefFontSizeInPt;
    PropTag = QStringLiteral("default");
}

void TProperties::Assign(const QVariant& Item, ThtPropIndices Index)
{
    // The first value assigned stays: once a property is marked in Originals, later calls leave it
    // alone. Values therefore have to be assigned with the strongest first.
    if (Originals[Index])
        return;
    Props[Index] = Item;
    Originals[Index] = true;
    // In a link the fonts of all its states follow the new value, since they are stored apart from
    // Props. Properties other than family, size and colour do not touch them.
    if (InLink && FIArray) {
        for (ThtFontInfo& F : FIArray->Ar) {
            if (Index == FontFamily)
                F.iName = Item.toString();
            else if (Index == FontSize)
                F.iSize = Item.toDouble();
            else if (Index == Color)
                F.iColor = Item.toInt();
        }
    }
}

// Fills a gap only: a property without a value, or one still at UnsetValue as margin-top is in a
// fresh set, takes the default, and any other value stays.
void TProperties::SetPropertyDefault(ThtPropIndices Index, const QVariant& Value)
{
    const QVariant V = Props[Index];
    if (!V.isValid() || (V.typeId() == QMetaType::Int && V.toInt() == UnsetValue))
        Props[Index] = Value;
}

void TProperties::SetPropertyDefaults(const ThtPropIndexSet& Indexes, const QVariant& Value)
{
    for (int I = 0; I < cStoredPropertyCount; ++I)
        if (Indexes.test(I))
            SetPropertyDefault(ThtPropIndices(I), Value);
}

namespace {

bool IsOneOf(const QString& V, std::initializer_list<const char*> Words)
{
    for (const char* W : Words)
        if (V == QLatin1String(W))
            return true;
    return false;
}

// A length in a unit the viewer converts. A bare number is a length of
// pixels only in quirks mode; in standards mode only 0 needs no unit.
bool IsLengthValue(const QString& V, bool Percent, bool Negative, bool BareNumber)
{
    // With bare numbers refused, "0" passes and "12" does not. "-3px" passes only where Negative
    // is set, "50%" only where Percent is, and "2rem" never, as its unit is not in the list.
    double N;
    QStringView Unit;
    if (!ReadLeadingNumber(V, N, Unit) || (!Negative && N < 0))
        return false;
    if (Unit.isEmpty())
        return BareNumber || N == 0;
    if (Unit == u"%")
        return Percent;
    for (const char* U : {"px", "em", "ex", "pt", "pc", "in", "cm", "mm"})
        if (Unit == QLatin1String(U))
            return true;
    return false;
}

// "#" takes 3, 4, 6 or 8 hexadecimal digits; the colour reader takes other
// counts as well ("#12" as #001122), which CSS does not. Digits without it
// (quirks mode) have no alpha: not 4 or 8 of them. Names and functions pass.
bool IsHexColorLength(const QString& V)
{
    if (!V.startsWith(u'#')) {
        const auto IsDigit = [](QChar C) {
            const char16_t U = C.unicode();
            return (U >= '0' && U <= '9') || (U >= 'a' && U <= 'f') || (U >= 'A' && U <= 'F');
        };
        // "fade" is four hexadecimal digits and is refused here, while "red" is no such number and
        // goes on to the colour reader, as does "bed" with its three digits.
        const bool Digits = !V.isEmpty() && std::all_of(V.begin(), V.end(), IsDigit);
        return !Digits || (V.size() != 4 && V.size() != 8);
    }
    const qsizetype N = V.size() - 1;
    return N == 3 || N == 4 || N == 6 || N == 8;
}

// Hexadecimal digits without "#" are a colour in quirks mode only.
bool IsColorValue(const QString& V, bool CurrentColor, bool UseQuirksMode)
{
    ThtColor C;
    return (IsHexColorLength(V) && ParseColorValue(V, !UseQuirksMode, C)) ||
           (CurrentColor && V == QLatin1String("currentcolor"));
}

} // namespace

// Tells whether a longhand's value can be read, without storing it. Keywords are compared as they
// stand, so V has to come in lower case: "Bold" is refused for font-weight where "bold" passes.
bool IsReadablePropertyValue(ThtPropIndices Index, const QString& V, bool UseQuirksMode)
{
    if (V == QLatin1String("inherit"))
        return true;
    const auto IsLength = [UseQuirksMode](const QString& L, bool Percent, bool Negative) {
        return IsLengthValue(L, Percent, Negative, UseQuirksMode);
    };
    switch (Index) {
    case FontSize:
        return IsLength(V, true, false) ||
               IsOneOf(V, {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "larger",
                           "smaller"});
    case FontStyle:
        return IsOneOf(V, {"normal", "italic", "oblique"});
    case FontWeight: {
        // A number reads as bold from 600 on.
        bool Number = false;
        const int W = V.toInt(&Number);
        // The whole text must be a number within 1 to 1000: "650" passes, "0", "1001" and "650.5"
        // do not.
        return IsOneOf(V, {"normal", "bold", "bolder", "lighter"}) || (Number && W >= 1 && W <= 1000);
    }
    case LetterSpacing:
        return V == QLatin1String("normal") || IsLength(V, false, true);
    case Color:
    case BackgroundColor:
        return IsColorValue(V, false, UseQuirksMode);
    case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor:
        // Of the colours only those of borders take "currentcolor", which AddPropertyByIndex
        // stores for them as a text.
        return IsColorValue(V, true, UseQuirksMode);
    case MarginTop: case MarginRight: case MarginBottom: case MarginLeft:
        return V == QLatin1String("auto") || IsLength(V, true, true);
    case PaddingTop: case PaddingRight: case PaddingBottom: case PaddingLeft:
        return IsLength(V, true, false);
    case BorderTopWidth: case BorderRightWidth: case BorderBottomWidth: case BorderLeftWidth:
        return IsOneOf(V, {"thin", "medium", "thick"}) || IsLength(V, false, false);
    case BorderTopStyle: case BorderRightStyle: case BorderBottomStyle: case BorderLeftStyle: {
        ThtBorderStyle B;
        return KeywordToBorderStyle(V, B) || V == QLatin1String("hidden");
    }
    case piMinHeight: case piMinWidth:
        return V == QLatin1String("auto") || IsLength(V, true, false);
    case piMaxHeight: case piMaxWidth:
        return V == QLatin1String("none") || IsLength(V, true, false);
    case piWidth: case piHeight:
        return V == QLatin1String("auto") || IsLength(V, true, false);
    case piTop: case piRight: case piBottom: case piLeft:
        return V == QLatin1String("auto") || IsLength(V, true, true);
    case BorderSpacingHorz: case BorderSpacingVert:
        return IsLength(V, false, false);
    case Visibility:
        return IsOneOf(V, {"visible", "hidden", "collapse"});
    case LineHeight:
        // A bare number is a factor of the font size in either mode.
        return V == QLatin1String("normal") || IsLengthValue(V, true, false, true);
    case VerticalAlign:
        return IsOneOf(V, {"baseline", "sub", "super", "top", "text-top", "middle", "bottom", "text-bottom"}) ||
               IsLength(V, true, true);
    case BackgroundPosition:
        // Per layer one to four words, each a side, "center" or an offset.
        for (const QString& Layer : V.split(u',')) {
            // Empty words are skipped but empty layers are kept by the outer split, so "left
            // 10px" is two words, while "left,,top" fails on its middle layer. An empty value
            // fails the same way.
            const QStringList Words = Layer.split(u' ', Qt::SkipEmptyParts);
            if (Words.isEmpty() || Words.size() > 4 ||
                !std::all_of(Words.begin(), Words.end(), [&](const QString& W) {
                    return IsOneOf(W, {"left", "right", "top", "bottom", "center"}) || IsLength(W, true, true);
                }))
                return false;
        }
        return true;
    case Position:
        return IsOneOf(V, {"static", "relative", "absolute", "fixed"});
    case Float:
        return IsOneOf(V, {"left", "right", "none"});
    case Clear: {
        ThtClearStyle C;
        return KeywordToClearStyle(V, C);
    }
    case TextIndent:
        return IsLength(V, true, true);
    case piDisplay: {
        ThtDisplayStyle D;
        return ReadDisplayValue(V, D);
    }
    case piWhiteSpace: {
        ThtWhiteSpaceStyle W;
        return KeywordToWhiteSpaceStyle(V, W);
    }
    case piTableLayout:
        return IsOneOf(V, {"auto", "fixed"});
    case piCaptionSide:
        return IsOneOf(V, {"top", "bottom"});
    default:
        // Texts the viewer keeps as written (families, images, positions, ...).
        return true;
    }
}

// Stores one longhand in the form its property is kept in. Among ordinary declarations the last
// one wins, and an important one replaces an earlier important one.
void TProperties::AddPropertyByIndex(ThtPropIndices Index, const QString& PropValue, bool IsImportant)
{
    // An ordinary declaration after an important one of the same set
    // leaves it ("width:100px !important; width:150px" is 100 wide).
    if (Important[Index] && !IsImportant)
        return;
    ThtColor C;
    // "inherit" stays a text for the cascade, which then keeps the parent's
    // value; read as a colour it would turn the text black.
    const bool IsColorSlot = Index == Color || Index == BackgroundColor ||
                             (Index >= BorderTopColor && Index <= BorderLeftColor);
    if (IsColorSlot && PropValue.trimmed().compare(QLatin1String("inherit"), Qt::CaseInsensitive) == 0) {
        Props[Index] = QStringLiteral("inherit");
        Important[Index] = IsImportant;
        return;
    }
    switch (Index) {
    case Color:
        // An unreadable text colour becomes black and an unreadable background none, whereas the
        // border colours below keep the value they had.
        Props[Index] = ParseColorValue(PropValue, false, C) ? C : 0;
        break;
    case BackgroundColor:
        Props[Index] = ParseColorValue(PropValue, false, C) ? C : clNone;
        break;
    case BorderTopColor: case BorderRightColor: case BorderBottomColor: case BorderLeftColor:
        if (ParseColorValue(PropValue, false, C))
            Props[Index] = C;
        else if (PropValue.toLower() == QLatin1String("currentcolor"))
            Props[Index] = QStringLiteral("currentColor");
        break;
    case Visibility:
        if (PropValue == QLatin1String("visible"))
            Props[Index] = 2;
        else if (PropValue == QLatin1String("hidden"))
            Props[Index] = 1;
        break;
    case TextTransform:
        // Whatever is neither of the two words is stored as no transformation.
        if (PropValue == QLatin1String("uppercase"))
            Props[Index] = int(ThtTextTransformStyle::txUpper);
        else if (PropValue == QLatin1String("lowercase"))
            Props[Index] = int(ThtTextTransformStyle::txLower);
        else
            Props[Index] = int(ThtTextTransformStyle::txNone);
        break;
    case WordWrap:
        Props[Index] = PropValue == QLatin1String("break-word") ? PropValue : QStringLiteral("normal");
        break;
    case FontVariant:
        if (PropValue == QLatin1String("small-caps") || PropValue == QLatin1String("normal"))
            Props[Index] = PropValue;
        break;
    case piWhiteSpace: {
        ThtWhiteSpaceStyle W;
        // The keyword is only checked here: the text is stored and W is dropped. An unknown word
        // leaves the earlier value in place.
        if (KeywordToWhiteSpaceStyle(PropValue, W))
            Props[Index] = PropValue;
        break;
    }
    default:
        // Stored as the declaration wrote it, with no check; sizes and widths are still texts with
        // their units here.
        Props[Index] = PropValue;
        break;
    }
    Important[Index] = IsImportant;
}

void TProperties::AddPropertyByName(const QString& PropName, const QString& PropValue, bool IsImportant)
{
    ThtPropertyIndex I;
    // Unknown names and names without a slot of their own, such as a shorthand that was not split
    // up before, are passed over without a sign to the caller.
    if (TryPropertyIndex(PropName, I) && IsStoredProperty(I))
        AddPropertyByIndex(I, PropValue, IsImportant);
}

void TProperties::SetCodePage(int32_t Value)
{
    // The Unicode code pages belong to no single charset and take the default one without a
    // lookup.
    const uint8_t CS = (Value == 1200 || Value == 1201 || Value == 65001) ? cDefaultCharSet : CharSetOfCodePage(Value);
    AssignCharSetAndCodePage(CS, Value);
}

void TProperties::AssignCharSetAndCodePage(uint8_t CS, int32_t CP)
{
    // FCharSet holds the charset after RealCharSetOf. Where that differs from the one asked for, a
    // repeated call does not stop here but ends with the same result.
    if (CS == FCharSet && CP == FCodePage)
        return;
    if (CS != cDefaultCharSet)
        CS = RealCharSetOf(CS);
    FCharSet = CS;
    // The link fonts carry a charset of their own and have to follow, or a link would be drawn in
    // another charset than the text around it.
    if (FIArray)
        for (ThtFontInfo& F : FIArray->Ar)
            F.iCharSet = CS;
    FCodePage = CP;
}
