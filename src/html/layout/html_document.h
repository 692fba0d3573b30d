#pragma once
// The root of a parsed page: the top-level flow plus everything that belongs
// to the page as a whole (ids, positions, selection, styles, timer, settings).
#include "html/layout/document_images.h"
#include "html/layout/document_links.h"
#include "html/layout/document_style_services.h"
#include "html/layout/form_data.h"
#include "html/layout/image_maps.h"
#include "html/layout/inline_records.h"
#include "html/layout/line_records.h"
#include "html/layout/section_cells.h"
#include "html/style/ht_globals.h"
#include "html/style/property_pool.h"
#include "html/style/style_types.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class QWidget;
class THtmlPaneBase;
class THtmlPropStack;
class THtmlStyleList;
class QIODevice;
class ThtBitmap;
class ThtImage;
class ThtImageCache;
enum class ThtImageTransparency : uint8_t;
class TSelTextCount;
class THtmlTable;
class TFontObj;
class ThtFont;
class TImageObj;
class THtmlForm;
class TFormControlObj;
class TFormControlObjList;
using ThtImageList = std::vector<ThtImage*>;

// Which parts follow the visual style (the viewer's style element bits).
using TStyleElements = uint8_t;

using TExpandNameEvent = std::function<void(QObject* Sender, const QString& SRC, QString& Result)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
// Form events: the sender is the viewer (OwnerObject), the strings are
// name=value lines exactly as the controls gave them.
using TFormSubmitEvent = std::function<void(QObject* Sender, const QString& Action, const QString& Target,
                                            const QString& EncType, const QString& Method, const QStringList& Results)>;
using ThtFormObjectEvent = std::function<void(QObject* Sender, TFormControlObj* Obj, const QString& Message)>;
using TFormControlEvent = std::function<void(TFormControlObj* Obj)>;
using TFileBrowseEvent = std::function<void(QObject* Sender, TFormControlObj* Obj, QString& S)>;

// An entry of the tab order: form controls and link focus controls take a
// number, anything else keeps none.
// ThtDocument::FindDocPos (not Prev) for many source positions: the text
// sections are listed once and searched by halves, where FindDocPos walks
// the document from its start for each position.
class TDocPosFinder
{
public:
    explicit TDocPosFinder(const ThtDocument& Doc);
    int32_t Find(int32_t SourcePos) const;

private:
    const ThtDocument& FDoc;
    std::vector<const TSection*> FSections;
    std::vector<int32_t> FReach;  // the highest last source position up to each section
};

class ThtTabOrderItem
{
public:
    virtual ~ThtTabOrderItem() = default;
    // Returns false for an object that is no tab stop.
    virtual bool SetTabOrder(int Order) = 0;
};

// Ends a layout pass that ThtDocument::StopWhenTallerThan cut short.
struct ThtLayoutStopped
{
};

class ThtDocument : public TCell, public ThtStyleDocument
{
public:
    enum TStyleElement : uint8_t { seFont = 1, seClient = 2, seBorder = 4 };

    // Cascade: what the property stack derives styles with (not owned; null
    // for the standard cascade).
    ThtDocument(THtmlPaneBase* Owner, QWidget* APaintPanel, ThtPropCascade* Cascade = nullptr);
    // A copy for printing and off-screen drawing.
    explicit ThtDocument(const ThtDocument& T);
    ~ThtDocument() override;

    virtual void Clear();

    int32_t DoLogic(QPainter* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                    int32_t& ScrollWidth, int32_t& Curs) override;
    int32_t Draw(QPainter* Canvas, const QRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y, int32_t XRef,
                 int32_t YRef) override;
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    int32_t FindDocPos(int32_t SourcePos, bool Prev) const override;
    bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const override;

    void SetYOffset(int32_t Y);
    // Clears ShowIt of every form control and embedded panel; the next paint
    // sets it again for those it draws.
    void HideControls();
    // Keeps the form controls that were not drawn reachable with Tab (off
    // screen); only for a document on screen in a visible viewer.
    void ActivateFormTabbing();
    void SetFonts(const QString& Name, const QString& PreName, int32_t ASize, ThtColor AColor, ThtColor AHotSpot,
                  ThtColor AVisitedColor, ThtColor AActiveColor, ThtColor ABackground, bool LnksActive,
                  bool LinkUnderLine, int32_t ACodePage, uint8_t ACharSet, int32_t MarginHeight, int32_t MarginWidth);
    void SetBackground(ThtColor ABackground);
    void SetBackgroundImage(const QString& Name, const PtPositionRec& APrec);

    int32_t GetSelLength();
    // Writes at most BufSize - 1 characters and a terminating zero.
    int32_t GetSelTextBuf(char16_t* Buffer, int32_t BufSize);

    TSectionBase* FindSectionAtPosition(int32_t Pos, int32_t& TopPos, int& Index) const;
    void AddSectionToPositionList(TSectionBase* Section);
    int AddChPosObjectToIDNameList(const QString& S, int32_t Pos);
    void AddTabOrder(const QString& Key, ThtTabOrderItem* Item);
    void RemoveTabOrder(ThtTabOrderItem* Item);

