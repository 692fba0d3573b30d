#pragma once
// The HTML viewer control: one document shown on a paint panel inside a
// border panel, with a horizontal and a vertical scroll bar. It owns the
// document root, loads pages through the parser, lays them out for its width
// and paints them through a memory bitmap.
#include "html/foundation/url_routines.h"
#include "html/viewer/html_border_style.h"
#include "html/viewer/viewer_base.h"
#include "platform/vesk_error.h"

#include <QEvent>
#include <QFlags>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <memory>
#include <vector>

class QFrame;
class QIODevice;
class QTimer;
class TPaintPanel;
class TUrlTarget;
class TIDObject;
class ThtFont;
class TIDObjectList;
class TSectionBase;
class ThtImageCache;
class ThtDocument;
class ThvHistoryItem;
class ThvHistory;
class TFormData;
class TRightClickParameters;
class TViewerScrollBar;
class TIDObject;
class TFontObj;
class THtmlParser;
struct ThtMediaQuery;
enum class TScrollCode : uint8_t;
enum class ThtDisplayStyle : uint8_t;

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class ThtRetextMode : uint8_t { rtmNone, rtmRetext, rtmNewText };

enum THtmlPaneOption : uint16_t {
    htOverLinksActive = 0x0001,
    htNoLinkUnderline = 0x0002,
    htPrintTableBackground = 0x0004,
    htPrintBackground = 0x0008,
    htPrintMonochromeBlack = 0x0010,
    htShowDummyCaret = 0x0020,
    htShowVScroll = 0x0040,
    htNoWheelMouse = 0x0080,
    htNoLinkHilite = 0x0100,
    htNoFocusRect = 0x0200,
    htAllowHotSpotDblClick = 0x0400,
};
Q_DECLARE_FLAGS(THtmlPaneOptions, THtmlPaneOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(THtmlPaneOptions)

enum THtmlPaneStateBit : uint16_t {
    vsBGFixed = 0x0001,
    vsDontDraw = 0x0002,
    vsCreating = 0x0004,
    vsProcessing = 0x0008,
    vsLocalImageCache = 0x0010,
    vsHotSpotAction = 0x0020,
    vsMouseScrolling = 0x0040,
    vsLeftButtonDown = 0x0080,
    vsMiddleScrollOn = 0x0100,
    vsHiliting = 0x0200,
};
Q_DECLARE_FLAGS(THtmlPaneState, THtmlPaneStateBit)
Q_DECLARE_OPERATORS_FOR_FLAGS(THtmlPaneState)

// Raised by the loader.
class EhtException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};
class EhtLoadError : public EhtException
{
public:
    using EhtException::EhtException;
};
// Raised by off-screen rendering and printing.
class EExcessiveSizeError : public EhtException
{
public:
    using EhtException::EhtException;
};
class EIllegalArgument : public EhtException
{
public:
    using EhtException::EhtException;
};

// A windowed control that frames viewers (none in this program).
class THtmlFrameBase : public ThtControlBase
{
    Q_OBJECT

public:
    using ThtControlBase::ThtControlBase;
    virtual void Reload() = 0;
};

class THtmlPane;
class ThtPrinter;
class TMetaFilePrinter;
class QPicture;

enum class ThtPrintPreviewMode : uint8_t { ppAuto, ppNoOutput, ppPreview, ppSinglePrint, ppMultiPrint };

using TCreateIFrameControlEvent = std::function<TViewerBase*(QObject* Sender, QWidget* Owner)>;
using TFilenameExpanded = std::function<void(QObject* Sender, QString& Filename)>;
using TFormSubmitEvent = std::function<void(QObject* Sender, const QString& Action, const QString& Target,
                                            const QString& EncType, const QString& Method, const QStringList& Results)>;
using THotSpotClickEvent = std::function<void(QObject* Sender, const QString& SRC, bool& Handled)>;
using THotSpotEvent = std::function<void(QObject* Sender, const QString& SRC)>;
using ThtStreamRequestEvent = std::function<void(QObject* Sender, const QString& SRC, QIODevice*& Stream)>;
using ThtStreamRequestedEvent = std::function<void(QObject* Sender, const QString& SRC, QIODevice*& Stream)>;
using TLinkDrawnEvent =
    std::function<void(QObject* Sender, int Page, const QString& Url, const QString& Target, const QRect& ARect)>;
