#pragma once
// Push buttons of a form (submit, reset, plain buttons and the Browse button
// of a file input) and image buttons, which submit their form together with
// the point clicked on their picture.
#include "html/layout/form_text_fields.h"
#include "html/style/html_fonts.h"

#include <memory>

class QImage;
class TImageObj;

class TButtonFormControlObj : public TTypedFormControlObj
{
public:
    enum class TWhichType : uint8_t { Submit, ResetB, Button, Browse };

    TButtonFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TButtonFormControlObj(TCellBasic* Parent, const TButtonFormControlObj& Source);
    ~TButtonFormControlObj() override;
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    // What a click does: the click event, then reset, submit or browse.
    void ButtonClick();
    // "Browse..." or the value.
    QString Caption() const;

    // A Browse button takes only its place in the line from the style; the
    // field it follows takes the box.
    void ProcessProperties(TProperties* Prop) override;
    void SetHeightWidth(QPainter* Canvas) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;

    TWhichType Which = TWhichType::Button;
    TEditFormControlObj* MyEdit = nullptr;  // Browse only; not owned

private:
    ThtFont FFont;
    // The screen button's picture, kept for the next pages of a printed copy.
    std::unique_ptr<QImage> PaintBitmap;
};

class TImageFormControlObj : public TFormControlObj
{
public:
    TImageFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TImageFormControlObj(TCellBasic* Parent, const TImageFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    // A click on the picture (at XTmp, YTmp, found by the last hit test) or
    // on the focused button: submits the form with that point.
    void ImageClick();
    // Index 0 and 1: the x and y of the last click, once; collecting y
    // forgets the point.
    bool GetSubmission(int Index, QString& S) const override;
    // The style belongs to the picture.
    void ProcessProperties(TProperties* Prop) override;
    // The picture shows the button; the button itself is never drawn.
    void DrawInline1(QPainter*, int32_t, int32_t) override {}

    TImageObj* MyImage = nullptr;  // owned by its text section
    // -1: no point to submit.
    mutable int32_t XPos = -1;
    int32_t YPos = 0;
    int32_t XTmp = 0;
    int32_t YTmp = 0;
};
