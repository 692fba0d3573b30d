/*
 * Gives the objects inside a text section their size, spacing and position, and finds them again
 * by buffer position or by point. The constructor reads the attributes, ProcessProperties then
 * lays style values over them, and FitClientSize turns the two into a client width and height for
 * the room at hand. DrawInline records where the object was put, which hit tests use when no draw
 * rectangle has been set. The list works on StartCurs: its searches rely on ascending order, which
 * callers of Add must keep. A list either owns its objects and deletes them or merely refers to
 * them, as fixed at construction.
 */
#include "html/layout/floating_objects.h"

#include "html/foundation/html_symbols.h"
#include "html/layout/html_document.h"
#include "html/layout/image_maps.h"
#include "html/layout/image_objects.h"
#include "html/style/style_margins.h"
#include "platform/vesk_error.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A * B / C rounded half away from zero; 0 for a zero divisor, so that a
// picture without size never gives the other side a negative length.
int32_t MulDiv(int32_t A, int32_t B, int32_t C)
{
    if (C == 0)
        return 0;
    // The product is formed in 64 bits, where two 32-bit factors fit. Half the divisor is added to
    // the magnitude and the sign put back afterwards, so 5 * 1 / 2 gives (5 + 1) / 2 = 3 and -5 *
    // 1 / 2 gives -3.
    const int64_t P = int64_t(A) * B;
    const int64_t Q = (std::llabs(P) + std::llabs(C) / 2) / std::llabs(C);
    const int64_t R = (P < 0) != (C < 0) ? -Q : Q;
    return int32_t(std::clamp<int64_t>(R, INT32_MIN, INT32_MAX));
}

// Looks at the value as the style gave it, because the converted margin array holds plain numbers
// and no longer shows which of them were percentages.
bool HasPercent(const ThtVMarginArray& VM, int I)
{
    const QVariant& V = MarginAt(VM, I);
    return V.typeId() == QMetaType::QString && V.toString().contains(u'%');
}

int32_t DocumentPpi(const ThtDocument* Doc) { return Doc ? Doc->PixelsPerInch() : 96; }

}  // namespace

// TFloatingObj -----------------------------------------------------------------

TFloatingObj::TFloatingObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
    : TBlockBase(Parent, Position, L, Prop), VertAlign(ThtAlignmentStyle::aBottom)
{
    // This is the key by which TFloatingObjList finds the object and which Decrement shifts when
    // text before it goes away.
    StartCurs = Position;
}

TFloatingObj::TFloatingObj(TCellBasic* Parent, const TFloatingObj& Source)
    : TBlockBase(Parent, Source),
      VertAlign(Source.VertAlign),
      HSpaceL(Source.HSpaceL),
      HSpaceR(Source.HSpaceR),
      VSpaceT(Source.VSpaceT),
      VSpaceB(Source.VSpaceB),
      PercentWidth(Source.PercentWidth),
      PercentHeight(Source.PercentHeight),
      DrawYY(Source.DrawYY),
      DrawXX(Source.DrawXX)
{
}

std::unique_ptr<TFloatingObj> TFloatingObj::Clone(TCellBasic* Parent) const
{
    std::unique_ptr<TSectionBase> Copy = CreateCopy(Parent);
    auto* Obj = dynamic_cast<TFloatingObj*>(Copy.get());
    if (!Obj)
        throw EVeskError(QStringLiteral("TFloatingObj.Clone: the class makes no copy of itself"));
    // Ownership is let go only once the cast has succeeded; when the throw above happens, Copy
    // still holds the object and frees it.
    Copy.release();
    return std::unique_ptr<TFloatingObj>(Obj);
}

int32_t TFloatingObj::DrawLogic1(QPainter*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 TIndentManager&, int32_t&, int32_t&)
{
    // An absolutely or fixed positioned object is out of the flow, so it adds no height to what
    // surrounds it.
    if (FPositioning == ThtBoxPositionStyle::posAbsolute || FPositioning == ThtBoxPositionStyle::posFixed)
        return 0;
    return SectionHeight;
}