using TMetaRefreshType = std::function<void(QObject* Sender, int Delay, const QString& URL)>;
using TPageEvent = std::function<void(QObject* Sender, int NumPage, bool& StopPrinting)>;
using TPrintHTMLEvent = std::function<void(QObject* Sender, THtmlPane* HFViewer, int NumPage, bool LastPage, int& XL,
                                           int& XR, bool& StopPrinting)>;
using TRightClickEvent = std::function<void(QObject* Sender, TRightClickParameters* Parameters)>;
using THistoryItemEvent = std::function<void(QObject* Sender, ThvHistoryItem* HI, bool& Handled)>;
using TSectionClickEvent = std::function<void(QObject* Sender, TSectionBase* Obj, Qt::MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int X, int Y, int IX, int IY)>;
using TSectionOverEvent = std::function<void(QObject* Sender, TSectionBase* Obj, Qt::KeyboardModifiers Shift, int X,
                                             int Y, int IX, int IY)>;

// Where the paint panel goes inside the border panel and which bars it needs.
struct TPaintGeometry
{
    int32_t BorderOffset = 0;
    int32_t BorderSize = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool HBar = false;
    bool VBar = false;
};

class TImageObj;

// What a right click hit; the viewer frees it after OnRightClick.
class TRightClickParameters
{
public:
    QString URL;
    QString Target;
    TImageObj* Image = nullptr; // Not owned.
    int32_t ImageX = 0;
    int32_t ImageY = 0;
    QString ClickWord;
};

