/*
 * Fetches, sizes and paints a picture in the text flow, and swaps it when a delayed, replacement
 * or hover picture arrives. The constructors fetch nothing: the first DrawLogicInline with images
 * on asks the document for the picture and fixes the sizes, so it has to run before DrawInline. A
 * picture not yet available shows the waiting placeholder and an entry in the document's
 * MissingImages, to be resolved by InsertImage or ReplaceImage. FImage is what gets painted and
 * may be borrowed; FOwnedImage holds a private clone or replacement. Running animations sit as raw
 * pointers in the document's AniList and must leave it before they are destroyed.
 */
#include "html/layout/image_objects.h"
#include "html/foundation/html_log.h"

#include "html/foundation/html_symbols.h"
#include "html/foundation/link_targets.h"
#include "html/image/gif_image.h"
#include "html/image/ht_image.h"
#include "html/image/image_cache.h"
#include "html/image/image_loader.h"
#include "html/layout/box_borders.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/style/html_fonts.h"
#include "html/style/style_margins.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace {

// Placeholders are recognised by address, so a clone of one would pass for a real picture.
bool IsPlaceholderImage(const ThtImage* Img) { return Img == WaitingImage() || Img == BrokenImage(); }

// Gives null for a null picture as well as for one that is no GIF, so SetHover needs just one
// test.
ThtGifImage* AsGif(ThtImage* Img) { return dynamic_cast<ThtGifImage*>(Img); }

void AddToAniList(ThtDocument* Doc, ThtImage* Img)
{
    // An image already listed is not entered again, so callers may start the same animation
    // repeatedly.
    if (std::find(Doc->AniList.begin(), Doc->AniList.end(), Img) == Doc->AniList.end())
        Doc->AniList.push_back(Img);
}

void RemoveFromAniList(ThtDocument* Doc, ThtImage* Img)
{
    auto& L = Doc->AniList;
    // Does nothing when the image is not listed, so callers need not know whether it was running.
    L.erase(std::remove(L.begin(), L.end(), Img), L.end());
}

// The alternative text's font: the placeholder box always uses it.
QFont AltFont()
{
    // DrawLogicInline measures the alternative text with this font and DrawInline paints with it.
    // Both must use the same one, or the text no longer fits the box computed for it.
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(8);
    F.setBold(false);
    return F;
}

}  // namespace

TImageObj::TImageObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
    : TSizeableObj(Parent, Position, L, Prop), Transparent(ThtImageTransparency::itrNone), FHover(ThtHover::hvOff)
{
    // The title is held back until the loop is done: "alt" also sets Title, and the title
    // attribute has to win whichever of the two comes first.
    TAttribute* TitleAttr = nullptr;
    bool HasBorderAttr = false;
    if (L)
        for (int I = 0; I < L->Count(); ++I) {
            TAttribute& A = *(*L)[I];
            switch (A.Which) {
            case TAttrSymb::ActiveSy:
                FHoverImage = true;
                break;
            case TAttrSymb::AltSy:
                SetAlt(A.CodePage, A.Name);
                Title = FAlt;
                break;
            case TAttrSymb::BorderSy:
                // Values outside the range go to the nearer end: 25 becomes 10, and -3 becomes 0,
                // which then counts as an explicit border="0" below.
                BorderWidth = std::clamp<int32_t>(A.Value, 0, 10);
                HasBorderAttr = true;
                break;
            case TAttrSymb::IsMapSy:
                IsMap = true;
                break;
            case TAttrSymb::NameSy:
                // The name is remembered only when it was entered in the id list; the destructor
                // takes a non-empty FRegisteredName as its sign to search that list.
                if (FDocument && FDocument->IDNameList() && !A.Name.isEmpty()) {
                    FDocument->IDNameList()->AddObject(A.Name, this);
                    FRegisteredName = A.Name;
                }
                break;
            case TAttrSymb::SrcSy:
                FSource = A.Name.trimmed();
                break;
            case TAttrSymb::TranspSy:
                Transparent = ThtImageTransparency::itrLLCorner;
                break;
            case TAttrSymb::UseMapSy:
                UseMap = true;
                // Map names are kept in upper case without the leading '#': "#nav" becomes "NAV".
                // A lone "#" stays as it is.
                MapName = A.Name.trimmed().toUpper();
                if (MapName.size() > 1 && MapName.startsWith(u'#'))
                    MapName.remove(0, 1);
                break;
            case TAttrSymb::TitleSy:
                TitleAttr = &A;
                break;
            default:
                break;
            }
        }
    // Only an explicit border="0" takes the link frame away; an image without
    // the attribute inside a link still gets one.
    NoBorder = HasBorderAttr && BorderWidth == 0 && !(Prop && Prop->HasBorderStyle() && Prop->HasBorderWidth());
    if (TitleAttr)
        Title = TitleAttr->Name;
}

