/*
 * Holds the settings and event handlers that viewers share and keeps the widget's colours and font
 * in step with them. Many setters just store a value, while colour changes also go through
 * ApplyColorToWidget into the Qt palette. Qt's palette and font events come back through
 * changeEvent, which tells the viewer's own palette writes from outside ones and asks for a new
 * layout where needed. CopyFrom carries settings and handlers from one viewer to another, and drag
 * events are passed to the host with the viewer as sender.
 */
#include "html/viewer/viewer_base.h"

#include "html/foundation/attributes.h"

#include <QEvent>
#include <QPalette>

TViewerBase::TViewerBase(QWidget* AOwner) : ThtControlBase(AOwner)
{
    // Touch panning; the viewer scrolls by the pan gesture.
    grabGesture(Qt::PanGesture);
}

TViewerBase::~TViewerBase() = default;

// The constructor does not call this, so it has to be called separately for these values to apply.
// It goes through the setters, so SetDefBackground may also set the widget's colour and ask for a
// layout.
void TViewerBase::ApplyDefaults()
{
    SetPrintMarginLeft(2.0);
    SetPrintMarginRight(2.0);
    SetPrintMarginTop(2.0);
    SetPrintMarginBottom(2.0);
    SetPrintMaxHPages(2);
    SetPrintScale(1.0);
    SetCharSet(DEFAULT_CHARSET);
    SetMarginHeight(5);
    SetMarginWidth(10);
    SetDefBackground(clBtnFace);
    SetDefFontColor(clBtnText);
    SetDefHotSpotColor(clBlue);
    SetDefOverLinkColor(clBlue);
    SetDefVisitedLinkColor(clPurple);
    SetVisitedMaxCount(50);
    SetDefFontSize(12);
    SetDefFontName(QStringLiteral("Serif"));
    SetDefPreFontName(QStringLiteral("Monospace"));
    SetImageCacheCount(5);
    SetQuirksMode(THtQuirksMode::qmStandards);
    SetLoadCursor(QCursor(Qt::WaitCursor));
}

// Copies through the setters, so their side effects happen on this viewer: a different default
// background, for one, may start a layout.
void TViewerBase::CopyFrom(const TViewerBase& Source)
{
    SetCharSet(Source.CharSet());
    SetCodePage(Source.CodePage());
    SetDefBackground(Source.DefBackground());
    SetDefFontColor(Source.DefFontColor());
    SetDefFontName(Source.DefFontName());
    SetDefFontSize(Source.DefFontSize());
    SetDefHotSpotColor(Source.DefHotSpotColor());
    SetDefOverLinkColor(Source.DefOverLinkColor());
    SetDefPreFontName(Source.DefPreFontName());
    SetDefVisitedLinkColor(Source.DefVisitedLinkColor());
    SetLoadCursor(Source.LoadCursor());
    SetNoSelect(Source.NoSelect());
    SetServerRoot(Source.ServerRoot());
    SetParentColor(Source.ParentColor());
    SetParentFont(Source.ParentFont());
    SetMarginHeight(Source.MarginHeight());
    SetMarginWidth(Source.MarginWidth());
    SetPrintMarginBottom(Source.PrintMarginBottom());
    SetPrintMarginLeft(Source.PrintMarginLeft());
    SetPrintMarginRight(Source.PrintMarginRight());
    SetPrintMarginTop(Source.PrintMarginTop());
    SetPrintMaxHPages(Source.PrintMaxHPages());
    SetPrintScale(Source.PrintScale());

    FQuirksMode = Source.FQuirksMode;
    SetHistoryMaxCount(Source.HistoryMaxCount());
    SetImageCacheCount(Source.ImageCacheCount());
    SetVisitedMaxCount(Source.VisitedMaxCount());

    // OnBitmapRequested stays unset: the copy starts without it.
    SetOnBitmapRequest(Source.OnBitmapRequest());
    // The handlers themselves are copied, so both viewers call the same host code. For drags the
    // host can tell them apart by the sender, which is the viewer that passes the event on.
    SetOnDragDrop(Source.OnDragDrop());
    SetOnDragOver(Source.OnDragOver());
    SetOnHistoryChange(Source.OnHistoryChange());
    SetOnHotSpotTargetClick(Source.OnHotSpotTargetClick());
    SetOnHotSpotTargetCovered(Source.OnHotSpotTargetCovered());
    SetOnImageClick(Source.OnImageClick());
    SetOnImageOver(Source.OnImageOver());
    SetOnImageRequest(Source.OnImageRequest());
    SetOnImageRequested(Source.OnImageRequested());
    SetOnInclude(Source.OnInclude());
    SetOnLink(Source.OnLink());
    SetOnMeta(Source.OnMeta());
    SetOnMouseDouble(Source.OnMouseDouble());
    SetOnObjectBlur(Source.OnObjectBlur());
    SetOnObjectChange(Source.OnObjectChange());
    SetOnObjectClick(Source.OnObjectClick());
    SetOnObjectFocus(Source.OnObjectFocus());
    SetOnObjectTag(Source.OnObjectTag());
    SetOnPanelCreate(Source.OnPanelCreate());
    SetOnPanelDestroy(Source.OnPanelDestroy());
    SetOnPanelPrint(Source.OnPanelPrint());
    SetOnParseBegin(Source.OnParseBegin());
    SetOnParseEnd(Source.OnParseEnd());
    SetOnPrinted(Source.OnPrinted());
    SetOnPrintFooter(Source.OnPrintFooter());
    SetOnPrintHeader(Source.OnPrintHeader());
    SetOnPrinting(Source.OnPrinting());
    SetOnProcessing(Source.OnProcessing());
    SetOnProgress(Source.OnProgress());
    SetOnScript(Source.OnScript());
    SetOnSoundRequest(Source.OnSoundRequest());

    // The attribute tells an own cursor from an inherited one. Copying cursor() without asking
    // would pin an inherited shape on this viewer as its own.
    if (Source.testAttribute(Qt::WA_SetCursor))
        setCursor(Source.cursor());
    else
        unsetCursor();
}