int32_t TFloatingObj::Draw1(QPainter*, const QRect&, TIndentManager&, int32_t, int32_t, int32_t)
{
    return ContentBot;
}

// TFloatingObjList -------------------------------------------------------------

TFloatingObjList::TFloatingObjList(TCellBasic* Parent, const TFloatingObjList& T) : FOwnsObjects(true)
{
    // The new list owns its clones even when T only refers to its objects. Cloning in T's order
    // keeps the sequence the searches depend on.
    FItems.reserve(T.FItems.size());
    for (const TFloatingObj* Obj : T.FItems)
        FItems.push_back(Obj->Clone(Parent).release());
}

TFloatingObjList::~TFloatingObjList() { Clear(); }

void TFloatingObjList::Add(std::unique_ptr<TFloatingObj> Obj)
{
    // Checked before the release, so a refused object is still freed by Obj.
    if (!FOwnsObjects)
        throw EVeskError(QStringLiteral("TFloatingObjList.Add: the list does not own its objects"));
    FItems.push_back(Obj.release());
}

void TFloatingObjList::Add(TFloatingObj* Obj)
{
    // An owning list would later delete this pointer although the caller still counts on it, so
    // only a referring list accepts one. The caller must keep the object alive as long as the list
    // uses it.
    if (FOwnsObjects)
        throw EVeskError(QStringLiteral("TFloatingObjList.Add: an owning list takes ownership"));
    FItems.push_back(Obj);
}

void TFloatingObjList::Clear()
{
    // The pointers are moved to a local before the deletes, so that the member is not being walked
    // while destructors run. A referring list just forgets its pointers.
    TLazyVector<TFloatingObj*> Items = std::move(FItems);
    if (FOwnsObjects)
        for (TFloatingObj* Obj : Items)
            delete Obj;
}

void TFloatingObjList::Decrement(int32_t N)
{
    // Runs from the back and stops at the first object at or before N, which the ascending order
    // allows. With positions 2, 5, 9 and N = 5, only 9 changes, to 8.
    for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
        if ((*It)->StartCurs <= N)
            break;
        --(*It)->StartCurs;
    }
}

int32_t TFloatingObjList::GetObjectAt(int32_t Posn, TFloatingObj*& Obj) const
{
    // With ascending positions the first match is also the nearest. For objects at 4 and 9, Posn 5
    // yields the one at 9 and distance 4; distance 0 means an object stands exactly at Posn.
    for (TFloatingObj* O : FItems)
        if (O->StartCurs >= Posn) {
            Obj = O;
            return O->StartCurs - Posn;
        }
    Obj = nullptr;
    return 99999999;
}

TFloatingObj* TFloatingObjList::FindObject(int32_t Posn) const
{
    for (TFloatingObj* O : FItems)
        if (O->StartCurs == Posn)
            return O;
    return nullptr;
}

bool TFloatingObjList::PtInImage(int32_t X, int32_t Y, int32_t& IX, int32_t& IY, int32_t& Posn, bool& AMap,
                                 bool& UMap, TMapItem*& MapItem, TImageObj*& ImageObj) const
{
    for (TFloatingObj* O : FItems) {
        auto* Img = dynamic_cast<TImageObj*>(O);
        if (!Img || !Img->PtInDrawRect(X, Y, IX, IY))
            continue;
        AMap = Img->IsMap;
        Posn = Img->StartCurs;
        ImageObj = Img;
        UMap = false;
        MapItem = nullptr;
        // A map name that matches no map of the document leaves UMap false, and the image still
        // counts as hit. If several maps share the name, the first one is taken.
        if (Img->UseMap && Img->Document()) {
            const ThtMap& Maps = Img->Document()->MapList;
            for (int I = 0; I < Maps.Count(); ++I)
                if (Maps[I]->MapName == Img->MapName) {
                    UMap = true;
                    MapItem = Maps[I];
                    break;
                }
        }
        return true;
    }
    return false;
}