TImageObj::TImageObj(TCellBasic* Parent, const QString& AnURL)
    : TSizeableObj(Parent), Transparent(ThtImageTransparency::itrNone), FHover(ThtHover::hvOff)
{
    FSource = AnURL;
}

// FOwnedImage and FRegisteredName stay empty in the copy. FImage may therefore point to a picture
// that Source owns, and the copy must not be painted after Source has dropped or replaced it.
TImageObj::TImageObj(TCellBasic* Parent, const TImageObj& Source)
    : TSizeableObj(Parent, Source),
      Transparent(Source.Transparent),
      AltHeight(Source.AltHeight),
      AltWidth(Source.AltWidth),
      ObjHeight(Source.ObjHeight),
      ObjWidth(Source.ObjWidth),
      IsMap(Source.IsMap),
      UseMap(Source.UseMap),
      MapName(Source.MapName),
      Swapped(Source.Swapped),
      Missing(Source.Missing),
      FSource(Source.FSource),
      FImage(Source.FImage),
      OrigImage(Source.OrigImage),
      FHover(Source.FHover),
      FHoverImage(Source.FHoverImage)
{
}

TImageObj::~TImageObj()
{
    // The copy constructor takes over OrigImage without counting another use, so releasing it here
    // for a copy as well would give back the source's use twice.
    if (!FDocument || IsCopy())
        return;
    // Deleting shifts the indices, so the search starts afresh each time. It runs until nothing is
    // found because a name attribute given twice may have entered the object twice.
    if (TIDObjectList* Ids = FDocument->IDNameList(); Ids && !FRegisteredName.isEmpty())
        for (int I = Ids->IndexOfObject(this); I >= 0; I = Ids->IndexOfObject(this))
            Ids->Delete(I);
    // Nothing may find this object once it is gone: no delivery, no animation tick.
    auto& Waiting = FDocument->MissingImages;
    Waiting.erase(std::remove_if(Waiting.begin(), Waiting.end(),
                                 [this](const ThtMissingImage& M) { return M.Image == this; }),
                  Waiting.end());
    // An owned picture dies with this object, so its raw pointer has to leave the animation list
    // now. A borrowed picture is not destroyed here.
    if (FOwnedImage)
        RemoveFromAniList(FDocument, FOwnedImage.get());
    // OrigImage is null when no picture was obtained, and then there is no use to give back.
    // ReplaceImage leaves OrigImage set, so a swapped picture still releases its original cache
    // entry.
    if (!FSource.isEmpty() && OrigImage && FDocument->ImageCache)
        FDocument->ImageCache->DecUsage(FSource.trimmed().toUpper());
}

std::unique_ptr<TSectionBase> TImageObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TImageObj>(Parent, *this);
}

TGraphic* TImageObj::Graphic() const
{
    // Only the broken placeholder is filtered out; while a picture is awaited, the caller gets the
    // graphic of the waiting placeholder.
    if (!FImage || FImage == BrokenImage())
        return nullptr;
    return FImage->Graphic();
}

bool TImageObj::OwnsImage() const { return FOwnedImage && FOwnedImage.get() == FImage; }

void TImageObj::InvalidatePanel()
{
    if (FDocument)
        FDocument->InvalidatePaintPanel();
}

// Img and FDocument must not be null. DrawLogicInline gets a picture only through a document, and
// InsertImage tests both before calling.
void TImageObj::UseSuppliedImage(ThtImage* Img, bool FromCache)
{
    if (Img->IsAnimated()) {
        ThtImage* Shown = Img;
        if (FromCache) {
            // Every use of a cached animation runs its own copy.
            if (std::unique_ptr<ThtImage> C = Img->Clone()) {
                FOwnedImage = std::move(C);
                Shown = FOwnedImage.get();
            }
        }
        // When cloning yields nothing, Shown is still the cached picture itself, which is then
        // animated directly.
        FImage = Shown;
        // A hover image stands still and stays out of the animation list until SetHover starts it.
        if (FHoverImage)
            Shown->SetAnimate(false);
        else {
            Shown->SetAnimate(true);
            AddToAniList(FDocument, Shown);
            FDocument->EnableAnimationTimer();
        }
    } else
        FImage = Img;
    // This keeps the supply's own pointer even when a clone is shown, because the use counted in
    // the cache belongs to that entry and not to the clone.
    OrigImage = Img;
}

