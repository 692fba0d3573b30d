#include "html/foundation/attributes.h"

#include "html/foundation/text_memo.h"
#include "html/style/style_parser.h"
#include "html/style/style_selectors.h"
#include "platform/vesk_error.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

QString TrimControls(const QString& S)
{
    int B = 0, E = int(S.size());
    while (B < E && S[B].unicode() <= 32)
        ++B;
    while (E > B && S[E - 1].unicode() <= 32)
        --E;
    return (B == 0 && E == S.size()) ? S : S.mid(B, E - B);
}

QString LowerCaseAscii(const QString& S)
{
    // Mostly written in lower case already: the text is shared, not copied.
    const auto Upper = [](QChar C) { return C.unicode() >= 'A' && C.unicode() <= 'Z'; };
    const auto First = std::find_if(S.cbegin(), S.cend(), Upper);
    if (First == S.cend())
        return S;
    QString R = S;
    for (auto I = R.begin() + (First - S.cbegin()); I != R.end(); ++I)
        if (Upper(*I))
            *I = QChar(char16_t(I->unicode() + 32));
    return R;
}

namespace {

int32_t TruncToInt32(double V)
{
    // Numbers from a document may be anything; out-of-range values saturate.
    if (std::isnan(V))
        return 0;
    if (V >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (V <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(V);
}

}  // namespace

TAttribute::TAttribute(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr,
                       int32_t ACodePage)
    : Which(ASym), WhichName(NameStr), Value(TruncToInt32(AValue)), DblValue(AValue), Name(ValueStr),
      CodePage(ACodePage)
{
}

std::unique_ptr<TAttribute> TAttribute::CreateCopy(const TAttribute& ASource)
{
    return std::make_unique<TAttribute>(ASource);
}

std::unique_ptr<TAttributeList> TAttributeList::CreateCopy(const TAttributeList* ASource)
{
    auto R = std::make_unique<TAttributeList>();
    if (ASource)
        R->CopyItemsFrom(*ASource);
    return R;
}

std::shared_ptr<const TAttributeList> TAttributeList::SharedCopy(const TAttributeList& ASource)
{
    auto R = std::make_shared<TAttributeList>();
    R->CopyItemsFrom(ASource);
    return R;
}

void TAttributeList::CopyItemsFrom(const TAttributeList& ASource)
{
    FItems.reserve(FItems.size() + ASource.FItems.size());
    for (const auto& A : ASource.FItems)
        FItems.push_back(TAttribute::CreateCopy(*A));
}

std::unique_ptr<TAttributeList> TAttributeList::Clone() const
{
    return CreateCopy(this);
}

void TAttributeList::Clear()
{
    FItems.clear();
    SaveID.clear();
}

TAttribute* TAttributeList::At(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EVeskError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

int TAttributeList::Add(std::unique_ptr<TAttribute> A)
{
    FItems.push_back(std::move(A));
    return Count() - 1;
}

int TAttributeList::Add(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr,
                        int32_t ACodePage)
{
    return Add(std::make_unique<TAttribute>(ASym, AValue, NameStr, ValueStr, ACodePage));
}

void TAttributeList::MoveItemsTo(std::vector<std::unique_ptr<TAttribute>>& Into)
{
    for (auto& A : FItems)
        Into.push_back(std::move(A));
    FItems.clear();
}

void TReusedAttributeList::Clear()
{
    MoveItemsTo(FSpare);
    TAttributeList::Clear();
}

int TReusedAttributeList::Add(TAttrSymb ASym, double AValue, const QString& NameStr, const QString& ValueStr,
                              int32_t ACodePage)
{
    if (FSpare.empty())
        return TAttributeList::Add(ASym, AValue, NameStr, ValueStr, ACodePage);
    std::unique_ptr<TAttribute> A = std::move(FSpare.back());
    FSpare.pop_back();
    *A = TAttribute(ASym, AValue, NameStr, ValueStr, ACodePage);
    return TAttributeList::Add(std::move(A));
}

void TAttributeList::Delete(int Index)
{
    At(Index);
    FItems.erase(FItems.begin() + Index);
}

bool TAttributeList::Find(const QString& Name, TAttribute*& T) const
{
    for (const auto& A : FItems)
        if (A->WhichName == Name) {
            T = A.get();
            return true;
        }
    return false;
}

bool TAttributeList::Find(TAttrSymb Sy, TAttribute*& T) const
{
    for (const auto& A : FItems)
        if (A->Which == Sy) {
            T = A.get();
            return true;
        }
    return false;
}

QStringList TAttributeList::CreateStringList() const
{
    QStringList R;
    R.reserve(Count());
    for (const auto& A : FItems)
        R.append(A->WhichName + u'=' + A->Name);
    return R;
}

namespace {

QString CanonicalClassList(const QString& Value, bool KeepCase);

} // namespace

QString TAttributeList::TheClass(bool KeepCase) const
{
    TAttribute* T = nullptr;
    if (!Find(TAttrSymb::ClassSy, T))
        return QString();
    // Every element asks, and a page repeats a few class lists (a code
    // block's highlighting) many times: the answers are kept.
    const QString& V = T->Name;
    if (V.isEmpty())
        return CanonicalClassList(V, KeepCase);
    thread_local TTextMemo<QString, 64> tKnown[2];
    TTextMemo<QString, 64>& Known = tKnown[KeepCase ? 1 : 0];
    if (const QString* Found = Known.Find(V))
        return *Found;
    return Known.Add(V, CanonicalClassList(V, KeepCase));
}

namespace {

QString CanonicalClassList(const QString& Value, bool KeepCase)
{
    // Punctuation in a name stands as keys hold it: "md:hidden" is one class.
    QString S = KeyNameText(KeepCase ? TrimControls(Value) : LowerCaseAscii(TrimControls(Value)));
    if (!S.contains(u' '))
        return S;
    // One pass: names end at a blank, and what follows a blank is trimmed
    // (S is trimmed at its end already).
    QString R;
    R.reserve(S.size() + 1);
    int P = 0;
    int Blank;
    while ((Blank = int(S.indexOf(u' ', P))) >= 0) {
        R += u'.';
        R += QStringView(S).mid(P, Blank - P);
        P = Blank + 1;
        while (P < S.size() && S[P].unicode() <= 32)
            ++P;
    }
    R += u'.';
    R += QStringView(S).mid(P);
    R = SortSimpleSelector(R);
    // The sorted list is ours alone: the leading dot goes in place.
    R.remove(0, 1);
    return R;
}

} // namespace

QString TAttributeList::TheID() const
{
    if (!SaveID.isEmpty())
        return SaveID;
    TAttribute* T = nullptr;
    if (!Find(TAttrSymb::IDSy, T))
        return QString();
    SaveID = LowerCaseAscii(T->Name);
    return SaveID;
}

QString TAttributeList::TheStyleID(bool KeepCase) const
{
    if (!KeepCase)
        return KeyNameText(TheID());
    TAttribute* T = nullptr;
    return Find(TAttrSymb::IDSy, T) ? KeyNameText(T->Name) : QString();
}

QString TAttributeList::TheTitle() const
{
    TAttribute* T = nullptr;
    return Find(TAttrSymb::TitleSy, T) ? T->Name : QString();
}

TIDObject::TIDObject(const QString& AHtmlID)
{
    QString Id = TrimControls(AHtmlID);
    if (!Id.isEmpty())
        FHtmlId = std::make_unique<const QString>(std::move(Id));
}

const QString& TIDObject::HtmlId() const
{
    static const QString None;
    return FHtmlId ? *FHtmlId : None;
}

const QString& TIDObject::GlobalId() const
{
    static const QString cNone;
    return cNone;
}

TIDObjectList::~TIDObjectList()
{
    // Not virtual dispatch in a destructor: derived lists clear in their own.
    TIDObjectList::Clear();
}

void TIDObjectList::FreeIfOwned(TIDObject* AObject)
{
    if (!AObject)
        return;
    try {
        if (AObject->IsOwnedByIDList())
            delete AObject;
    } catch (const std::exception& E) {
        // The entry goes all the same; a faulty element must not keep its id.
        qWarning("TIDObjectList: freeing an element failed: %s", E.what());
    }
}

namespace {

// Qt's case-insensitive compare, quicker for the ASCII ids pages mostly
// have: those are folded here; from the first other unit on Qt compares
// the rest (the ASCII before it folds alike on both sides).
int CompareIdsCaseInsensitive(QStringView A, QStringView B)
{
    const qsizetype N = std::min(A.size(), B.size());
    for (qsizetype I = 0; I < N; ++I) {
        char16_t a = A[I].unicode();
        char16_t b = B[I].unicode();
        if (a >= 0x80 || b >= 0x80)
            return A.mid(I).compare(B.mid(I), Qt::CaseInsensitive);
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        if (a != b)
            return int(a) - int(b);
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

} // namespace

bool TIDObjectList::Find(const QString& ID, int& Index) const
{
    int Lo = 0, Hi = Count() - 1;
    while (Lo <= Hi) {
        const int Mid = (Lo + Hi) / 2;
        const int C = CompareIdsCaseInsensitive(At(Mid).Key, ID);
        if (C < 0)
            Lo = Mid + 1;
        else if (C > 0)
            Hi = Mid - 1;
        else {
            Index = Mid;
            return true;
        }
    }
    Index = Lo;
    return false;
}

int TIDObjectList::IndexOf(const QString& S) const
{
    int I;
    return Find(S, I) ? I : -1;
}

int TIDObjectList::AddObject(const QString& S, TIDObject* AObject)
{
    int I;
    if (Find(S, I)) {
        // The same id in another case keeps its place in the order.
        TEntry& E = FItems[FOrder[size_t(I)]];
        TIDObject* Old = E.Object;
        E = TEntry{S, AObject};
        // Not the same object again: re-adding an element under its own id
        // must not free it.
        if (Old != AObject)
            FreeIfOwned(Old);
        return I;
    }
    uint32_t Slot;
    if (!FFree.empty()) {
        Slot = FFree.back();
        FFree.pop_back();
        FItems[Slot] = TEntry{S, AObject};
    } else {
        Slot = uint32_t(FItems.size());
        FItems.push_back(TEntry{S, AObject});
    }
    FOrder.insert(FOrder.begin() + I, Slot);
    return I;
}

int TIDObjectList::IndexOfObject(const TIDObject* AObject) const
{
    for (int I = 0; I < Count(); ++I)
        if (At(I).Object == AObject)
            return I;
    return -1;
}

void TIDObjectList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EVeskError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

TIDObject* TIDObjectList::GetObject(int Index) const
{
    CheckIndex(Index);
    return At(Index).Object;
}

const QString& TIDObjectList::Strings(int Index) const
{
    CheckIndex(Index);
    return At(Index).Key;
}

void TIDObjectList::Delete(int Index)
{
    CheckIndex(Index);
    const uint32_t Slot = FOrder[size_t(Index)];
    FOrder.erase(FOrder.begin() + Index);
    FItems[Slot] = TEntry{QString(), nullptr};
    FFree.push_back(Slot);
}

void TIDObjectList::Clear()
{
    // Take the entries first so that an element's destructor that looks at
    // the list sees it empty rather than half freed.
    std::vector<TEntry> Items;
    std::vector<uint32_t> Order;
    Items.swap(FItems);
    Order.swap(FOrder);
    FFree.clear();
    for (const uint32_t Slot : Order)
        FreeIfOwned(Items[Slot].Object);
}

TSpecWidth MakeSpecWidth(int32_t Value, TWidthType VType)
{
    return TSpecWidth{Value, VType};
}

TSpecWidth SpecWidthFromString(int32_t Value, const QString& S)
{
    if (S.contains(u'%')) {
        // Kept above the range where the tenths would overflow.
        const int32_t P = std::clamp(Value, std::numeric_limits<int32_t>::min() / 10, int32_t(100));
        return MakeSpecWidth(P * 10, TWidthType::wtPercent);
    }
    if (S.contains(u'*'))
        return MakeSpecWidth(Value, TWidthType::wtRelative);
    return MakeSpecWidth(Value, TWidthType::wtAbsolute);
}