// The first object in list order wins. On a miss Obj keeps what the caller had in it, unlike
// GetObjectAt, which sets it to null.
bool TFloatingObjList::PtInObject(int32_t X, int32_t Y, TFloatingObj*& Obj, int32_t& IX, int32_t& IY) const
{
    for (TFloatingObj* O : FItems)
        if (O->PtInDrawRect(X, Y, IX, IY)) {
            Obj = O;
            return true;
        }
    return false;
}

// TSizeableObj -----------------------------------------------------------------

TSizeableObj::TSizeableObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
    : TFloatingObj(Parent, Position, L, Prop)
{
    if (FProperties) {
        // The node's own clone of the set; reading its box values may work out its font.
        auto VM = std::make_shared<ThtVMarginArray>();
        const_cast<TProperties*>(FProperties.get())->GetVMarginArray(*VM);
        FVMargins = std::move(VM);
    }
    // Remembers that the attribute was present at all, so that an explicit 0 is not replaced by
    // the quirks mode gap below.
    bool HasHSpace = false;
    if (L)
        for (int I = 0; I < L->Count(); ++I) {
            const TAttribute& A = *(*L)[I];
            switch (A.Which) {
            case TAttrSymb::AlignSy: {
                const QString S = A.Name.trimmed().toUpper();
                if (S == QLatin1String("TOP"))
                    VertAlign = ThtAlignmentStyle::aTop;
                else if (S == QLatin1String("MIDDLE") || S == QLatin1String("ABSMIDDLE"))
                    VertAlign = ThtAlignmentStyle::aMiddle;
                else if (S == QLatin1String("LEFT")) {
                    // A floated object does not stand in a line, so its line alignment is cleared
                    // along with setting the side.
                    VertAlign = ThtAlignmentStyle::aNone;
                    FFloating = ThtAlignmentStyle::aLeft;
                } else if (S == QLatin1String("RIGHT")) {
                    VertAlign = ThtAlignmentStyle::aNone;
                    FFloating = ThtAlignmentStyle::aRight;
                }
                break;
            }
            case TAttrSymb::HeightSy:
            case TAttrSymb::WidthSy: {
                const bool IsWidth = A.Which == TAttrSymb::WidthSy;
                int32_t& Spec = IsWidth ? SpecWidth : SpecHeight;
                bool& Percent = IsWidth ? PercentWidth : PercentHeight;
                if (A.Name.contains(u'%')) {
                    // A percentage outside 0 to 100 is ignored: "120%" leaves the size and its
                    // flag as they were.
                    if (A.Value >= 0 && A.Value <= 100) {
                        Spec = A.Value;
                        Percent = true;
                    }
                } else if (A.Value >= 0) {
                    // A negative size means nothing; the picture's own size stays.
                    Spec = A.Value;
                    Percent = false;
                }
                break;
            }
            case TAttrSymb::HSpaceSy:
                HSpaceL = HSpaceR = int32_t(std::min<int64_t>(40, std::llabs(A.Value)));
                HasHSpace = true;
                break;
            case TAttrSymb::VSpaceSy:
                VSpaceT = VSpaceB = int32_t(std::min<int64_t>(40, std::llabs(A.Value)));
                break;
            default:
                break;
            }
        }
    // In quirks mode a floated object gets 3 pixels on the side facing the text. This has to
    // follow the loop, since ALIGN and HSPACE may come in either order.
    if (!HasHSpace && FDocument && FDocument->UseQuirksMode()) {
        if (FFloating == ThtAlignmentStyle::aLeft)
            HSpaceR = 3;
        else if (FFloating == ThtAlignmentStyle::aRight)
            HSpaceL = 3;
    }
}

TSizeableObj::TSizeableObj(TCellBasic* Parent) : TFloatingObj(Parent, 0, nullptr, nullptr)
{
    NoBorder = true;
}

// FVMargins is shared with the source rather than duplicated. That works because the set is const
// and ProcessProperties installs a new one instead of editing the old.
TSizeableObj::TSizeableObj(TCellBasic* Parent, const TSizeableObj& Source)
    : TFloatingObj(Parent, Source),
      ClientSizeKnown(Source.ClientSizeKnown),
      SpecWidth(Source.SpecWidth),
      SpecHeight(Source.SpecHeight),
      Title(Source.Title),
      NoBorder(Source.NoBorder),
      BorderWidth(Source.BorderWidth),
      MargArray(Source.MargArray),
      FAlt(Source.FAlt),
      FClientHeight(Source.FClientHeight),
      FClientWidth(Source.FClientWidth),
      FVMargins(Source.FVMargins)
{
}