void TImageObj::StopAnimationOf(ThtImage* Img)
{
    if (Img && FDocument)
        RemoveFromAniList(FDocument, Img);
}

void TImageObj::DrawLogicInline(QPainter* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight)
{
    // A hidden picture takes no room and is not even requested; the fetch happens on the first
    // layout that displays it.
    if (Display() == ThtDisplayStyle::pdNone) {
        ObjHeight = ObjWidth = 0;
        SetClientHeight(0);
        SetClientWidth(0);
        return;
    }
    ThtDocument* Doc = FDocument;
    const bool ShowImages = !Doc || Doc->ShowImages;
    // With images off the picture is left alone, so switching them on again
    // shows it (or fetches it for the first time).
    if (ShowImages && !FImage) {
        // Success and failure both leave FImage set, so this block runs once and a broken picture
        // is not requested again at each layout.
        ThtImage* Img = nullptr;
        bool FromCache = false;
        if (!FSource.trimmed().isEmpty() && Doc) {
            // FSource is overwritten with the expanded name, and from here on that name serves as
            // the key for MissingImages and the cache. With a GetBitmap or GetImage handler set,
            // expansion is left to OnExpandName, and without that handler the name stays as
            // written.
            if (!Doc->GetBitmap && !Doc->GetImage)
                FSource = Doc->ExpandFilename(FSource).trimmed();
            else if (Doc->OnExpandName) {
                QString Expanded;
                Doc->OnExpandName(Doc->OwnerObject(), FSource, Expanded);
                FSource = Expanded.trimmed();
            }
            // Another object already waits for the same name, so this one joins the wait instead
            // of asking the supply again.
            if (IndexOfMissingImage(Doc->MissingImages, FSource) >= 0)
                Missing = true;
            else
                Img = Doc->GetTheImage(FSource, Transparent, FromCache, Missing);
        }
        if (!Img) {
            // Missing tells a delayed picture from a failed one. Only the delayed one gets an
            // entry in MissingImages, which is how a later delivery finds this object.
            if (Missing) {
                FImage = WaitingImage();
                Doc->MissingImages.push_back({FSource, this});
            } else
                FImage = BrokenImage();
            OrigImage = nullptr;
        } else
            UseSuppliedImage(Img, FromCache);
    }
    // With images off the waiting placeholder stands in for sizing and painting while FImage keeps
    // its value.
    ThtImage* Shown = ShowImages ? FImage : WaitingImage();
    if (!Shown)
        Shown = BrokenImage();
    const bool IsPlaceholder = IsPlaceholderImage(Shown);

    // Inside a link the frame is at least one pixel wide: 0 becomes 1, while 5 stays 5. NoBorder,
    // set by an explicit zero border, prevents this.
    if (FO && !FO->Link().URL.isEmpty() && !NoBorder)
        BorderWidth = std::max<int32_t>(1, BorderWidth);

    // Percentages depend on the available space and are refitted at each layout, even if the size
    // was known before. The last argument tells the fitting whether the measures come from a real
    // picture or a placeholder.
    if (!ClientSizeKnown || PercentWidth || PercentHeight) {
        FitClientSize(AvailableWidth, AvailableHeight, Shown->Width(), Shown->Height(), !IsPlaceholder);
        ObjWidth = ClientWidth();
        ObjHeight = ClientHeight();
    }

    if (IsPlaceholder) {
        // Only a placeholder whose size is still open grows to hold its text; otherwise the box
        // keeps the fitted size.
        if (!ClientSizeKnown && (IsPlaceholder || (SpecWidth < 0 && SpecHeight < 0))) {
            if (!FAlt.isEmpty()) {
                // The alt text and one more line, as the box shows it.
                const QRect R = QFontMetrics(AltFont(), Canvas ? Canvas->device() : nullptr)
                                    .boundingRect(QRect(), 0, FAlt + QStringLiteral("\n "));
                // DrawInline starts the text 24 pixels from the left and ends it 2 before the
                // right edge, hence 26. Text 60 wide gives a box of 86, with the text running from
                // 24 to 84.
                AltWidth = R.width() + 26;
                AltHeight = std::max(24, R.height());
            } else {
                // A side of 24 is the least that passes the "greater than 23" test in DrawInline,
                // so the placeholder picture still gets painted.
                AltWidth = std::max(ObjWidth, 24);
                AltHeight = std::max(ObjHeight, 24);
            }
            SetClientHeight(AltHeight);
            SetClientWidth(AltWidth);
        } else {
            AltWidth = ObjWidth;
            AltHeight = ObjHeight;
        }
    }
    // The position is the one from the last painting; DrawInline sets the rectangle again once it
    // knows the new place.
    DrawRect = EdgeRect(DrawXX, DrawYY, DrawXX + ClientWidth(), DrawYY + ClientHeight());
}