int32_t TViewerBase::GetPixelsPerInch() const
{
    return logicalDpiY();
}

void TViewerBase::SetQuirksMode(THtQuirksMode Value)
{
    FQuirksMode = Value;
}

void TViewerBase::SetDefOverLinkColor(ThtColor Value)
{
    FOverColor = Value;
}

void TViewerBase::SetCharSet(uint8_t Value)
{
    FCharset = Value;
}

void TViewerBase::SetCodePage(int32_t Value)
{
    FCodePage = Value;
}

void TViewerBase::SetDefBackground(ThtColor Value)
{
    if (Value == FBackground)
        return;
    FBackground = Value;
    // While the parent's colour is followed, the new default is just remembered.
    // ParentColorChanged uses it when the viewer has its own colour.
    if (!FParentColor) {
        SetColor(Value);
        Relayout();
    }
}

// Stores the value without asking for a layout, unlike SetDefBackground; the font, margin and
// print setters below do the same.
void TViewerBase::SetDefFontColor(ThtColor Value)
{
    FFontColor = Value;
}

void TViewerBase::SetDefFontName(const QString& Value)
{
    FFontName = Value;
}

void TViewerBase::SetDefFontSize(int32_t Value)
{
    FFontSize = Value;
}

void TViewerBase::SetHistoryMaxCount(int32_t Value)
{
    FHistoryMaxCount = Value;
}

void TViewerBase::SetDefHotSpotColor(ThtColor Value)
{
    FHotSpotColor = Value;
}

void TViewerBase::SetImageCacheCount(int32_t Value)
{
    FImageCacheCount = Value;
}

void TViewerBase::SetLoadCursor(const QCursor& Value)
{
    FLoadCursor = Value;
}

void TViewerBase::SetMarginHeight(int32_t Value)
{
    FMarginHeight = Value;
}

void TViewerBase::SetMarginWidth(int32_t Value)
{
    FMarginWidth = Value;
}

void TViewerBase::SetNoSelect(bool Value)
{
    FNoSelect = Value;
}

void TViewerBase::SetDefPreFontName(const QString& Value)
{
    FPreFontName = Value;
}

void TViewerBase::SetPrintMarginBottom(double Value)
{
    FPrintMarginBottom = Value;
}

void TViewerBase::SetPrintMarginLeft(double Value)
{
    FPrintMarginLeft = Value;
}

void TViewerBase::SetPrintMarginRight(double Value)
{
    FPrintMarginRight = Value;
}

void TViewerBase::SetPrintMarginTop(double Value)
{
    FPrintMarginTop = Value;
}

void TViewerBase::SetPrintMaxHPages(int32_t Value)
{
    FPrintMaxHPages = Value;
}

void TViewerBase::SetPrintScale(double Value)
{
    FPrintScale = Value;
}

void TViewerBase::SetServerRoot(const QString& Value)
{
    QString S = TrimControls(Value);
    // One trailing backslash is taken off: "C:\site\" is stored as "C:\site". Forward slashes
    // stay, and so does a second backslash.
    if (S.endsWith(u'\\'))
        S.chop(1);
    FServerRoot = S;
}

void TViewerBase::SetDefVisitedLinkColor(ThtColor Value)
{
    FVisitedColor = Value;
}

void TViewerBase::SetVisitedMaxCount(int32_t Value)
{
    FVisitedMaxCount = Value;
}

void TViewerBase::SetColor(ThtColor Value)
{
    FColor = Value;
    // An own colour ends taking the parent's, as with any control.
    FParentColor = false;
    // Needs FParentColor cleared first, because the flag decides whether the own colour or the
    // parent's is applied.
    ApplyColorToWidget();
}

void TViewerBase::SetParentColor(bool Value)
{
    if (Value == FParentColor)
        return;
    FParentColor = Value;
    // When following is switched off, this makes the colour held in FColor the widget's own.
    ApplyColorToWidget();
    // FColor keeps a copy of the parent's window colour, so that code reading it gets the colour
    // in use. Without a parent it keeps its old value.
    if (Value && parentWidget()) {
        const QColor C = parentWidget()->palette().color(QPalette::Window);
        FColor = RGBColor(C.red(), C.green(), C.blue());
    }
}