std::unique_ptr<TSectionBase> TSizeableObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TSizeableObj>(Parent, *this);
}

void TSizeableObj::ProcessProperties(const TProperties* Prop)
{
    if (!Prop)
        return;
    ThtAlignmentStyle Align;
    const bool HasVertAlign = Prop->GetVertAlign(Align);
    if (HasVertAlign)
        VertAlign = Align;
    ThtAlignmentStyle Fl;
    if (Prop->GetFloat(Fl) && Fl != ThtAlignmentStyle::aNone) {
        FFloating = Fl;
        // A float without a vertical alignment of its own drops the one left from the attributes
        // or the default.
        if (!HasVertAlign)
            VertAlign = ThtAlignmentStyle::aNone;
    }
    if (Title.isEmpty())
        Title = Prop->PropTitle;

    auto VM = std::make_shared<ThtVMarginArray>();
    const_cast<TProperties*>(Prop)->GetVMarginArray(*VM);
    FVMargins = VM;
    // The real room is not known yet, so percentages are converted against a stand-by base of 200,
    // which Size below reverses. FitClientSize converts again with the actual room.
    ConvertObjectMargins(*VM, 200, 200, FEmSize, FExSize, BorderWidth, MargArray, DocumentPpi(FDocument));
    // A margin the style does not set leaves the space from HSPACE or VSPACE in force.
    auto Space = [this](int I, int32_t& Target) {
        if (MarginAt(MargArray, I) != UnsetValue)
            Target = MarginAt(MargArray, I);
    };
    Space(MarginLeft, HSpaceL);
    Space(MarginRight, HSpaceR);
    Space(MarginTop, VSpaceT);
    Space(MarginBottom, VSpaceB);

    auto Size = [&](int I, int32_t& Spec, bool& Percent) {
        const int32_t V = MarginAt(MargArray, I);
        if (V == UnsetValue)
            return;
        Percent = false;
        if (V == AutoValue)
            return;
        if (HasPercent(*VM, I)) {
            Percent = true;
            // Undoes the base of 200: a width of 50% arrives here as 100, and 100 * 100 / 200
            // stores 50 again.
            Spec = MulDiv(V, 100, 200);
        } else
            Spec = V;
    };
    Size(piWidth, SpecWidth, PercentWidth);
    Size(piHeight, SpecHeight, PercentHeight);

    // A border style on a single side is enough to switch off the object's own border. The loop
    // needs the four style indices to be consecutive.
    for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I) {
        ThtBorderStyle B;
        if (Prop->GetBorderStyle(ThtPropIndices(I), B)) {
            NoBorder = true;
            BorderWidth = 0;
            break;
        }
    }
}

void TSizeableObj::SetAlt(int32_t /*CodePage*/, const QString& Value)
{
    qsizetype N = Value.size();
    while (N > 0 && (Value[N - 1] == u'\r' || Value[N - 1] == u'\n'))
        --N;
    FAlt = Value.left(N);
}