    ThtColor ThemedColor(ThtColor AColor, ThtStyleElement AStyleElement) const;
    // Layout progress in percent, passed on to the viewer.
    void SectionProgress(int32_t Percent) const;
    // ThemedColor as RGB, system colours resolved.
    ThtColor ThemedColorToRGB(ThtColor AColor, ThtStyleElement AStyleElement) const;
    void SetStyleElements(TStyleElements Value);
    virtual void ApplyStyleElements() {}
    QRect ViewPort() const;

    // What the property stack and style list need of the document.
    TStyleList& Styles() override;
    bool UseQuirksMode() const override { return FUseQuirksMode; }
    int32_t PixelsPerInch() const override { return FPixelsPerInch; }
    void SetLinksActive(bool Value) override { LinksActive = Value; }
    void ProcessInlines(int32_t SIndex, TProperties* Prop, bool Start) override;

    void SetUseQuirksMode(bool Value) { FUseQuirksMode = Value; }
    void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
    THtmlPropStack* PropStack() const { return FPropStack.get(); }
    // The shared copies of the property sets the document's nodes keep.
    TPropertiesPool& PropertiesPool() { return FPropertiesPool; }
    // The page is built: frees what only building it needs (the pool's
    // index, the style list's matching caches, the blocks kept for property
    // sets), so that its layout reuses that memory. Nodes keep their sets.
    void ParseEnded();
    void SetPageArea(const QRect& Value) { FPageArea = Value; }
    bool Printed() const { return FPrinted; }
    void SetPrinted(bool Value) { FPrinted = Value; }
    TStyleElements StyleElements() const { return FStyleElements; }
    TIDObjectList* IDNameList() const { return FIDNameList.get(); }
    TSectionBaseList* PositionList() const { return FPositionList.get(); }
    TInlineList* InlineList() const { return FInlineList.get(); }
    QTimer* Timer() const { return FTimer.get(); }
    THtmlPaneBase* TheOwner() const { return FTheOwner; }
    QWidget* PPanel() const { return FPPanel; }
    bool IsCopy() const { return FIsCopy; }
    bool NoBreak() const { return FNoBreak; }
    void SetNoBreak(bool Value) { FNoBreak = Value; }
    int TabOrderCount() const { return int(FTabOrderList.size()); }

    TSelTextCount* CB = nullptr;
    bool ShowImages = true;
    bool Printing = false;
    int32_t YOff = 0;
    bool YOffChange = false;
    bool XOffChange = false;
    bool NoPartialLine = false;
    int32_t SelB = 0;
    int32_t SelE = 0;
    ThtColor LinkVisitedColor = 0;
    ThtColor LinkActiveColor = 0;
    ThtColor HotSpotColor = 0;
    bool PrintTableBackground = false;
    bool PrintBackground = false;
    bool PrintMonoBlack = false;
    TExpandNameEvent OnExpandName;
    ThtColor BackGround = 0;
    QString PreFontName;
    TNotifyEvent OnBackgroundChange;
    ThtImage* BackgroundImage = nullptr;  // a cache entry, not owned
    PtPositionRec BackgroundImagePosition;
    QString BackgroundImageName;
    bool BackgroundImageLoaded = false;
    ThtImageList AniList;  // running animations, not owned
    int32_t PageBottom = 0;
    bool PageShortened = false;
    ThtMap MapList;
    bool LinksActive = false;
    bool ShowDummyCaret = false;
    int32_t* FirstLineHtPtr = nullptr;
    ThtImageCache* ImageCache = nullptr;  // lent by the viewer
    int32_t SectionCount = 0;
    int32_t CycleNumber = 0;
    // A layout pass is running: the content stays as it is until it ends,
    // so widths worked out in it hold for the rest of it.
    bool InLayoutPass = false;
    // The right edge of the widest absolutely or fixed positioned box of the
    // pass: it widens the document itself, not the blocks it sits in (whose
    // right margins it lies beside, not inside).
    int32_t OutOfFlowRight = 0;
    // A box that needs the height of a container still being laid out is
    // laid out once provisionally, in place, and placed when that height is
    // known. Inside a provisional layout nothing waits: all of it is done
    // again. The final placing takes the boxes inside it that the
    // provisional layout laid out as they are, up to their own placing, so
    // that nesting such boxes costs no layout per level above them.
    uint64_t LayoutSerial = 0;       // numbers the provisional layouts
    uint64_t ProvisionalLayout = 0;  // the one under way; 0 for none
    uint64_t ReusableLayout = 0;     // the one the placing under way may take from
    // The font the text measured last in the pass leaves on the pass's
    // canvas, given to it as the pass ends: a font change for every run
    // measured cost more than the measuring. Not owned.
    const ThtFont* CanvasFontDue = nullptr;
    // Set for a pass that has only to tell whether the page is taller than
    // this many pixels (the viewer lays a tall page out again at the width a
    // scroll bar leaves): once that is certain, the pass ends by throwing
    // ThtLayoutStopped. 0 for a whole pass.
    int32_t StopWhenTallerThan = 0;
    // The cell whose content, reaching below StopBelow, settles it, and the
    // item of it being laid out. The page is at least as tall as the body's
    // content reaches, and a block reaches at least as far as its content:
    // the watch passes from a cell down to the block being laid out in it.
    const TBlockCell* StopCell = nullptr;
    const TSectionBase* StopItem = nullptr;
    int32_t StopBelow = 0;
    // Some block of the page is positioned so that it may paint away from
    // its rows: content of a table may then paint outside the table.
    bool HasPositionedBlocks = false;
    int32_t ProgressStart = 0;
    bool NoOutput = false;
    bool FirstPageItem = false;
    bool StopTab = false;
    int32_t TableNestLevel = 0;
    THtmlTable* PrintingTable = nullptr;  // the table printing its header rows on this page; not owned
    bool InLogic2 = false;
    int32_t LinkPage = 0;
    TFontObj* ActiveLink = nullptr;    // link run under the mouse; not owned
    TImageObj* ActiveImage = nullptr;  // image under the mouse; not owned
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    bool SkipDraw = false;
    // Floating images painted after the rest of a paint pass.
    TDrawList DrawList;
    // The link runs of every section and what they need of the viewer.
    ThtDocumentLinks Links{this};

