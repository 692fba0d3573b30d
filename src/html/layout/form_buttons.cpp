// Push buttons and image buttons of a form.
#include "html/layout/form_buttons.h"

#include "html/foundation/html_log.h"

#include "html/layout/box_borders.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/layout/image_objects.h"
#include "html/layout/text_canvas.h"
#include "html/style/style_properties.h"

#include <QImage>
#include <QPainter>
#include <exception>

// A null image is the base answer for a widget with no picture to give; DrawInline1 then paints
// nothing.
QImage ThtFormWidget::Picture() const { return {}; }

namespace {

int32_t TextHeightOfA(QPainter* Canvas, const ThtFont& Font)
{
    // One fixed letter, so the height depends on the font alone and stays the same for an empty
    // caption.
    static const char16_t A = u'A';
    return GetTextSize(Canvas, Font, &A, 1).height();
}

bool OneBitDevice(const QPainter* Canvas)
{
    // A missing canvas, or one with no device, counts as not one-bit.
    const QPaintDevice* Device = Canvas ? Canvas->device() : nullptr;
    return Device && Device->depth() == 1;
}

}  // namespace

// --- push buttons

TButtonFormControlObj::TButtonFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                             const TProperties* Prop)
    : TTypedFormControlObj(Parent, Position, L, Prop)
{
    if (FInputType == QLatin1String("submit")) {
        Which = TWhichType::Submit;
        if (FValue.isEmpty())
            FValue = QStringLiteral("Submit");
    } else if (FInputType == QLatin1String("reset")) {
        Which = TWhichType::ResetB;
        if (FValue.isEmpty())
            FValue = QStringLiteral("Reset");
    } else if (FInputType == QLatin1String("file")) {
        // The text field before it carries the name and the id.
        Which = TWhichType::Browse;
        FValue.clear();
        FName.clear();
        FID.clear();
    } else {
        Which = TWhichType::Button;
        if (FValue.isEmpty())
            FValue = QStringLiteral("Button");
    }
    // GetFont is not callable on a const TProperties, hence the cast. The font is copied into
    // FFont, which later measures and draws the caption.
    if (Prop)
        if (const ThtFont* F = const_cast<TProperties*>(Prop)->GetFont())
            FFont = *F;
    CreateWidget(ThtFormWidget::TKind::fwButton);
    FWidget->SetFont(FFont);
    FWidget->SetText(Caption());
    // The handler keeps a bare pointer to this button, so the widget must not fire it once the
    // button is gone.
    FWidget->OnClick = [this] { ButtonClick(); };
}

// This constructor makes no widget and sets no click handler of its own, and PaintBitmap is not
// taken over. Methods that use FWidget therefore test it first.
TButtonFormControlObj::TButtonFormControlObj(TCellBasic* Parent, const TButtonFormControlObj& Source)
    : TTypedFormControlObj(Parent, Source), Which(Source.Which), FFont(Source.FFont)
{
}

TButtonFormControlObj::~TButtonFormControlObj() = default;

std::unique_ptr<TSectionBase> TButtonFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TButtonFormControlObj>(Parent, *this);
}

QString TButtonFormControlObj::Caption() const
{
    return Which == TWhichType::Browse ? QStringLiteral("Browse...") : FValue;
}

// The general click handling runs first, then the action of the button's kind; a plain button has
// no action beyond it.
void TButtonFormControlObj::ButtonClick()
{
    FormControlClick();
    switch (Which) {
    case TWhichType::ResetB:
        if (MyForm)
            MyForm->ResetControls();
        break;
    case TWhichType::Submit:
        // The pair names the button that was pressed: name go with value Send gives go=Send. A
        // button without a name passes an empty string.
        if (MyForm)
            MyForm->SubmitTheForm(FName.isEmpty() ? QString() : FName + u'=' + FValue);
        break;
    case TWhichType::Browse: {
        ThtDocument* Doc = Document();
        if (Doc && Doc->FileBrowse && MyEdit) {
            // The callback starts from the field's present text, and whatever S holds afterwards
            // is written back.
            QString S = MyEdit->Text();
            Doc->FileBrowse(Doc->OwnerObject(), MyEdit, S);
            MyEdit->SetText(S);
        }
        break;
    }
    case TWhichType::Button: break;
    }
}

void TButtonFormControlObj::ProcessProperties(TProperties* Prop)
{
    TFormControlObj::ProcessProperties(Prop);
    // Sizes from the style are dropped, so SetHeightWidth falls to its measured branches and fits
    // the button to its own caption.
    if (Which == TWhichType::Browse) {
        FWidth = 0;
        FHeight = 0;
        PercentWidth = false;
    }
}

void TButtonFormControlObj::SetHeightWidth(QPainter* Canvas)
{
    if (!FWidget)
        return;
    const int32_t H = TextHeightOfA(Canvas, FFont);
    // A height below one text line is replaced by the line plus 8: with H 16, a set height of 10
    // gives 24, while 20 is kept.
    FWidget->SetHeight(FHeight < H ? H + 8 : FHeight);
    // Widths under 10, unset ones included, and percentages are not used as pixels. The caption
    // decides instead: 50 wide gives a button of 70.
    if (FWidth < 10 || PercentWidth)
        FWidget->SetWidth(GetTextWidth(Canvas, FFont, Caption()) + 20);
    else
        FWidget->SetWidth(FWidth);
}