void TImageObj::DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    if (!Canvas)
        return;
    ThtDocument* Doc = FDocument;
    const bool ShowImages = !Doc || Doc->ShowImages;
    ThtImage* Img = ShowImages ? FImage : WaitingImage();
    const bool IsPlaceholder = !ShowImages || IsPlaceholderImage(Img);
    const int32_t Inset = IsPlaceholder ? 4 : 0;
    const int32_t YOff = Doc ? Doc->YOff : 0;

    Canvas->save();
    Canvas->setBrush(Qt::NoBrush);
    Canvas->setFont(AltFont());
    // Line positions come in document coordinates and painting needs window coordinates, so the
    // scroll offset is taken off here and added back to DrawYY after the picture is drawn.
    YBaseline -= YOff;
    Y -= YOff;

    int32_t FODescent = 0, FOHeight = 0;
    if (FO)
        FOHeight = FO->GetHeight(FODescent);
    // Centres the picture with its vertical spaces on the middle of the text. With baseline 100,
    // descent 4 and font height 16 the middle is 96; a picture 40 high without spaces starts at 76
    // and ends at 116.
    const int32_t YMid = YBaseline + FODescent - FOHeight / 2 - (ClientHeight() + VSpaceB - VSpaceT) / 2;
    // The Height argument matters only for the default case, which sets the bottom on the
    // baseline. Top alignment starts at the line's top, and YMid was already computed from the
    // client height.
    auto TopFor = [&](int32_t Height) {
        switch (VertAlign) {
        case ThtAlignmentStyle::aNone:
        case ThtAlignmentStyle::aTop:
            return Y + VSpaceT;
        case ThtAlignmentStyle::aMiddle:
            return YMid;
        default:
            return YBaseline - Height - VSpaceB;
        }
    };

    DrawXX = X;
    DrawYY = Y;
    // A floating object keeps the X and Y it was given. Absolute and fixed ones replace a
    // coordinate only where an offset is set, and relative ones take their aligned place in the
    // line first and are then shifted.
    if (!IsFloating()) {
        const int32_t Left = FPositions[ThtRectEdge::reLeft], Top = FPositions[ThtRectEdge::reTop];
        if (FPositioning == ThtBoxPositionStyle::posAbsolute || FPositioning == ThtBoxPositionStyle::posFixed) {
            const QRect Origin = FPositioning == ThtBoxPositionStyle::posAbsolute
                                     ? GetContainingBlockRect()
                                     : (Doc ? Doc->ViewPort() : QRect());
            if (Left != AutoValue)
                DrawXX = Left + Origin.left();
            if (Top != AutoValue)
                DrawYY = Top + Origin.top();
        } else {
            DrawYY = TopFor(ClientHeight());
            if (FPositioning == ThtBoxPositionStyle::posRelative) {
                if (Left != AutoValue)
                    DrawXX += Left;
                if (Top != AutoValue)
                    DrawYY += Top;
            }
        }
    }

    // A placeholder box under 24 pixels in either direction has no room for the inset picture and
    // stays without it.
    if (!IsPlaceholder || (AltHeight > 23 && AltWidth > 23))
        DrawImage(Canvas, DrawXX + Inset, DrawYY + Inset, Img);

    // The window position is saved for the alternative text below. DrawYY and DrawRect return to
    // document coordinates: with an offset of 100, a picture at 250 is painted at 150 and recorded
    // at 250.
    const int32_t WindowDrawYY = DrawYY;
    DrawYY += YOff;
    DrawRect = EdgeRect(DrawXX, DrawYY, DrawXX + ClientWidth(), DrawYY + ClientHeight());

    auto SetTextColour = [&] {
        ThtColor C = FO && FO->TheFont ? FO->TheFont->Color : 0;
        if (Doc)
            C = Doc->ThemedColor(C, ThtStyleElement::htseFont);
        Canvas->setPen(ThtColorToQColor(C));
    };
    auto DrawAlt = [&](int32_t L, int32_t T, int32_t R, int32_t B) {
        if (FAlt.isEmpty() || R <= L || B <= T)
            return;
        Canvas->drawText(QRect(L, T, R - L, B - T), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FAlt);
    };

    if (IsPlaceholder && BorderWidth == 0) {
        SetTextColour();
        const int32_t Top = TopFor(AltHeight);
        DrawAlt(X + 24, Top + Inset, X + AltWidth - 2, Top + AltHeight - 1);
        ThtColor Light = 0, Dark = 0;
        if (Doc)
            Doc->GetAltFrameColors(Canvas, Light, Dark);
        else
            Dark = RGBColor(128, 128, 128), Light = RGBColor(192, 192, 192);
        // A sunken one-pixel frame: dark left and top, light right and bottom.
        const ThtBorderStyles Solid{ThtBorderStyle::bssSolid, ThtBorderStyle::bssSolid, ThtBorderStyle::bssSolid,
                                    ThtBorderStyle::bssSolid};
        // Without a document the function stays empty.
        ThtThemedColorFunc Themed;
        if (Doc)
            Themed = [Doc](ThtColor C, ThtStyleElement E) { return Doc->ThemedColor(C, E); };
        DrawBoxBorder(*Canvas, EdgeRect(X, Top, X + AltWidth, Top + AltHeight),
                      EdgeRect(X + 1, Top + 1, X + AltWidth - 1, Top + AltHeight - 1), {Dark, Dark, Light, Light},
                      Solid, clNone, false, Themed);
    }

    const bool HasCssBorder = MarginAt(MargArray, BorderTopWidth) > 0 || MarginAt(MargArray, BorderRightWidth) > 0
                              || MarginAt(MargArray, BorderBottomWidth) > 0
                              || MarginAt(MargArray, BorderLeftWidth) > 0;
    if (HasCssBorder) {
        SetTextColour();
        if (IsPlaceholder)
            DrawAlt(DrawXX + 24, WindowDrawYY + Inset, DrawXX + AltWidth - 2, WindowDrawYY + AltHeight - 1);
    }

    const bool LinkHasUrl = FO && !FO->Link().URL.isEmpty();
    // A copy stands for printed output: it reports the link's rectangle to the handler and never
    // gets a focus frame. LinkHasUrl is part of the condition, so FO is not null where the link is
    // read.
    const bool PrintedLink = IsCopy() && Doc && Doc->LinkDrawnEvent && LinkHasUrl;
    if (MyFormControlActive || (FO && FO->Active) || PrintedLink) {
        const QRect R = EdgeRect(X, TopFor(ClientHeight()), X + ClientWidth(), TopFor(ClientHeight()) + ClientHeight());
        if (IsCopy()) {
            if (PrintedLink)
                Doc->LinkDrawnEvent(Doc->OwnerObject(), Doc->LinkPage, FO->Link().URL, FO->Link().Target, R);
        } else if (Doc && Doc->ShowFocusRect()) {
            QPen Pen(Qt::black);
            Pen.setStyle(Qt::DotLine);
            Canvas->setPen(Pen);
            Canvas->setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom lines just outside the rectangle's size,
            // so both are pulled in by one to stay within the picture.
            Canvas->drawRect(R.adjusted(0, 0, -1, -1));
        }
    }
    Canvas->restore();
}