    // The image supply (document_images.cpp). The caller of GetTheImage gets
    // one use of the picture and gives it back with the cache's DecUsage.
    ThtImage* GetTheImage(const QString& BMName, ThtImageTransparency& Transparent, bool& FromCache, bool& Delay);
    // An awaited picture arrives; Reformat tells that the layout must run again.
    void InsertImage(const QString& Src, QIODevice* Stream, bool& Reformat);
    // Bitmap may be null (the delivery failed); with OwnsBitmap the picture takes it.
    void InsertImage(const QString& Src, ThtBitmap* Bitmap, ThtColor Color, ThtImageTransparency Transparent,
                     bool OwnsBitmap, bool& Reformat);
    void DeliverMissingImage(const QString& Name, int Index, bool Error, bool& Reformat);
    ThtImage* GetBackgroundImage();
    void GetAltFrameColors(QPainter* Canvas, ThtColor& Light, ThtColor& Dark) const;
    // What image objects need of the owning viewer.
    QObject* OwnerObject() const;
    QString ExpandFilename(const QString& Name) const;
    bool ShowFocusRect() const;
    void InvalidatePaintPanel() const;
    // Mouse state of the hovered link and image: the pressed look of an
    // active image, and the end of hovering when the mouse leaves.
    void LButtonDown(bool Down);
    void CancelActives();
    // Starts the animation timer when it exists.
    void EnableAnimationTimer();

    ThtMissingImageList MissingImages;
    ThtGetBitmapEvent GetBitmap;
    ThtGetBitmapEvent GottenBitmap;
    ThtGetImageEvent GetImage;
    ThtGetImageEvent GottenImage;
    ThtLinkDrawnEvent LinkDrawnEvent;

    // Forms (html_forms.cpp). The document owns its forms, each form its
    // controls; FormControlList only points to them.
    std::vector<std::unique_ptr<THtmlForm>> HtmlFormList;
    THtmlForm* FCurrentForm = nullptr;  // receives new controls; not owned
    std::unique_ptr<TFormControlObjList> FormControlList;
    TFormSubmitEvent SubmitForm;
    ThtFormObjectEvent ObjectClick;
    ThtFormObjectEvent ObjectFocus;
    ThtFormObjectEvent ObjectBlur;
    ThtFormObjectEvent ObjectChange;
    TFormControlEvent ControlEnterEvent;
    // Mouse moves over a form control's window, in its own coordinates.
    std::function<void(TFormControlObj* Obj, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)> ControlMouseMoveEvent;
    // A file input's Browse button: S comes in as the field's text and what
    // the handler leaves in it becomes the field's text.
    TFileBrowseEvent FileBrowse;
    TFormData GetFormControlData() const;
    void SetFormControlData(const TFormData& T);
    // Drops every form and its controls (the sections only point to them).
    void ClearForms();

protected:
    // The animation timer's tick: advances the animated images.
    virtual void CheckGIFList();

private:
    void EnableTimerForAnimations();
    void RestartAnimations();
    int32_t CollectSelectedText(TSelTextCount& Collector);

    bool FUseQuirksMode = false;
    std::unique_ptr<THtmlPropStack> FPropStack;
    TPropertiesPool FPropertiesPool;
    QRect FPageArea;
    bool FPrinted = false;
    int32_t FPixelsPerInch = 96;
    TStyleElements FStyleElements = seFont | seClient | seBorder;
    THtmlPaneBase* FTheOwner = nullptr;
    QWidget* FPPanel = nullptr;
    std::unique_ptr<THtmlStyleList> FStyles;
    std::unique_ptr<TIDObjectList> FIDNameList;
    std::unique_ptr<TSectionBaseList> FPositionList;
    std::multimap<QString, ThtTabOrderItem*> FTabOrderList;
    std::shared_ptr<TInlineList> FInlineList;  // shared with the copies made of this document
    std::unique_ptr<QTimer> FTimer;
    bool FIsCopy = false;
    bool FNoBreak = false;
};