void TSizeableObj::FitClientSize(int32_t AvailableWidth, int32_t AvailableHeight, int32_t NW, int32_t NH,
                                 bool SizeIsFinal)
{
    // Converted anew on every call, because percentage limits follow the available room.
    if (FVMargins)
        ConvertObjectMargins(*FVMargins, AvailableWidth, AvailableHeight, FEmSize, FExSize, BorderWidth, MargArray,
                             DocumentPpi(FDocument));
    else
        for (int I : {piMinWidth, piMaxWidth, piMinHeight, piMaxHeight})
            MarginAt(MargArray, I) = UnsetValue;
    const int32_t MinW = MarginAt(MargArray, piMinWidth), MaxW = MarginAt(MargArray, piMaxWidth);
    const int32_t MinH = MarginAt(MargArray, piMinHeight), MaxH = MarginAt(MargArray, piMaxHeight);
    // Limits of zero or less do not count. The minimum is applied last and so beats a smaller
    // maximum: 100 with maximum 50 and minimum 80 becomes 80.
    auto ClampW = [&](int32_t V) {
        if (MaxW > 0)
            V = std::min(V, MaxW);
        if (MinW > 0)
            V = std::max(V, MinW);
        return V;
    };
    auto ClampH = [&](int32_t V) {
        if (MaxH > 0)
            V = std::min(V, MaxH);
        if (MinH > 0)
            V = std::max(V, MinH);
        return V;
    };

    int32_t W = 0, H = 0;
    if (PercentWidth) {
        // The width is limited before the height is derived, so the proportions follow the width
        // really used. Half of 400 is 200, and a natural 100 x 50 then gives height 100. The
        // percentage branches do not set ClientSizeKnown, as their result depends on the room.
        W = ClampW(MulDiv(AvailableWidth, SpecWidth, 100));
        if (SpecHeight < 0)
            H = MulDiv(W, NH, NW);
        else if (PercentHeight)
            H = MulDiv(AvailableHeight, SpecHeight, 100);
        else
            H = SpecHeight;
        H = ClampH(H);
    } else if (PercentHeight) {
        H = ClampH(MulDiv(AvailableHeight, SpecHeight, 100));
        W = ClampW(SpecWidth < 0 ? MulDiv(H, NW, NH) : SpecWidth);
    } else if (SpecWidth >= 0 && SpecHeight >= 0) {
        W = ClampW(SpecWidth);
        H = ClampH(SpecHeight);
        // Two pixel sizes settle the matter without the picture, whatever SizeIsFinal says.
        ClientSizeKnown = true;
    } else {
        if (SpecHeight >= 0) {
            H = ClampH(SpecHeight);
            W = ClampW(MulDiv(H, NW, NH));
        } else if (SpecWidth >= 0) {
            W = ClampW(SpecWidth);
            H = ClampH(MulDiv(W, NH, NW));
        } else
            FitSizeToMinMax(NW, NH, MinW, MaxW, MinH, MaxH, W, H);
        // Here at least one side comes from the natural size, so the result is final only if that
        // size is. With height 50 given, a natural 200 x 100 makes the width 100.
        ClientSizeKnown = SizeIsFinal;
    }
    // Pages may ask for any number; positions must still add up in 32 bits.
    SetClientWidth(std::clamp(W, 0, cMaxObjectSize));
    SetClientHeight(std::clamp(H, 0, cMaxObjectSize));
    // Percentage limits tie even a 300 x 200 pixel object to the available room, so the size must
    // not be taken as settled.
    if (ClientSizeKnown && FVMargins
        && (HasPercent(*FVMargins, piMinWidth) || HasPercent(*FVMargins, piMaxWidth)
            || HasPercent(*FVMargins, piMinHeight) || HasPercent(*FVMargins, piMaxHeight)))
        ClientSizeKnown = false;
}

void TSizeableObj::DrawInline(QPainter*, int32_t X, int32_t Y, int32_t, TFontObj*)
{
    // A copy keeps the position it took over from its source instead of recording its own.
    if (!IsCopy()) {
        DrawXX = X;
        DrawYY = Y;
    }
}

bool TSizeableObj::PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) const
{
    // Once a draw rectangle is set, the base class test decides. Otherwise the area starts at the
    // recorded position and leaves out the border on both sides: client width 104 with border 2
    // gives 100 columns, offsets 0 to 99.
    if (DrawRect.left() != cNotPlaced)
        return TSectionBase::PtInDrawRect(X, Y, IX, IY);
    const int32_t W = ClientWidth() - 2 * BorderWidth, H = ClientHeight() - 2 * BorderWidth;
    if (X >= DrawXX && X < DrawXX + W && Y >= DrawYY && Y < DrawYY + H) {
        IX = X - DrawXX;
        IY = Y - DrawYY;
        return true;
    }
    return false;
}