void TImageObj::DrawImage(QPainter* Canvas, int32_t X, int32_t Y, ThtImage* Image)
{
    if (!Image || !Canvas)
        return;
    // Real pictures are stretched to the fitted size, whereas a placeholder keeps its own size,
    // since its box may be much larger because of the text.
    int32_t W = ObjWidth, H = ObjHeight;
    if (IsPlaceholderImage(Image)) {
        W = Image->Width();
        H = Image->Height();
    }
    if (W <= 0 || H <= 0)
        return;
    try {
        if (IsCopy())
            Image->Print(*Canvas, X, Y, W, H, RGBColor(255, 255, 255));
        else
            Image->Draw(*Canvas, X, Y, W, H);
    } catch (const std::exception& E) {
        // A picture that cannot be drawn costs only itself; the line goes on.
        LogHtmlSkipped("TImageObj.Draw", QStringLiteral("picture '%1'").arg(FSource), E);
    }
}

void TImageObj::SetHover(ThtHover Value)
{
    // Nothing happens for an unchanged state, a picture without hover behaviour or one that is no
    // GIF; FHover then keeps its old value.
    ThtGifImage* G = AsGif(FImage);
    if (Value == FHover || !FHoverImage || !G)
        return;
    TGIFImage* Gif = G->Gif();
    const int N = Gif->NumFrames();
    // With two frames, frame 2 serves both hover states; with three, frame 2 is for hovering and
    // frame 3 for the pressed state. Other frame counts run as an animation while the pointer is
    // over the picture.
    if (Value != ThtHover::hvOff) {
        if (N == 2)
            Gif->SetCurrentFrame(2);
        else if (N == 3)
            Gif->SetCurrentFrame(Value == ThtHover::hvOverDown ? 3 : 2);
        else {
            Gif->SetAnimate(true);
            if (FDocument)
                AddToAniList(FDocument, FImage);
        }
    } else {
        Gif->SetAnimate(false);
        // Only the short GIFs are set back to their resting frame; for longer ones stopping is all
        // that is done here.
        if (N <= 3)
            Gif->SetCurrentFrame(1);
        StopAnimationOf(FImage);
    }
    FHover = Value;
    InvalidatePanel();
}