#define VESK_PANE_EVENT(Type, Name)                                           \
public:                                                                       \
    const Type& Name() const { return F##Name; }                              \
    virtual void Set##Name(const Type& Value) { F##Name = Value; }            \
                                                                              \
protected:                                                                    \
    Type F##Name;

class THtBase : public THtmlPaneBase
{
    Q_OBJECT

public:
    using THtmlPaneBase::THtmlPaneBase;
};

class THtmlPane : public THtBase
{
    Q_OBJECT

public:
    explicit THtmlPane(QWidget* Owner = nullptr);
    // A viewer with Source's settings and events (inline frames).
    static THtmlPane* CreateCopy(QWidget* Owner, const TViewerBase& Source);
    ~THtmlPane() override;

    // --- Navigation: following links, history, visited links ---
    // Follows FURL later, after the handler that asked for it has returned.
    void TriggerUrlAction();
    // Follows FURL now: a place in this page or another file.
    void UrlAction();
    // Link or key handlers set the link to follow before calling UrlAction.
    QString URL() const { return FURL; }
    QString Target() const { return FTarget; }
    void SetLinkToFollow(const QString& AUrl, const QString& ATarget);
    // UrlAction for event handlers: a link that cannot be followed is shown
    // in a message box (and logged) instead of leaving the handler.
    void UrlActionReported();
    virtual bool HotSpotClickHandled();
    // Scrolls to the element named Dest ("#" optional); false when absent.
    bool PositionTo(const QString& Dest);
    // Takes over OldFormData in every case.
    void BumpHistory(const QString& OldFileName, const QString& OldTitle, int32_t OldPos,
                     std::unique_ptr<TFormData> OldFormData, ThtDocType OldDocType);
    void LoadHistoryItem(ThvHistoryItem* Item);
    void ClearHistory();
    void AddVisitedLink(const QString& S);
    void CheckVisitedLinks();
    int HistoryIndex() const;
    void SetHistoryIndex(int Value);
    void SetHistoryMaxCount(int32_t Value) override;
    void SetVisitedMaxCount(int32_t Value) override;
    ThvHistory* History() const { return FHistory.get(); }
    // Form field values of the page (none while the document has no forms).
    std::unique_ptr<TFormData> GetFormData();
    void SetFormData(const TFormData* T);

    // Loading.
    void LoadFromFile(const QString& FileName, ThtDocType DocType = ThtDocType::HTMLType);
    void LoadFromResource(const QString& HInstance, const QString& ResourceName,
                          ThtDocType DocType = ThtDocType::HTMLType);
    void LoadFromStream(QIODevice* AStream, const QString& Reference, ThtDocType DocType = ThtDocType::HTMLType);
    void LoadFromString(const QString& S, const QString& Reference = QString(),
                        ThtDocType DocType = ThtDocType::HTMLType);
    // Takes over Document; a load refused while another runs frees it.
    void LoadFromDocument(std::unique_ptr<TBuffer> Document, const QString& Reference, ThtDocType DocType = ThtDocType::HTMLType);
    void Load(const QString& Url) override;
    virtual void LoadFile(const QString& FileName, ThtDocType DocType);
    static ThtDocType GetFileType(const QString& FileName);
    // Whether pages can be parsed (the parser's document builders are linked in).
    static bool HasParser();

    virtual void PrepareDocument();
    virtual void Clear();
    virtual void GetImageStream(QObject* Sender, const QString& SRC, QIODevice*& Stream);
    // Style sheets linked from a page: the stream to read and the folder its
    // own references resolve against. Streams found here live until Clear.
    void htStreamRequest(QString& Url, QIODevice*& Stream, QString& PathOfUrl) override;
    void htStreamRequested(const QString& Url, QIODevice* Stream) override;

    // Layout pass and scroll bars.
    TPaintGeometry GetPaintGeometry(int32_t DocWidth, int32_t DocHeight) const;
    void LayoutDocument();
    void UpdateScrollBars();
    void ResizeLayout();
    void ScrollTo(int32_t Y);
    bool CanAutoSize(int& NewWidth, int& NewHeight);
    void Relayout() override;
    void RescaleLayout() override;
    int32_t Position() const;
    void SetPosition(int32_t Value);
    int32_t VScrollBarPosition() const;
    void SetVScrollBarPosition(int32_t Value);
    int32_t VScrollBarRange() const;
    int32_t HScrollBarPosition() const;
    void SetHScrollBarPosition(int32_t Value);
    int32_t HScrollBarRange() const;
    // Shared by every viewer: >= 0 makes the next pass try the narrow width.
    static int32_t VScrollPrediction;
    // A pane inside a window that has not shown yet gets its size from the
    // window's layouts only when it shows. With this set, a page loaded
    // before the pane got its size is laid out once, when it gets it (Qt
    // hands a pending size over before the pane shows or is rendered),
    // instead of at the provisional size first. Until then the page is
    // parsed but has no layout: its sizes read 0 and it stands at its top.
    bool LayoutWhenSized() const { return FLayoutWhenSized; }
    void SetLayoutWhenSized(bool Value) { FLayoutWhenSized = Value; }
    bool LayoutPending() const { return FLayoutPending; }

    // Painting.
    void PaintDocument(QPainter& Canvas, const QRect& ARect);
    void DrawBackgroundArea(QPainter& Canvas, int32_t YTop, int32_t Width, int32_t Height, int32_t DocHeight);
    void PrintBackground(QPainter& Canvas, int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                         ThtColor AColor);
    void BackgroundChange(QObject* Sender);
    void UpdateBorder();
    QVector<QRgb> Palette() const;
    void SetPalette(const QVector<QRgb>& P);
    void PaintPanelDblClick(Qt::KeyboardModifiers Keys, int X, int Y);

    // Settings and state.
    THtmlBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(THtmlBorderStyle Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    THtmlPaneOptions HtOptions() const { return FOptions; }
    void SetHtOptions(THtmlPaneOptions Value);
    THtmlPaneState ViewerState() const { return FViewerState; }
    bool IsProcessing() const { return FViewerState.testFlag(vsProcessing); }
    void SetProcessing(bool Value);
    void SetDefBackground(ThtColor Value) override;
    void SetDefHotSpotColor(ThtColor Value) override;
    void SetDefOverLinkColor(ThtColor Value) override;
    void SetDefVisitedLinkColor(ThtColor Value) override;
    void SetDefPreFontName(const QString& Value) override;
    bool GetUseQuirksMode() const override;
    QString HtmlExpandFilename(const QString& Filename, const QString& CurrentFilename) override;
    bool ShowFocusRect() const override { return !FOptions.testFlag(htNoFocusRect); }
    void ControlMouseMove(TFormControlObj* Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void htProgress(int Percent) override;
    void htProgressInit();
    void htProgressEnd();

    QString Base() const { return FBase; }
    void SetBase(const QString& Value);
    QString BaseTarget() const { return FBaseTarget; }
    QString CurrentFile() const { return FCurrentFile; }
    ThtDocType CurrentFileType() const { return FCurrentFileType; }
    QString DocumentTitle() const { return FTitle; }
    void SetDocumentTitle(const QString& Value) { FTitle = Value; }
    QString Text() const;
    int32_t DocumentCodePage() const;
    int32_t MaxVertical() const { return FMaxVertical; }
    int32_t ScrollWidth() const { return FScrollWidth; }
    ThtDocument* SectionList() const { return FSectionList.get(); }
    THtmlFrameBase* FrameOwner() const { return FFrameOwner; }
    const QStringList& Visited() const { return FVisited; }
    TViewerScrollBar* HScrollBar() const { return FHScrollBar; }
    TViewerScrollBar* VScrollBar() const { return FVScrollBar; }
    TPaintPanel* PaintPanel() const { return FPaintPanel; }
    QFrame* BorderPanel() const { return FBorderPanel; }
    QTimer* HTMLTimer() const { return FHTMLTimer; }
    QTimer* ImagesInsertedTimer() const { return FImagesInserted; }
    int32_t CaretPos() const { return FCaretPos; }
    int32_t RefreshDelay() const { return FRefreshDelay; }
    QString RefreshURL() const { return FRefreshURL; }
    // How many objects htStreamRequest handed out since the last Clear.
    int HandedOutStreams() const { return int(FObjects.size()); }

    // Search, selection and positions. Positions are character positions of
    // the laid-out document unless named source positions.
    bool Find(const QString& S, bool MatchCase);
    bool FindEx(const QString& S, bool MatchCase, bool AReverse);
    void SelectAll();
    int32_t SelStart() const;
    void SetSelStart(int32_t Value);
    // Negative when the caret stands at the selection's end.
    int32_t SelLength() const;
    void SetSelLength(int32_t Value);
    void SetCaretPos(int32_t Value);
    void SetNoSelect(bool Value) override;
    int32_t FindSourcePos(int32_t DisplayPos) const;
    int32_t FindDisplayPos(int32_t SourcePos, bool Prev) const;
    bool DisplayPosToXy(int32_t DisplayPos, int32_t& X, int32_t& Y) const;
    // Clipboard: the selected text and the selected source as HTML.
    void CopyToClipboard();
    QString SelText() const;
    int32_t GetSelTextBuf(char16_t* Buffer, int32_t BufSize) const;
    // UTF-8 clipboard data: header with byte offsets, then the HTML.
    QByteArray SelHtml() const;

    VESK_PANE_EVENT(TCreateIFrameControlEvent, OnCreateIFrameControl)
    VESK_PANE_EVENT(TFilenameExpanded, OnFilenameExpanded)
public:
    const TFormSubmitEvent& OnFormSubmit() const { return FOnFormSubmit; }
    // Also routes the document's form submission to this viewer (cleared
    // with the event).
    virtual void SetOnFormSubmit(const TFormSubmitEvent& Value);

protected:
    TFormSubmitEvent FOnFormSubmit;
    VESK_PANE_EVENT(THotSpotClickEvent, OnHotSpotClick)
    VESK_PANE_EVENT(THotSpotEvent, OnHotSpotCovered)
    VESK_PANE_EVENT(ThtStreamRequestEvent, OnhtStreamRequest)
    VESK_PANE_EVENT(ThtStreamRequestedEvent, OnhtStreamRequested)
    VESK_PANE_EVENT(TLinkDrawnEvent, OnLinkDrawn)
    VESK_PANE_EVENT(TMetaRefreshType, OnMetaRefresh)
    VESK_PANE_EVENT(TPageEvent, OnPageEvent)
    VESK_PANE_EVENT(TPrintHTMLEvent, OnPrintHTMLHeader)
    VESK_PANE_EVENT(TPrintHTMLEvent, OnPrintHTMLFooter)
    VESK_PANE_EVENT(TRightClickEvent, OnRightClick)
    VESK_PANE_EVENT(THistoryItemEvent, OnLoadHistoryItem)
    VESK_PANE_EVENT(TSectionClickEvent, OnSectionClick)
    VESK_PANE_EVENT(TSectionOverEvent, OnSectionOver)

public:
    // --- Settings with write rules, callbacks from the parser and the
    // document, commands ---
    void SetText(const QString& Value);
    void SetServerRoot(const QString& Value) override;
    void SetImageCacheCount(int32_t Value) override;
    void SetPrintScale(double Value) override;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // The palette to realize: the shared one when set, else the platform's.
    QVector<QRgb> GetPalette();

    // Events the document raises itself; the setters hand them on.
    void SetOnBitmapRequest(const TGetBitmapEvent& Value) override;
    void SetOnBitmapRequested(const TGetBitmapEvent& Value) override;
    void SetOnImageRequested(const TGetImageEvent& Value) override;
    // Form control events: the document raises them with the control object.
    void SetOnObjectBlur(const ThtObjectEvent& Value) override;
    void SetOnObjectChange(const ThtObjectEvent& Value) override;
    void SetOnObjectClick(const TObjectClickEvent& Value) override;
    void SetOnObjectFocus(const ThtObjectEvent& Value) override;
    // Drops and drags over the paint panel reach these with the viewer as sender.
    void SetOnDragDrop(const TDragDropEvent& Value) override;
    void SetOnDragOver(const TDragOverEvent& Value) override;
    // A file field's Browse button: kept only in the document.
    std::function<void(QObject*, TFormControlObj*, QString&)> OnFileBrowse() const;
    void SetOnFileBrowse(const std::function<void(QObject*, TFormControlObj*, QString&)>& Value);
    std::function<void(QObject*, const QString&, QString&)> OnExpandName() const;
    void SetOnExpandName(const std::function<void(QObject*, const QString&, QString&)>& Value);

    // Parser and document callbacks.
    void MatchMediaQuery(void* Sender, const ThtMediaQuery& MediaQuery, bool& MediaMatchesQuery);
    virtual void HandleMeta(QObject* Sender, const QString& HttpEq, const QString& Name, const QString& Content);
    void FormSubmitCallback(QObject* Sender, const QString& Action, const QString& Target, const QString& EncType,
                            const QString& Method, const QStringList& Results);
    // A form control or link got the keyboard focus: bring it into view.
    // The document's notification; the typed entries below do the scrolling.
    void ControlEnter(QObject* Sender);
    void FormControlEnter(int32_t DrawYY);
    void LinkEnter(const TFontObj* Link);
    // The child viewer of an inline frame (parented to the paint panel).
    TViewerBase* CreateIFrameControl();

    // Commands.
    void Reload();
    void Reformat();
    void SetImageCache(ThtImageCache* ImageCache);
    void AgeImageCache();
    void UpdateSize();
    TIDObject* GetIDControl(const QString& ID) const;
    ThtDisplayStyle GetIDDisplay(const QString& ID) const;
    void SetIDDisplay(const QString& ID, ThtDisplayStyle Value);
    void ToggleIDExpand(const QString& URL, bool& Handled);
    ThtRetextMode PendingRetext() const { return FMustRetext; }

    // --- Off-screen rendering and printing ---
    // Size of the document laid out at FormatWidth (scroll width, height);
    // (0, 0) for a width <= 0. Works on a copy: the screen keeps its layout.
    QSize FullDisplaySize(int32_t FormatWidth);
    // Renders the slice from YTop of the document laid out at FormatWidth.
    void Draw(QPainter& Canvas, int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height);
    // Null while processing or for an empty document; Height > 4000 throws.
    std::unique_ptr<QImage> MakeBitmap(int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height);
    std::unique_ptr<QPicture> MakeMetaFile(int32_t YTop, int32_t FormatWidth, int32_t Width, int32_t Height);
    // One picture per page of Width x Height; empty while processing or for an
    // empty document.
    std::vector<std::unique_ptr<QPicture>> MakePagedMetaFiles(int32_t Width, int32_t Height);

    void Print(int32_t FromPage, int32_t ToPage, ThtPrinter* Prn = nullptr);
    int32_t Print(ThtPrinter* Prn, int32_t FromPage, int32_t ToPage, ThtPrintPreviewMode Mode);
    virtual int32_t PrintPreview(TMetaFilePrinter* Prn, bool NoOutput = false, int32_t FromPage = 1,
                                 int32_t ToPage = 99999);
    int32_t NumPrinterPages();
    int32_t NumPrinterPages(double& WidthRatio);
    void NumPrinterPages(TMetaFilePrinter* MFPrinter, int32_t& Width, int32_t& Height);
    void OpenPrint();
    void ClosePrint();
    void AbortPrint();
    THtmlPane* CreateHeaderFooterViewer();
    QPoint PrintedSize() const { return FPrintedSize; }
    int32_t PrintPage() const { return FPage; }
    double WidthRatio() const { return FWidthRatio; }
    ThtPrinter* vwP() const { return FvwP; }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

    void SetViewerStateBit(THtmlPaneStateBit Bit, bool Value) { FViewerState.setFlag(Bit, Value); }
    void SetDocumentFonts();
    void StopTimers();
    void Retext(ThtRetextMode Value);

    // Mouse, keyboard, selection and scrolling input (html_pane_input.cpp).
public:
    // The paint panel's mouse events, in panel coordinates.
    virtual void PaintPanelMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                     int Y);
    // Buttons: the buttons held during the move.
    virtual void PaintPanelMouseMove(QObject* Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X,
                                     int Y);
    virtual void PaintPanelMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void UpdateSelectionAt(int X, int Y);
    // Hit tests at a panel point. GetURL gives a set of ThtguResult bits and
    // hands the link's target to UrlTarg.
    uint8_t GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle);
    bool PtInObject(int X, int Y, TSectionBase*& Obj, int& IX, int& IY);
    int32_t XYToDisplayPos(int X, int Y);
    bool GetCharAtPos(int32_t Pos, QChar& Ch, ThtFont*& Font);
    QString GetTextByIndices(int32_t AStart, int32_t ALast);
    bool WordAtPoint(int X, int Y, int32_t& St, int32_t& En, QString& AWord);
    void ScrollXY(const QPoint& Delta);
    // Vertical keys, F5 and the horizontal arrows; Key is a Qt::Key.
    virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    // A wheel turn; false when the page is too short to scroll.
    virtual bool DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint& MousePos);
    void PaintPanelMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint& MousePos, bool& Handled);
    // A pan step: Start is true for the event that begins the gesture.
    void PaintPanelPan(const QPoint& Pos, bool Start, bool& Handled);
    // What the mouse covers: the link, its target, title and text.
    QString HotSpotURL() const { return FURL; }
    QString HotSpotTarget() const { return FTarget; }
    QString TitleAttr() const { return FTitleAttr; }
    QString HotSpotLinkText() const { return FLinkText; }
    const QStringList& HotSpotLinkAttributes() const { return FLinkAttributes; }
    // The posted events that stand for the auto-scroll loop and the link action.
    static QEvent::Type AutoScrollEventType() { return QEvent::Type(QEvent::User + 102); }
    static QEvent::Type UrlActionEventType() { return QEvent::Type(QEvent::User + 103); }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void customEvent(QEvent* Event) override;
    void HTMLTimerTimer();
    void MouseScrollLoop();
    void EndMiddleScroll();
    void PostUrlActionEvent();
    QPoint FLastPanPoint;
    // End of the input block.

