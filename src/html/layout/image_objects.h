#pragma once
// A picture in the text flow (IMG, block and list-item backgrounds): takes its
// picture from the document's image supply, sizes itself from attributes,
// styles and the picture, and paints it, or a framed box with the alternative
// text while the picture is missing or images are off.
#include "html/layout/floating_objects.h"

#include <QString>

class QIODevice;
class ThtBitmap;
class ThtImage;
class TImageFormControlObj;
enum class ThtImageTransparency : uint8_t;
using TGraphic = ThtBitmap;

// Hover state of an image whose GIF frames show hover states.
enum class ThtHover : uint8_t { hvOff, hvOverUp, hvOverDown };

class TImageObj : public TSizeableObj
{
public:
    TImageObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    // Block, table-cell and list-item background pictures.
    TImageObj(TCellBasic* Parent, const QString& AnURL);
    // Shares the pictures of Source; a copy frees none of them.
    TImageObj(TCellBasic* Parent, const TImageObj& Source);
    ~TImageObj() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    void DrawLogicInline(QPainter* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;
    // Paints Image at (X, Y) in the fitted size (placeholders in their own size).
    void DrawImage(QPainter* Canvas, int32_t X, int32_t Y, ThtImage* Image);

    void SetHover(ThtHover Value);
    ThtHover Hover() const { return FHover; }
    // A new picture from a stream; a stream that is no picture changes nothing.
    // Returns whether the picture was replaced.
    bool ReplaceImage(QIODevice* NewImage);
    // The document delivers the awaited picture UName (or its failure).
    // False when this object was not waiting.
    bool InsertImage(const QString& UName, bool Error, bool& Reformat);

    const QString& Source() const { return FSource; }
    ThtImage* Image() const { return FImage; }
    // Nil while there is no picture or it is the broken placeholder.
    TGraphic* Graphic() const;
    // The picture as the image supply returned it; nil while none was found.
    ThtImage* GetOrigImage() const { return OrigImage; }

    ThtImageTransparency Transparent;
    int32_t AltHeight = 0;
    int32_t AltWidth = 0;
    int32_t ObjHeight = 0;
    int32_t ObjWidth = 0;
    bool IsMap = false;
    bool UseMap = false;
    QString MapName;
    TImageFormControlObj* MyFormControl = nullptr;  // not owned
    // The image button showing this picture has the keyboard focus.
    bool MyFormControlActive = false;
    bool Swapped = false;
    bool Missing = false;

private:
    // Takes a picture the image supply handed out: animated ones are cloned
    // when cached and started (or stopped for hover images).
    void UseSuppliedImage(ThtImage* Img, bool FromCache);
    void StopAnimationOf(ThtImage* Img);
    bool OwnsImage() const;
    void InvalidatePanel();

    QString FSource;
    ThtImage* FImage = nullptr;   // see OwnsImage
    ThtImage* OrigImage = nullptr;  // the cache entry whose use this object counts
    std::unique_ptr<ThtImage> FOwnedImage;  // a clone or a replacement
    ThtHover FHover;
    bool FHoverImage = false;
    QString FRegisteredName;  // the name attribute entered in the document's id list
};