void TViewerBase::SetParentFont(bool Value)
{
    if (Value == FParentFont)
        return;
    FParentFont = Value;
    ApplyParentFont();
}

void TViewerBase::ApplyColorToWidget()
{
    // setPalette sends a PaletteChange event before it returns. Without this flag changeEvent
    // would take it for an outside change, and ParentColorChanged would put FBackground over a
    // colour just given to SetColor.
    FChangingOwnPalette = true;
    if (FParentColor) {
        // An empty palette sets no colours of its own, so Qt fills them in from the parent.
        setPalette(QPalette());  // follow the parent again
    } else {
        QPalette P = palette();
        P.setColor(QPalette::Window, ThtColorToQColor(FColor));
        setPalette(P);
        // Qt fills a child widget with its Window colour only when this is on; otherwise the
        // parent's background would show through.
        setAutoFillBackground(true);
    }
    FChangingOwnPalette = false;
}

void TViewerBase::ApplyParentFont()
{
    if (FParentFont)
        setFont(QFont());  // follow the parent again
    else
        setFont(font());
}

void TViewerBase::SetStyleElements(uint8_t Value)
{
    FStyleElements = Value;
}

ThtColor TViewerBase::ThemedColor(ThtColor AColor, ThtStyleElement AStyleElement) const
{
    // Without custom visual styles there is nothing to map, whatever the
    // style elements say.
    Q_UNUSED(AStyleElement);
    return AColor;
}

ThtColor TViewerBase::ThemedColorToRGB(ThtColor AColor, ThtStyleElement AStyleElement) const
{
    // Theme mapping comes before the reduction to RGB, so that callers can compare the results as
    // plain colours.
    return ThtColorToRGB(ThemedColor(AColor, AStyleElement));
}

void TViewerBase::ParentColorChanged()
{
    // Taken before FColor changes, for the comparison at the end: a palette change that leaves the
    // same RGB value costs no layout.
    const ThtColor Before = ThemedColorToRGB(FColor, ThtStyleElement::htseClient);
    // Counts the calls in progress and counts down again on every way out, early returns and
    // exceptions included. A call that arrives while another is running finds 2 and leaves the
    // work to the outer one.
    struct TGuard
    {
        int32_t& Counter;
        ~TGuard() { --Counter; }
    } Guard{++FInCMParentColorChanged};
    if (FInCMParentColorChanged != 1)
        return;
    if (FParentColor) {
        if (parentWidget()) {
            const QColor C = parentWidget()->palette().color(QPalette::Window);
            FColor = RGBColor(C.red(), C.green(), C.blue());
        }
    } else {
        // With its own colour the viewer goes back to the default background and writes it into
        // the palette again, since the outside change may have replaced it.
        FColor = FBackground;
        ApplyColorToWidget();
    }
    if (ThemedColorToRGB(FColor, ThtStyleElement::htseClient) != Before)
        Relayout();
}

void TViewerBase::ParentFontChanged()
{
    Relayout();
}

void TViewerBase::ChangeScale(int M, int D, bool IsDpiChange)
{
    Q_UNUSED(IsDpiChange);
    // M to D is the scale ratio: 120 to 96 lays out again, while 96 to 96 changes nothing. The
    // ratio itself is not passed on.
    if (M != D)
        RescaleLayout();
}

void TViewerBase::changeEvent(QEvent* Event)
{
    // The base class sees the event first, so its own handling is done before a layout can start.
    ThtControlBase::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::PaletteChange:
        // Skips the changes that ApplyColorToWidget makes itself.
        if (!FChangingOwnPalette)
            ParentColorChanged();
        break;
    case QEvent::FontChange:
        // With an own font, a font change starts no layout from here.
        if (FParentFont)
            ParentFontChanged();
        break;
    default:
        break;
    }
}

void TViewerBase::HtmlDragDrop(QObject* Sender, QObject* Source, int X, int Y)
{
    Q_UNUSED(Sender);
    // The host receives this viewer as the sender, whatever object reported the drop.
    if (FOnDragDrop)
        FOnDragDrop(this, Source, X, Y);
}

void TViewerBase::HtmlDragOver(QObject* Sender, QObject* Source, int X, int Y, TDragState State, bool& Accept)
{
    Q_UNUSED(Sender);
    // Without a handler Accept keeps the value the caller gave it.
    if (FOnDragOver)
        FOnDragOver(this, Source, X, Y, State, Accept);
}

void THtmlPaneBase::htStreamRequest(QString& Url, QIODevice*& Stream, QString& PathOfUrl)
{
    (void)Url;
    // The default supplies no stream. Both outputs are reset so that the caller does not go on
    // with values from an earlier request; Url stays as it came.
    Stream = nullptr;
    PathOfUrl.clear();
}

// Does nothing by default: the stream is neither closed nor deleted here.
void THtmlPaneBase::htStreamRequested(const QString& Url, QIODevice* Stream)
{
    (void)Url;
    (void)Stream;
}

TFramePaneBase::TFramePaneBase(QWidget* AOwner) : TViewerBase(AOwner)
{
    // Frame sets cover their whole area: no background erase.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}