private:
    friend class TPaintPanel;

    // Sets a state bit for a scope; clears it at the end unless it was set
    // before, also when the scope ends by an exception.
    class TStateBitGuard
    {
    public:
        TStateBitGuard(THtmlPaneState& State, THtmlPaneStateBit Bit)
            : FState(State), FBit(Bit), FWasSet(State.testFlag(Bit))
        {
            FState.setFlag(Bit, true);
        }
        ~TStateBitGuard()
        {
            if (!FWasSet)
                FState.setFlag(FBit, false);
        }
        TStateBitGuard(const TStateBitGuard&) = delete;
        TStateBitGuard& operator=(const TStateBitGuard&) = delete;

    private:
        THtmlPaneState& FState;
        THtmlPaneStateBit FBit;
        bool FWasSet;
    };

    // Dots per metre of the canvas layout measures text on.
    int LayoutCanvasDpm() const;
    // With StopWhenTallerThan, a trial layout that stops as soon as the page
    // is certainly taller than that; FMaxVertical then only says so.
    void LayoutAtWidth(int32_t Width, int32_t Height, int32_t StopWhenTallerThan = 0);
    void PlaceBorderPanel();
    // Positions need the layout a page that waited for the pane's size lacks.
    void LayoutIfPending();
    void VScrollEvent(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void HScrollEvent(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void DoRetext();

    void LoadUrlAs(const QString& Url, ThtDocType DocType);
    void LoadString(const QString& Text, const QString& Name, ThtDocType DocType);
    void LoadResource(const QString& Instance, const QString& ResourceName, ThtDocType DocType);
    void LoadStream(const QString& Name, QIODevice* Stream, ThtDocType DocType);
    void LoadDocument(std::unique_ptr<TBuffer> Document, const QString& Reference, ThtDocType DocType);
    void DoParseHtml();
    void DoParseXHtml();
    void ParseHtmlDocument(bool IsXHTML);
    void DoParseText();
    void FinishParsing(const QString& Title, const QString& ABase, const QString& ABaseTarget);
    // Enter on a focused link follows it from the event loop.
    void ConnectLinkKeys();
    // The document's form, focus and mouse callbacks reach this viewer.
    void ConnectDocumentCallbacks();
    // The paint panel's drag events follow OnDragDrop/OnDragOver.
    void ConnectDragEvents();
    void FocusLinkControl(int32_t LinkID);
    void ShowNavigationError(const QString& Message);
    // Runs Load and makes the history entry for the page it replaced.
    void LoadWithHistory(const std::function<void()>& Load);
    QString ExpandedLinkUrl(const QString& Url);
    void LoadDocumentBackground();
    void PaintBackgroundImage(QPainter& Canvas, const QRect& ARect, int32_t XStart, int32_t YStart, int32_t XLast,
                              int32_t YLast, ThtColor Color, bool Print);

    QFrame* FBorderPanel = nullptr;                // Owned as child widget.
    TPaintPanel* FPaintPanel = nullptr;            // Owned as child of the border panel.
    QTimer* FHTMLTimer = nullptr;                  // Owned as child object.
    TViewerScrollBar* FHScrollBar = nullptr;       // Owned as child of the border panel.
    TViewerScrollBar* FVScrollBar = nullptr;       // Owned as child of the border panel.
    int32_t sbWidth = 0;
    THtmlFrameBase* FFrameOwner = nullptr;         // Not owned.
    QStringList FVisited;
    std::unique_ptr<ThvHistory> FHistory;
    std::vector<std::unique_ptr<QIODevice>> FObjects;
    QString FBase;
    QString FBaseEx;
    QString FBaseTarget;
    QString FText;
    THtmlBorderStyle FBorderStyle = htFocused;
    TScrollStyle FScrollBars = ssBoth;
    THtmlPaneOptions FOptions;
    THtmlPaneState FViewerState;
    ThtRetextMode FMustRetext = ThtRetextMode::rtmNone;
    std::unique_ptr<ThtDocument> FSectionList;
    QString FCurrentFile;
    ThtDocType FCurrentFileType = ThtDocType::HTMLType;
    std::unique_ptr<TBuffer> FDocument;
    int32_t FRefreshDelay = 0;
    QString FRefreshURL;
    QString FTitle;
    int32_t FCaretPos = 0;
    QStringList FLinkAttributes;
    QPoint FLinkStart;
    QString FLinkText;
    int32_t FMaxVertical = 0;
    bool FLayoutWhenSized = false;
    // The page was parsed while the pane waited for its size (see LayoutWhenSized).
    bool FLayoutPending = false;
    TIDObjectList* FNameList = nullptr;           // The document's; not owned.
    int32_t FScrollWidth = 0;
    QStringList FInsertedImages;
    QTimer* FImagesInserted = nullptr;             // Owned as child object.
    bool FImagesReformat = false;
    QString FTarget;
    QString FURL;
    QString FTitleAttr;
    int32_t MiddleY = 0;
    bool NoJump = false;
    int32_t Sel1 = -1;
    QIODevice* FImageStream = nullptr;             // Not owned.
    std::unique_ptr<ThtImageCache> FLocalImageCache;
    bool FAutoSize = false;
    // A submission waiting for the event loop.
    QString FAction, FFormTarget, FEncType, FMethod;
    QStringList FStringList;
    // Printing state.
    QPoint FPrintedSize;
    int32_t FPage = 0;
    double FWidthRatio = 1.0;
    ThtPrinter* FvwP = nullptr;  // Owned as child object.
    // The parser reading the current page, while it runs: linked style sheets
    // resolve against the base its BASE elements set so far. Not owned.
    const THtmlParser* FRunningParser = nullptr;
};

#undef VESK_PANE_EVENT
