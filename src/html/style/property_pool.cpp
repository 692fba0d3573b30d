#include "html/style/property_pool.h"

#include "html/style/html_fonts.h"
#include "html/style/style_margins.h"

#include <QHashFunctions>


// The stored value of a QVariant of type T, read in place: no conversion
// and no copy of a string.
template <typename T>
const T& Stored(const QVariant& V)
{
    return *static_cast<const T*>(V.constData());
}

size_t HashOfPropertyValue(const QVariant& V)
{
    const int Type = V.typeId();
    const size_t H = size_t(Type);
    switch (Type) {
    case QMetaType::Int:
        return HashMix(H, size_t(uint32_t(Stored<int>(V))));
    case QMetaType::Double:
        return HashMix(H, qHash(Stored<double>(V)));
    case QMetaType::Bool:
        return HashMix(H, size_t(Stored<bool>(V)));
    case QMetaType::QString:
        return HashMix(H, qHash(Stored<QString>(V)));
    default:
        return H;
    }
}

// Alike only when of the same type: an integer and a double that compare
// equal are still read differently.
bool SamePropertyValue(const QVariant& A, const QVariant& B)
{
    const int Type = A.typeId();
    if (Type != B.typeId())
        return false;
    switch (Type) {
    case QMetaType::UnknownType:
        return A == B;
    case QMetaType::Int:
        return Stored<int>(A) == Stored<int>(B);
    case QMetaType::QString:
        return SameText(Stored<QString>(A), Stored<QString>(B));
    default:
        return A == B;
    }
}

size_t HashOfValues(const TPropValues& V) { return V.ValuesHash(); }

namespace {

size_t HashOf(const TProperties& P, size_t ValuesHash)
{
    size_t H = qHash(P.PropTag);
    H = HashMix(H, qHash(P.PropClass));
    H = HashMix(H, qHash(P.PropID));
    H = HashMix(H, size_t(P.PropSym));
    H = HashMix(H, size_t(reinterpret_cast<uintptr_t>(P.PropStyle)));
    return HashMix(H, ValuesHash);
}


// Everything Clone copies except the number. Shared holds its font already;
// a Source without one would work out the same font from the same values.
// With ValuesAlike the caller knows the values are the same.
bool Alike(const TProperties& Source, const TProperties& Shared, bool ValuesAlike = false)
{
    if (Source.FDefFontSizeInPt != Shared.FDefFontSizeInPt || Source.FPixelsPerInch != Shared.FPixelsPerInch
        || Source.PropStack != Shared.PropStack || Source.InLink != Shared.InLink
        || Source.FUseQuirksMode != Shared.FUseQuirksMode || Source.PropSym != Shared.PropSym
        || Source.PropStyle != Shared.PropStyle || Source.PropStyleOwner != Shared.PropStyleOwner
        || Source.FontBG != Shared.FontBG || Source.FCharSet != Shared.FCharSet
        || Source.FCodePage != Shared.FCodePage || Source.Originals != Shared.Originals
        || Source.Important != Shared.Important)
        return false;
    if (!SameText(Source.DefFontname, Shared.DefFontname) || !SameText(Source.PropTag, Shared.PropTag)
        || !SameText(Source.PropClass, Shared.PropClass) || !SameText(Source.PropID, Shared.PropID)
        || !SameText(Source.PropPseudo, Shared.PropPseudo) || !SameText(Source.PropTitle, Shared.PropTitle))
        return false;
    if (!ValuesAlike && !Source.Props.SameValues(Shared.Props))
        return false;
    if (bool(Source.FIArray) != bool(Shared.FIArray))
        return false;
    if (Source.FIArray)
        for (size_t I = 0; I < Source.FIArray->Ar.size(); ++I)
            if (!SameFontInfo(Source.FIArray->Ar[I], Shared.FIArray->Ar[I]))
                return false;
    return !Source.TheFont || !Shared.TheFont || SameFont(*Source.TheFont, *Shared.TheFont);
}

size_t HashOfMargins(const ThtVMarginArray& Source)
{
    size_t H = 0;
    for (const QVariant& V : Source)
        H = HashMix(H, HashOfPropertyValue(V));
    return H;
}

bool SameMargins(const ThtVMarginArray& A, const ThtVMarginArray& B)
{
    for (size_t I = 0; I < A.size(); ++I)
        if (!SamePropertyValue(A[I], B[I]))
            return false;
    return true;
}

}  // namespace

namespace {
// One empty array for all boxes without a style; the static reference keeps
// it shared, so that a write copies it.
const std::shared_ptr<TSharedVMargins::TData>& EmptyVMargins()
{
    static const std::shared_ptr<TSharedVMargins::TData> cEmpty = std::make_shared<TSharedVMargins::TData>();
    return cEmpty;
}
}  // namespace

TSharedVMargins::TSharedVMargins() : FData(EmptyVMargins()) {}

ThtVMarginArray& TSharedVMargins::Edit()
{
    if (FData.use_count() != 1) {
        auto D = std::make_shared<TData>();
        D->Values = FData->Values;
        FData = std::move(D);
    }
    FData->Last.Valid = false;
    FData->Percentages = -1;
    return FData->Values;
}

bool TSharedVMargins::DependsOnBase() const
{
    // The empty values are shared by every thread: nothing is kept in them.
    if (FData == EmptyVMargins())
        return false;
    if (FData->Percentages < 0) {
        bool Found = false;
        for (const QVariant& V : FData->Values)
            if (V.typeId() == QMetaType::QString && V.toString().contains(u'%')) {
                Found = true;
                break;
            }
        FData->Percentages = Found ? 1 : 0;
    }
    return FData->Percentages != 0;
}