bool TImageObj::ReplaceImage(QIODevice* NewImage)
{
    Transparent = ThtImageTransparency::itrNone;
    std::unique_ptr<ThtImage> Img;
    try {
        Img = LoadHtImage(NewImage, ThtImageTransparency::itrNone);
    } catch (const std::exception& E) {
        LogHtmlSkipped("TImageObj.ReplaceImage", QStringLiteral("picture '%1'").arg(FSource), E);
        Img.reset();
    }
    if (!Img)
        return false;
    // This must come before FOwnedImage is assigned: the assignment destroys the earlier owned
    // picture, and the animation list would be left with a dangling pointer.
    StopAnimationOf(FImage);
    Swapped = true;
    // The object owns the replacement; an earlier one (or a clone) goes.
    FOwnedImage = std::move(Img);
    FImage = FOwnedImage.get();
    if (FImage->IsAnimated()) {
        if (FHoverImage) {
            FImage->SetAnimate(false);
            FHover = ThtHover::hvOff;
        } else if (FDocument) {
            FImage->SetAnimate(true);
            AddToAniList(FDocument, FImage);
            FDocument->EnableAnimationTimer();
        }
    }
    // The object no longer waits, so its entry goes and a late delivery cannot be directed at it.
    if (Missing && FDocument) {
        auto& Waiting = FDocument->MissingImages;
        auto It = std::find_if(Waiting.begin(), Waiting.end(),
                               [this](const ThtMissingImage& M) { return M.Image == this; });
        if (It != Waiting.end())
            Waiting.erase(It);
    }
    Missing = false;
    InvalidatePanel();
    return true;
}

bool TImageObj::InsertImage(const QString& UName, bool Error, bool& Reformat)
{
    Reformat = false;
    // A picture that was replaced or already delivered is no longer the waiting placeholder, so a
    // late call changes nothing.
    if (FImage != WaitingImage() || !FDocument)
        return false;
    if (Error)
        FImage = BrokenImage();
    else {
        // Delay is a local flag, so Missing stays true when the supply still has no picture. The
        // object then goes on waiting and reports True without asking for a new layout.
        bool FromCache = false, Delay = false;
        ThtImage* Img = FDocument->GetTheImage(UName, Transparent, FromCache, Delay);
        if (!Img)
            return true;
        UseSuppliedImage(Img, FromCache);
    }
    Missing = false;
    // With a known client size the new picture fits the space already laid out, and repainting is
    // enough.
    Reformat = !ClientSizeKnown;
    return true;
}
