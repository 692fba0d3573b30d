/*
 * Builds the viewer control and tears it down, applies its settings and finds the streams its page
 * asks for. The constructor creates the panels, scroll bars and document; PrepareDocument then
 * readies that document for a new page, and Clear returns the viewer to an empty state. Most
 * setters store a value and pass it on to FSectionList, testing for null because they already run
 * before the document exists. Streams that htStreamRequest opens itself are kept in FObjects until
 * Clear or destruction. The vsProcessing bit marks a running pass, during which Clear and
 * SetDefBackground do nothing.
 */
#include "html/viewer/html_pane.h"
#include "html/viewer/embedded_widgets.h"
#include "html/viewer/form_widgets.h"

#include "html/foundation/input_buffer.h"
#include "html/foundation/url_connection.h"
#include "html/image/image_cache.h"
#include "html/layout/html_document.h"
#include "html/parser/html_parser.h"
#include "html/style/html_fonts.h"
#include "html/style/ht_globals.h"
#include "html/viewer/html_history.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>

int32_t THtmlPane::VScrollPrediction = 0;

namespace {

// The document's stream request, when the document offers one.
template <class D>
void InstallImageRequest(D* Doc, THtmlPane* Viewer)
{
    // The test depends on D, so a document type without this member still compiles and the
    // function then does nothing.
    if constexpr (requires { Doc->GetImage = TGetImageEvent(); })
        Doc->GetImage = [Viewer](QObject* Sender, const QString& SRC, QIODevice*& Stream) {
            Viewer->GetImageStream(Sender, SRC, Stream);
        };
}

template <class D>
void LoadBackgroundImage(D* Doc)
{
    if constexpr (requires { Doc->GetBackgroundImage(); })
        Doc->GetBackgroundImage();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

THtmlPane::THtmlPane(QWidget* Owner)
    : THtBase(Owner)
    , FHistory(std::make_unique<ThvHistory>())
{
    // The settings go through the virtual setters, which find no document
    // or panel yet.
    ApplyDefaults();
    // Null when the parent is not a frame, which is a normal case.
    FFrameOwner = qobject_cast<THtmlFrameBase*>(Owner);
    FViewerState |= vsCreating;
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    resize(150, 150);
    SetParentColor(false);
    SetParentFont(false);
    setCursor(Qt::IBeamCursor);

    FBorderPanel = new QFrame(this);
    FBorderPanel->setFrameShadow(QFrame::Plain);
    FBorderPanel->setFrameShape(QFrame::NoFrame);

    FPaintPanel = new TPaintPanel(FBorderPanel, this);

    FVScrollBar = new TViewerScrollBar(Qt::Vertical, FBorderPanel);
    FVScrollBar->SetSmallChange(16);
    FVScrollBar->OnScroll = [this](QObject* S, TScrollCode C, int& P) { VScrollEvent(S, C, P); };
    FVScrollBar->hide();
    FVScrollBar->setFocusPolicy(Qt::NoFocus);
    // The bar is still hidden and not laid out, so its width comes from the size hint.
    sbWidth = FVScrollBar->sizeHint().width();

    FHScrollBar = new TViewerScrollBar(Qt::Horizontal, FBorderPanel);
    FHScrollBar->SetSmallChange(15);
    FHScrollBar->OnScroll = [this](QObject* S, TScrollCode C, int& P) { HScrollEvent(S, C, P); };
    FHScrollBar->hide();
    FHScrollBar->setFocusPolicy(Qt::NoFocus);

    FScrollBars = ssBoth;

    ThtQtFormWidgetFactory::InstallDefault();  // form controls become real widgets
    InstallEmbeddedWidgets();                  // so do panels, frames and bars
    FSectionList = std::make_unique<ThtDocument>(this, FPaintPanel);
    ConnectDocumentCallbacks();
    ConnectLinkKeys();
    FSectionList->OnBackgroundChange = [this](QObject* Sender) { BackgroundChange(Sender); };
    FSectionList->ShowImages = true;
    InstallImageRequest(FSectionList.get(), this);
    FSectionList->SetPixelsPerInch(PixelsPerInch());
    // Borrowed from the document and valid only as long as FSectionList lives.
    FNameList = FSectionList->IDNameList();

    // Must follow the creation of the document: SetHtOptions hands the flags on only if one
    // exists, and a repeat with equal options returns before reaching it.
    SetHtOptions(THtmlPaneOptions(htPrintTableBackground) | htPrintMonochromeBlack);

    // Link hovering and late image insertion run these; both start disabled.
    FHTMLTimer = new QTimer(this);
    FHTMLTimer->setInterval(200);
    FImagesInserted = new QTimer(this);
    FImagesInserted->setInterval(100);

    PlaceBorderPanel();
    UpdateBorder();
    FViewerState &= ~THtmlPaneState(vsCreating);
}

// CopyFrom runs for every kind of source; the settings below need a THtmlPane. This block takes
// over neither the page nor the history. The new pane belongs to Owner as its Qt parent.
THtmlPane* THtmlPane::CreateCopy(QWidget* Owner, const TViewerBase& Source)
{
    auto* V = new THtmlPane(Owner);
    V->CopyFrom(Source);
    if (const auto* S = qobject_cast<const THtmlPane*>(&Source)) {
        V->SetQuirksMode(S->QuirksMode());
        V->FBase = S->FBase;
        V->FBaseEx = S->FBaseEx;
        V->FBaseTarget = S->FBaseTarget;
        // Border style and scroll bars are written straight to the fields, which avoids a layout
        // pass from SetScrollBars; the single UpdateBorder at the end applies the frame.
        V->FBorderStyle = S->FBorderStyle;
        V->FScrollBars = S->FScrollBars;
        V->SetHtOptions(S->FOptions);
        V->SetOnCreateIFrameControl(S->OnCreateIFrameControl());
        V->SetOnFilenameExpanded(S->OnFilenameExpanded());
        V->SetOnFormSubmit(S->OnFormSubmit());
        V->SetOnHistoryChange(S->OnHistoryChange());
        V->SetOnHotSpotClick(S->OnHotSpotClick());
        V->SetOnHotSpotCovered(S->OnHotSpotCovered());
        V->SetOnhtStreamRequest(S->OnhtStreamRequest());
        V->SetOnhtStreamRequested(S->OnhtStreamRequested());
        V->SetOnLinkDrawn(S->OnLinkDrawn());
        V->SetOnMetaRefresh(S->OnMetaRefresh());
        V->SetOnPageEvent(S->OnPageEvent());
        V->SetOnPrintHTMLFooter(S->OnPrintHTMLFooter());
        V->SetOnPrintHTMLHeader(S->OnPrintHTMLHeader());
        V->SetOnRightClick(S->OnRightClick());
        V->SetOnLoadHistoryItem(S->OnLoadHistoryItem());
        V->SetOnSectionClick(S->OnSectionClick());
        V->SetOnSectionOver(S->OnSectionOver());
        V->UpdateBorder();
    }
    return V;
}

void THtmlPane::LoadDocumentBackground()
{
    LoadBackgroundImage(FSectionList.get());
}

THtmlPane::~THtmlPane()
{
    // The timers are Qt children, deleted only after this body and the members are gone, so they
    // are stopped before anything they might use disappears.
    StopTimers();
    FInsertedImages.clear();
    FViewerState &= ~THtmlPaneState(vsMiddleScrollOn);
    // The document draws on the paint panel and lends the cache: it goes
    // first, while both still exist.
    if (FViewerState.testFlag(vsLocalImageCache))
        FSectionList->Clear();
    FSectionList.reset();
    FLocalImageCache.reset();
    FObjects.clear();
    FDocument.reset();
}

// ---------------------------------------------------------------------------
// Document preparation and clearing

void THtmlPane::PrepareDocument()
{
    // A document that already has a cache keeps it. Otherwise the viewer makes its own and sets
    // vsLocalImageCache, which Clear and the destructor read to know that the cache is theirs to
    // empty.
    if (!FSectionList->ImageCache) {
        FLocalImageCache = std::make_unique<ThtImageCache>();
        FLocalImageCache->SetCacheCount(ImageCacheCount());
        FSectionList->ImageCache = FLocalImageCache.get();
        SetViewerStateBit(vsLocalImageCache, true);
    }
    FSectionList->Clear();
    FSectionList->SetStyleElements(StyleElements());
    AgeImageCache();
    SetDocumentFonts();
}

void THtmlPane::SetDocumentFonts()
{
    QString FontName;
    int32_t FontSize;
    ThtColor FontColor;
    if (ParentFont()) {
        const QFont F = font();
        FontName = F.family();
        // Qt reports -1 points for a font sized in pixels. A 12 point font gives 12, while one set
        // to 16 pixels falls back to DefFontSize.
        FontSize = F.pointSize() > 0 ? F.pointSize() : DefFontSize();
        const QColor C = palette().color(QPalette::WindowText);
        FontColor = RGBColor(C.red(), C.green(), C.blue());
    } else {
        FontName = DefFontName();
        FontSize = DefFontSize();
        FontColor = DefFontColor();
    }
    ThtColor Background;
    // The document and the paint panel must agree on the background, so each branch sets the panel
    // as well as the value passed to SetFonts.
    if (ParentColor()) {
        Background = Color();
        FPaintPanel->SetParentColor(true);
    } else {
        Background = DefBackground();
        FPaintPanel->SetColor(Background);
    }
    // The underline argument is the inverse of its option: with htNoLinkUnderline set, the
    // document gets false.
    FSectionList->SetFonts(FontName, DefPreFontName(), FontSize, FontColor, DefHotSpotColor(), DefVisitedLinkColor(),
                           DefOverLinkColor(), Background, FOptions.testFlag(htOverLinksActive),
                           !FOptions.testFlag(htNoLinkUnderline), CodePage(), CharSet(), MarginHeight(),
                           MarginWidth());
}

void THtmlPane::StopTimers()
{
    if (FHTMLTimer)
        FHTMLTimer->stop();
    if (FImagesInserted)
        FImagesInserted->stop();
}

void THtmlPane::Clear()
{
    // A clear during a load or layout pass is dropped, not postponed, so a caller cannot take the
    // viewer to be empty afterwards.
    if (IsProcessing())
        return;
    StopTimers();
    FSectionList->SetStyleElements(StyleElements());
    FSectionList->Clear();
    // Only the viewer's own cache is emptied; one supplied from outside may hold images that
    // others still use.
    if (FViewerState.testFlag(vsLocalImageCache) && FSectionList->ImageCache)
        FSectionList->ImageCache->Clear();
    FDocument.reset();
    FCurrentFile.clear();
    FCurrentFileType = ThtDocType::HTMLType;
    // Frees the streams htStreamRequest opened, after the document that may have asked for them
    // has been cleared.
    FObjects.clear();
    SetDocumentFonts();
    FBase.clear();
    FBaseEx.clear();
    FBaseTarget.clear();
    FTitle.clear();
    FHScrollBar->hide();
    FVScrollBar->hide();
    FCaretPos = 0;
    Sel1 = -1;
    if (OnSoundRequest())
        OnSoundRequest()(this, QString(), 0, true);
    update();
    FPaintPanel->update();
}

// A set FImageStream wins over the event. With neither, Stream keeps the value the caller gave it,
// so it must be initialised.
void THtmlPane::GetImageStream(QObject* Sender, const QString& SRC, QIODevice*& Stream)
{
    if (FImageStream)
        Stream = FImageStream;
    else if (OnImageRequest())
        OnImageRequest()(Sender, SRC, Stream);
}

// Tries the event first, then a local file or program resource. Url is rewritten to the expanded
// name on the way. A stream from the event handler is not taken into FObjects, so its lifetime is
// not managed here.
void THtmlPane::htStreamRequest(QString& Url, QIODevice*& Stream, QString& PathOfUrl)
{
    PathOfUrl.clear();
    if (OnhtStreamRequest()) {
        // With a name expander the handler has the last word: the method returns even if Stream is
        // still null. Without one, the handler gets the raw Url and a null Stream leads on to the
        // lookup below.
        if (FSectionList->OnExpandName) {
            // The expander reads one string while writing the other; passing Url for both would
            // change its input under it.
            const QString Src = Url;
            FSectionList->OnExpandName(this, Src, Url);
            PathOfUrl = GetUrlBase(Url);
            OnhtStreamRequest()(this, Url, Stream);
            return;
        }
        OnhtStreamRequest()(this, Url, Stream);
        if (Stream)
            return;
    }

    {
        // A BASE the page set before the link applies to it.
        const QString Saved = FBase;
        if (FRunningParser && !FRunningParser->Base().isEmpty())
            FBase = FRunningParser->Base();
        // Puts FBase back when the block ends, also if the expansion throws; otherwise the running
        // page's base would stay in the viewer.
        struct TRestore
        {
            QString& Base;
            const QString& Value;
            ~TRestore() { Base = Value; }
        } Restore{FBase, Saved};
        Url = HtmlExpandFilename(Url, QString());
    }
    QString Scheme, Rest;
    SplitUrlScheme(Url, Scheme, Rest);
    std::unique_ptr<QIODevice> Found;
    if (Scheme != QLatin1String("res")) {
        // The folder that the sheet's own references resolve against: "/docs/css/main.css" gives
        // "/docs/css/". It is set even if no such file exists, and stays empty for a resource.
        PathOfUrl = QFileInfo(Url).path() + u'/';
        const QString Local = LocalFileOfReference(Url);
        // A missing file is no error and leaves Stream unchanged, while a file that exists but
        // cannot be opened throws EhtLoadError.
        if (QFileInfo(Local).isFile()) {
            auto File = std::make_unique<QFile>(Local);
            if (!File->open(QIODevice::ReadOnly))
                throw EhtLoadError(QStringLiteral("Can't open file '%1'.").arg(Url));
            Found = std::move(File);
        }
    } else {
        QString Ext;
        const QString Name = SplitResourceUrl(Url, Ext);
        Found = ThtResourceConnection::CreateResourceStream(ProgramResourceModule(), Name, DocTypeFromExt(Ext));
    }
    if (Found) {
        // The raw pointer has to be taken before the move, which leaves Found null.
        Stream = Found.get();
        FObjects.push_back(std::move(Found));
    }
}

// Stream is passed by value here, so a handler that assigns to its reference parameter changes
// this local copy and not the caller's pointer.
void THtmlPane::htStreamRequested(const QString& Url, QIODevice* Stream)
{
    if (OnhtStreamRequested())
        OnhtStreamRequested()(this, Url, Stream);
}

// ---------------------------------------------------------------------------
// Settings

void THtmlPane::SetProcessing(bool Value)
{
    // The bit is a plain flag and not a counter: a second true is ignored, and the first false
    // ends the state. The event fires only on a change, after the bit is updated, so a handler
    // sees the new state in IsProcessing.
    if (FViewerState.testFlag(vsProcessing) == Value)
        return;
    SetViewerStateBit(vsProcessing, Value);
    if (OnProcessing())
        OnProcessing()(this, Value);
}

void THtmlPane::SetHtOptions(THtmlPaneOptions Value)
{
    if (Value == FOptions)
        return;
    FOptions = Value;
    if (FSectionList) {
        FSectionList->LinksActive = Value.testFlag(htOverLinksActive);
        // Printing the page background includes table backgrounds. With only
        // htPrintTableBackground, as the constructor sets it, this becomes true while
        // PrintBackground stays false.
        FSectionList->PrintTableBackground =
            Value.testFlag(htPrintTableBackground) || Value.testFlag(htPrintBackground);
        FSectionList->PrintBackground = Value.testFlag(htPrintBackground);
        FSectionList->PrintMonoBlack = Value.testFlag(htPrintMonochromeBlack);
        FSectionList->ShowDummyCaret = Value.testFlag(htShowDummyCaret);
    }
}

void THtmlPane::SetScrollBars(TScrollStyle Value)
{
    if (Value == FScrollBars)
        return;
    FScrollBars = Value;
    // Before the native window exists the value is only stored, with no layout pass made here.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    SetProcessing(true);
    try {
        LayoutDocument();
    } catch (...) {
        // Without this reset an exception from the layout would leave vsProcessing set, and Clear
        // would refuse to work from then on.
        SetProcessing(false);
        throw;
    }
    SetProcessing(false);
    update();
}

void THtmlPane::SetBorderStyle(THtmlBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    UpdateBorder();
}

void THtmlPane::SetDefBackground(ThtColor Value)
{
    // During processing the new colour is dropped without being stored, unlike the link colours
    // below, which are accepted at any time.
    if (IsProcessing())
        return;
    TViewerBase::SetDefBackground(Value);
    if (FSectionList)
        FSectionList->SetBackground(Value);
    if (FPaintPanel)
        FPaintPanel->SetColor(Value);
    update();
}

void THtmlPane::SetDefHotSpotColor(ThtColor Value)
{
    TViewerBase::SetDefHotSpotColor(Value);
    if (FSectionList)
        FSectionList->HotSpotColor = Value;
}

void THtmlPane::SetDefOverLinkColor(ThtColor Value)
{
    TViewerBase::SetDefOverLinkColor(Value);
    if (FSectionList)
        FSectionList->LinkActiveColor = Value;
}

void THtmlPane::SetDefVisitedLinkColor(ThtColor Value)
{
    TViewerBase::SetDefVisitedLinkColor(Value);
    if (FSectionList)
        FSectionList->LinkVisitedColor = Value;
}

void THtmlPane::SetDefPreFontName(const QString& Value)
{
    // Font names are compared without case, so changing "Courier New" to "courier new" does
    // nothing and the old spelling stays.
    if (Value.compare(DefPreFontName(), Qt::CaseInsensitive) == 0)
        return;
    TViewerBase::SetDefPreFontName(Value);
    if (FSectionList)
        FSectionList->PreFontName = Value;
}

bool THtmlPane::GetUseQuirksMode() const
{
    return FSectionList && FSectionList->UseQuirksMode();
}

void THtmlPane::SetBase(const QString& Value)
{
    FBase = Value;
    // FBaseEx keeps this value even while htStreamRequest briefly swaps FBase for the running
    // parser's base.
    FBaseEx = Value;
}

QString THtmlPane::Text() const
{
    // A loaded page is decoded from its source buffer on each call, through a temporary TBuffer;
    // FText serves only while no buffer is held.
    if (FDocument)
        return TBuffer(*FDocument).AsString();
    return FText;
}

int32_t THtmlPane::DocumentCodePage() const
{
    // With no page loaded the configured code page is the answer. A loaded page reports its
    // converter's code page, or -1 when it has no converter.
    if (!FDocument)
        return CodePage();
    if (TBuffConverter* C = FDocument->Converter())
        return C->CodePage();
    return -1;
}

void THtmlPane::htProgressInit()
{
    if (OnProgress())
        OnProgress()(this, TProgressStage::psStarting, 0);
}

void THtmlPane::htProgress(int Percent)
{
    // Percent is passed on unchecked; the start and end calls report fixed values of 0 and 100.
    if (OnProgress())
        OnProgress()(this, TProgressStage::psRunning, Percent);
}

void THtmlPane::htProgressEnd()
{
    if (OnProgress())
        OnProgress()(this, TProgressStage::psEnding, 100);
}