void TSharedVMargins::Convert(int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize,
                              int32_t BorderWidth, int32_t& AutoCount, ThtMarginArray& M,
                              int32_t PixelsPerInch) const
{
    if (FData == EmptyVMargins()) {
        // Shared by every document on every thread: nothing is kept in it.
        ::ConvertMargins(FData->Values, BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth, AutoCount, M,
                         PixelsPerInch);
        return;
    }
    TData::TConversion& L = FData->Last;
    if (!L.Valid || L.BaseWidth != BaseWidth || L.BaseHeight != BaseHeight || L.EmSize != EmSize
        || L.ExSize != ExSize || L.BorderWidth != BorderWidth || L.PixelsPerInch != PixelsPerInch) {
        ::ConvertMargins(FData->Values, BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth, L.AutoCount, L.M,
                         PixelsPerInch, &L.Written);
        L.Valid = true;
        L.BaseWidth = BaseWidth;
        L.BaseHeight = BaseHeight;
        L.EmSize = EmSize;
        L.ExSize = ExSize;
        L.BorderWidth = BorderWidth;
        L.PixelsPerInch = PixelsPerInch;
    }
    // The entries a conversion leaves alone keep what M held.
    for (size_t I = 0; I < M.size(); ++I)
        if (L.Written[I])
            M[I] = L.M[I];
    AutoCount = L.AutoCount;
}

TSharedMargins::TSharedMargins()
{
    static const std::shared_ptr<ThtMarginArray> cZero = std::make_shared<ThtMarginArray>();
    FArray = cZero;
}

ThtMarginArray& TSharedMargins::Edit()
{
    if (FArray.use_count() != 1)
        FArray = std::make_shared<ThtMarginArray>(*FArray);
    return *FArray;
}

std::shared_ptr<TProperties> TPropertiesPool::Share(const TProperties& Source)
{
    // The nodes of one element (a code block's lines, a paragraph's pieces)
    // come from the same values: those that still share them need no hash.
    for (const TRecent& R : FRecent)
        if (R.Result && Source.Props.SharesWith(R.Values) && Alike(Source, *R.Result, true))
            return R.Result;
    std::shared_ptr<TProperties> P = ShareByHash(Source);
    TRecent& R = FRecent[FNextRecent];
    FNextRecent = (FNextRecent + 1) % FRecent.size();
    R.Values = Source.Props;
    R.Result = P;
    return P;
}

std::shared_ptr<TProperties> TPropertiesPool::ShareByHash(const TProperties& Source)
{
    const size_t VH = HashOfValues(Source.Props);
    const size_t H = HashOf(Source, VH);
    const auto Range = FSets.equal_range(H);
    for (auto It = Range.first; It != Range.second; ++It)
        if (Alike(Source, *It->second))
            return It->second;
    std::shared_ptr<TProperties> P = Source.Clone();
    P->GetFont();
    FSets.emplace(H, P);
    // A set that differs from others only by its names (an id, a title, a
    // class) shares their values instead of a copy of its own.
    const auto Values = FValues.equal_range(VH);
    for (auto It = Values.first; It != Values.second; ++It)
        if (P->Props.SameValues(It->second)) {
            P->Props = It->second;
            return P;
        }
    FValues.emplace(VH, P->Props);
    return P;
}

TSharedVMargins TPropertiesPool::Share(const ThtVMarginArray& Source)
{
    // The boxes of one style ask with the same values one after another:
    // the last arrays handed out are found without a lookup. Most arrays
    // asked for are new and alike the recent ones in their first dozen
    // values: the hash, needed for the lookup anyway, tells them apart.
    const size_t H = HashOfMargins(Source);
    for (const auto& R : FRecentMargins)
        if (R && R->Hash == H && SameMargins(Source, R->Values))
            return TSharedVMargins(R);
    std::shared_ptr<TSharedVMargins::TData>& Slot = FRecentMargins[FNextRecentMargins];
    FNextRecentMargins = (FNextRecentMargins + 1) % FRecentMargins.size();
    Slot = ShareByHash(Source, H);
    return TSharedVMargins(Slot);
}

std::shared_ptr<TSharedVMargins::TData> TPropertiesPool::ShareByHash(const ThtVMarginArray& Source, size_t Hash)
{
    const auto Range = FMargins.equal_range(Hash);
    for (auto It = Range.first; It != Range.second; ++It)
        if (SameMargins(Source, It->second->Values))
            return It->second;
    auto A = std::make_shared<TSharedVMargins::TData>();
    A->Values = Source;
    A->Hash = Hash;
    FMargins.emplace(Hash, A);
    return A;
}

TSharedMargins TPropertiesPool::Share(const ThtMarginArray& Source)
{
    size_t H = 0;
    for (const int32_t V : Source)
        H = HashMix(H, size_t(uint32_t(V)));
    const auto Range = FConverted.equal_range(H);
    for (auto It = Range.first; It != Range.second; ++It)
        if (*It->second == Source)
            return TSharedMargins(It->second);
    auto A = std::make_shared<ThtMarginArray>(Source);
    FConverted.emplace(H, A);
    return TSharedMargins(A);
}

TSharedVMargins TPropertiesPool::BoxValuesOf(TProperties& Shared, bool SilverBorders)
{
    TSetBoxes& B = FBoxes[&Shared];
    const int K = SilverBorders ? 1 : 0;
    if (!B.ValuesKnown[K]) {
        ThtVMarginArray Specified;
        if (SilverBorders)
            Shared.GetVMarginArrayDefBorder(Specified, QVariant(int32_t(0xC0C0C0)));
        else
            Shared.GetVMarginArray(Specified);
        B.Values[K] = Share(Specified);
        B.ValuesKnown[K] = true;
    }
    return B.Values[K];
}