void TButtonFormControlObj::DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1)
{
    if (DrawLiveControl(Canvas, X1, Y1))
        return;
    if (!Canvas || !FWidget)
        return;
    const int32_t W = GetClientWidth();
    const int32_t H = GetClientHeight();
    ThtDocument* Doc = Document();
    // A button that cannot be pictured is left out of the print.
    try {
        // On a one-bit device with PrintMonoBlack set, the button is drawn as frame and text
        // instead of as a scaled picture.
        if (Doc && Doc->PrintMonoBlack && OneBitDevice(Canvas)) {
            DrawFormControlFrame(*Canvas, X1, Y1, X1 + W, Y1 + H, true, true, false, ThtColor(0xFFFFFF),
                                 [Doc](ThtColor C, ThtStyleElement E) { return Doc->ThemedColorToRGB(C, E); });
            Canvas->save();
            Canvas->setBrush(Qt::NoBrush);
            const ThtColor Color = FFont.Color == clNone ? ThtColor(0) : FFont.Color;
            Canvas->setPen(ThtColorToQColor(Doc->ThemedColorToRGB(Color, ThtStyleElement::htseFont)));
            Canvas->setFont(MakeQFont(FFont));
            const QRect Box(X1, Y1, W, H);
            // Intersecting keeps the clip already set on the canvas, and the save and restore
            // around it undo the change.
            Canvas->setClipRect(Box, Qt::IntersectClip);
            const QString Text = Caption();
            const int32_t TW = GetTextWidth(Canvas, FFont, Text);
            // Centres the line: with H 30 and a text height of 16 the caption starts 7 below Y1.
            // Across, W 100 and TW 40 start it 30 right of X1.
            const int32_t Top = Y1 + (H - TextHeightOfA(Canvas, FFont)) / 2;
            Canvas->drawText(QRect(X1 + W / 2 - TW / 2, Top, TW + 1, H), Qt::AlignLeft | Qt::AlignTop, Text);
            Canvas->restore();
            return;
        }
        // The picture is fetched once and reused by later draws, stretched to the current W and H.
        // A null picture is not stored, so the next draw asks again.
        if (!PaintBitmap) {
            QImage Picture = FWidget->Picture();
            if (Picture.isNull())
                return;
            PaintBitmap = std::make_unique<QImage>(std::move(Picture));
        }
        Canvas->drawImage(QRect(X1, Y1, W, H), *PaintBitmap);
    } catch (const std::exception& E) {
        LogHtmlSkipped("TButtonFormControlObj.DrawInline1", QStringLiteral("the button's picture"), E);
    }
}

// --- image buttons

TImageFormControlObj::TImageFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                                           const TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop)
{
    // A 1 x 1 button off screen: it only takes the keyboard focus.
    CreateWidget(ThtFormWidget::TKind::fwButton);
    FWidget->SetWidth(1);
    FWidget->SetHeight(1);
    FWidget->OnClick = [this] { ImageClick(); };
    // The picture shows the focus.
    FWidget->OnEnter = [this] {
        EnterEvent();
        if (MyImage)
            MyImage->MyFormControlActive = true;
    };
    FWidget->OnExit = [this] {
        if (MyImage)
            MyImage->MyFormControlActive = false;
        ExitEvent();
    };
}

TImageFormControlObj::TImageFormControlObj(TCellBasic* Parent, const TImageFormControlObj& Source)
    : TFormControlObj(Parent, Source),
      MyImage(Source.MyImage),
      XPos(Source.XPos),
      YPos(Source.YPos),
      XTmp(Source.XTmp),
      YTmp(Source.YTmp)
{
}

std::unique_ptr<TSectionBase> TImageFormControlObj::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TImageFormControlObj>(Parent, *this);
}

// The point waiting in XTmp and YTmp must become XPos and YPos before the form is submitted,
// because GetSubmission reads only the latter.
void TImageFormControlObj::ImageClick()
{
    if (FWidget && FWidget->Visible() && !Disabled)
        FWidget->SetFocus();
    FormControlClick();
    XPos = XTmp;
    YPos = YTmp;
    if (!Disabled && MyForm)
        MyForm->SubmitTheForm(QString());
}

// Gives two entries, index 0 before index 1: name map clicked at 12, 7 yields map.x=12, then
// map.y=7. Reading index 1 sets XPos to -1, so after it both indexes return false until ImageClick
// stores a new point. Without a name the entries are plain x= and y=.
bool TImageFormControlObj::GetSubmission(int Index, QString& S) const
{
    S.clear();
    if (Index > 1 || XPos < 0)
        return false;
    if (!FName.isEmpty())
        S = FName + u'.';
    if (Index == 0)
        S += QStringLiteral("x=") + QString::number(XPos);
    else {
        S += QStringLiteral("y=") + QString::number(YPos);
        // Sent once: the next submission carries no point without a new click.
        XPos = -1;
    }
    return true;
}

// Style goes to the picture alone, which leaves the 1 x 1 widget's size as the constructor set it.
void TImageFormControlObj::ProcessProperties(TProperties* Prop)
{
    if (MyImage)
        MyImage->ProcessProperties(Prop);
}
