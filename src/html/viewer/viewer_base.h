#pragma once
// Base classes of the HTML viewer control: every setting and event the viewer
// exposes, with a virtual setter each, the reactions to the parent's colour,
// font and scale, and the abstract operations the concrete viewer implements.
// The document model reaches its viewer only through these types.

#include "html/foundation/font_charsets.h"
#include "html/style/ht_globals.h"
#include "html/layout/table_part_rec.h"
#include "html/viewer/meter_panel.h"

#include <QCursor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QIODevice;
class QImage;
class QPainter;
class TAttributeList;
class TBuffer;
class TFormControlObj;

enum class THtQuirksMode : uint8_t { qmDetect, qmStandards, qmQuirks };

enum class TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum class TProgressStage : uint8_t { psStarting, psRunning, psEnding };


// Event types. Sender is the viewer; Obj is the document object concerned
// (its type is the document model's).
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TGetBitmapEvent = std::function<void(QObject* Sender, const ThtString& SRC, QImage& Bitmap, ThtColor& Color)>;
using TDragDropEvent = std::function<void(QObject* Sender, QObject* Source, int X, int Y)>;
using TDragOverEvent =
    std::function<void(QObject* Sender, QObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using THotSpotTargetClickEvent =
    std::function<void(QObject* Sender, const ThtString& Target, const ThtString& URL, bool& Handled)>;
using THotSpotTargetEvent = std::function<void(QObject* Sender, const ThtString& Target, const ThtString& URL)>;
using TImageClickEvent =
    std::function<void(QObject* Sender, void* Obj, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TImageOverEvent = std::function<void(QObject* Sender, void* Obj, Qt::KeyboardModifiers Shift, int X, int Y)>;
// The handler keeps the stream it hands out; OnImageRequested tells it the
// viewer is done with it.
using TGetImageEvent = std::function<void(QObject* Sender, const ThtString& SRC, QIODevice*& Stream)>;
using TIncludeType = std::function<void(QObject* Sender, const ThtString& Command, const QStringList& Params,
                                        std::unique_ptr<TBuffer>& IncludedDocument)>;
using TLinkType = std::function<void(QObject* Sender, const ThtString& Rel, const ThtString& Rev, const ThtString& Href)>;
using TMetaType =
    std::function<void(QObject* Sender, const ThtString& HttpEq, const ThtString& Name, const ThtString& Content)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using ThtObjectEvent = std::function<void(QObject* Sender, void* Obj, const ThtString& Attribute)>;
using TObjectClickEvent = std::function<void(QObject* Sender, void* Obj, const ThtString& OnClick)>;
using TObjectTagEvent = std::function<void(QObject* Sender, ThvPanel* Panel, const QStringList& Attributes,
                                           const QStringList& Params, bool& WantPanel)>;
using TPanelCreateEvent = std::function<void(QObject* Sender, const ThtString& AName, const ThtString& AType,
                                             const ThtString& SRC, ThvPanel* Panel)>;
using TPanelDestroyEvent = std::function<void(QObject* Sender, ThvPanel* Panel)>;
using TPanelPrintEvent = std::function<void(QObject* Sender, ThvPanel* Panel, QImage& Bitmap)>;
// The handler may put another buffer in place; the parser does not own it.
using TParseEvent = std::function<void(QObject* Sender, TBuffer*& Source)>;
using TPagePrinted =
    std::function<void(QObject* Sender, QPainter* Canvas, int NumPage, int W, int H, bool& StopPrinting)>;
using THTMLViewPrinting = std::function<void(QObject* Sender, bool& StopPrinting)>;
using TProcessingEvent = std::function<void(QObject* Sender, bool ProcessingOn)>;
using ThtProgressEvent = std::function<void(QObject* Sender, TProgressStage Stage, int PercentDone)>;
using TScriptEvent = std::function<void(QObject* Sender, const ThtString& Name, const ThtString& ContentType,
                                        const ThtString& Src, const ThtString& Script)>;
using TSoundType = std::function<void(QObject* Sender, const ThtString& SRC, int Loop, bool Terminate)>;

// Common base of the viewer and frame controls.
class ThtControlBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// An event property: the field, its reader and its virtual setter.
#define VESK_VIEWER_EVENT(Type, Name)                                         \
public:                                                                       \
    const Type& Name() const { return F##Name; }                              \
    virtual void Set##Name(const Type& Value) { F##Name = Value; }            \
                                                                              \
protected:                                                                    \
    Type F##Name;

class TViewerBase : public ThtControlBase
{
    Q_OBJECT

public:
    // Stores the defaults in the fields. Create<T>() also runs them through
    // the setters, so that a subclass's overrides see every value.
    explicit TViewerBase(QWidget* AOwner = nullptr);
    ~TViewerBase() override;

    template <class T>
    static T* Create(QWidget* AOwner)
    {
        T* V = new T(AOwner);
        V->ApplyDefaults();
        return V;
    }
    // A new viewer of class T with every setting and handler of Source except
    // OnBitmapRequested (for printing and previews).
    template <class T>
    static T* CreateCopy(QWidget* AOwner, const TViewerBase& Source)
    {
        T* V = Create<T>(AOwner);
        V->CopyFrom(Source);
        return V;
    }

    // Lay the current document out again with the new defaults and repaint.
    virtual void Relayout() = 0;
    virtual void RescaleLayout() = 0;
    virtual bool GetUseQuirksMode() const = 0;
    virtual void Load(const QString& Url) = 0;
    virtual QString HtmlExpandFilename(const QString& Filename, const QString& CurrentFilename) = 0;

    bool UseQuirksMode() const { return GetUseQuirksMode(); }
    THtQuirksMode QuirksMode() const { return FQuirksMode; }
    int32_t CodePage() const { return FCodePage; }
    uint8_t CharSet() const { return FCharset; }
    ThtColor DefBackground() const { return FBackground; }
    ThtColor DefFontColor() const { return FFontColor; }
    const QString& DefFontName() const { return FFontName; }
    int32_t DefFontSize() const { return FFontSize; }
    ThtColor DefHotSpotColor() const { return FHotSpotColor; }
    ThtColor DefOverLinkColor() const { return FOverColor; }
    const QString& DefPreFontName() const { return FPreFontName; }
    ThtColor DefVisitedLinkColor() const { return FVisitedColor; }
    int32_t HistoryMaxCount() const { return FHistoryMaxCount; }
    int32_t ImageCacheCount() const { return FImageCacheCount; }
    const QCursor& LoadCursor() const { return FLoadCursor; }
    int32_t MarginHeight() const { return FMarginHeight; }
    int32_t MarginWidth() const { return FMarginWidth; }
    bool NoSelect() const { return FNoSelect; }
    double PrintMarginLeft() const { return FPrintMarginLeft; }
    double PrintMarginRight() const { return FPrintMarginRight; }
    double PrintMarginTop() const { return FPrintMarginTop; }
    double PrintMarginBottom() const { return FPrintMarginBottom; }
    int32_t PrintMaxHPages() const { return FPrintMaxHPages; }
    double PrintScale() const { return FPrintScale; }
    const QString& ServerRoot() const { return FServerRoot; }
    int32_t VisitedMaxCount() const { return FVisitedMaxCount; }
    int32_t PixelsPerInch() const { return GetPixelsPerInch(); }
    int32_t GetPixelsPerInch() const;

    virtual void SetQuirksMode(THtQuirksMode Value);
    virtual void SetDefOverLinkColor(ThtColor Value);
    virtual void SetCharSet(uint8_t Value);
    virtual void SetCodePage(int32_t Value);
    // Also the control's colour and a relayout, unless the control takes its
    // parent's colour.
    virtual void SetDefBackground(ThtColor Value);
    virtual void SetDefFontColor(ThtColor Value);
    virtual void SetDefFontName(const QString& Value);
    virtual void SetDefFontSize(int32_t Value);
    virtual void SetHistoryMaxCount(int32_t Value);
    virtual void SetDefHotSpotColor(ThtColor Value);
    virtual void SetImageCacheCount(int32_t Value);
    virtual void SetLoadCursor(const QCursor& Value);
    virtual void SetMarginHeight(int32_t Value);
    virtual void SetMarginWidth(int32_t Value);
    virtual void SetNoSelect(bool Value);

    VESK_VIEWER_EVENT(TGetBitmapEvent, OnBitmapRequest)
    VESK_VIEWER_EVENT(TGetBitmapEvent, OnBitmapRequested)
    VESK_VIEWER_EVENT(TDragDropEvent, OnDragDrop)
    VESK_VIEWER_EVENT(TDragOverEvent, OnDragOver)
    VESK_VIEWER_EVENT(TNotifyEvent, OnHistoryChange)
    VESK_VIEWER_EVENT(THotSpotTargetClickEvent, OnHotSpotTargetClick)
    VESK_VIEWER_EVENT(THotSpotTargetEvent, OnHotSpotTargetCovered)
    VESK_VIEWER_EVENT(TImageClickEvent, OnImageClick)
    VESK_VIEWER_EVENT(TImageOverEvent, OnImageOver)
    VESK_VIEWER_EVENT(TGetImageEvent, OnImageRequest)
    VESK_VIEWER_EVENT(TGetImageEvent, OnImageRequested)
    VESK_VIEWER_EVENT(TIncludeType, OnInclude)
    VESK_VIEWER_EVENT(TLinkType, OnLink)
    VESK_VIEWER_EVENT(TMetaType, OnMeta)
    VESK_VIEWER_EVENT(TMouseEvent, OnMouseDouble)
    VESK_VIEWER_EVENT(ThtObjectEvent, OnObjectBlur)
    VESK_VIEWER_EVENT(ThtObjectEvent, OnObjectChange)
    VESK_VIEWER_EVENT(TObjectClickEvent, OnObjectClick)
    VESK_VIEWER_EVENT(ThtObjectEvent, OnObjectFocus)
    VESK_VIEWER_EVENT(TObjectTagEvent, OnObjectTag)
    VESK_VIEWER_EVENT(TPanelCreateEvent, OnPanelCreate)
    VESK_VIEWER_EVENT(TPanelDestroyEvent, OnPanelDestroy)
    VESK_VIEWER_EVENT(TPanelPrintEvent, OnPanelPrint)
    VESK_VIEWER_EVENT(TParseEvent, OnParseBegin)
    VESK_VIEWER_EVENT(TNotifyEvent, OnParseEnd)
    VESK_VIEWER_EVENT(TNotifyEvent, OnPrinted)
    VESK_VIEWER_EVENT(TPagePrinted, OnPrintFooter)
    VESK_VIEWER_EVENT(TPagePrinted, OnPrintHeader)
    VESK_VIEWER_EVENT(THTMLViewPrinting, OnPrinting)
    VESK_VIEWER_EVENT(TProcessingEvent, OnProcessing)
    VESK_VIEWER_EVENT(ThtProgressEvent, OnProgress)
    VESK_VIEWER_EVENT(TScriptEvent, OnScript)
    VESK_VIEWER_EVENT(TSoundType, OnSoundRequest)

public:
    virtual void SetDefPreFontName(const QString& Value);
    virtual void SetPrintMarginBottom(double Value);
    virtual void SetPrintMarginLeft(double Value);
    virtual void SetPrintMarginRight(double Value);
    virtual void SetPrintMarginTop(double Value);
    virtual void SetPrintMaxHPages(int32_t Value);
    virtual void SetPrintScale(double Value);
    // Trimmed, and one trailing backslash removed.
    virtual void SetServerRoot(const QString& Value);
    virtual void SetDefVisitedLinkColor(ThtColor Value);
    virtual void SetVisitedMaxCount(int32_t Value);

    // The control's own colour (what it paints its background with) and
    // whether it takes its parent's colour and font instead.
    ThtColor Color() const { return FColor; }
    void SetColor(ThtColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    // Which parts follow a custom visual style; all three by default.
    enum TStyleElement : uint8_t { seFont = 1, seClient = 2, seBorder = 4 };
    uint8_t StyleElements() const { return FStyleElements; }
    virtual void SetStyleElements(uint8_t Value);
    // The colour after the visual style. This program runs without custom
    // visual styles, so the colour comes back unchanged.
    ThtColor ThemedColor(ThtColor AColor, ThtStyleElement AStyleElement) const;
    // ThemedColor as RGB, system colours resolved.
    ThtColor ThemedColorToRGB(ThtColor AColor, ThtStyleElement AStyleElement) const;

    // Reactions to the parent's colour and font and to a scale change.
    void ParentColorChanged();
    void ParentFontChanged();
    void ChangeScale(int M, int D, bool IsDpiChange = false);

    // Drag handlers the viewer gives its drawing surface: they raise the
    // viewer's own events with the viewer as sender.
    void HtmlDragDrop(QObject* Sender, QObject* Source, int X, int Y);
    void HtmlDragOver(QObject* Sender, QObject* Source, int X, int Y, TDragState State, bool& Accept);

protected:
    // Runs every default through the virtual setters.
    void ApplyDefaults();
    // Copies settings and handlers of Source through the setters.
    void CopyFrom(const TViewerBase& Source);
    void changeEvent(QEvent* Event) override;

    THtQuirksMode FQuirksMode = THtQuirksMode::qmStandards;
    int32_t FCodePage = 0;
    uint8_t FCharset = DEFAULT_CHARSET;
    ThtColor FBackground = clBtnFace;
    ThtColor FFontColor = clBtnText;
    QString FFontName = QStringLiteral("Serif");
    int32_t FFontSize = 12;
    ThtColor FHotSpotColor = clBlue;
    ThtColor FOverColor = clBlue;
    QString FPreFontName = QStringLiteral("Monospace");
    ThtColor FVisitedColor = clPurple;
    int32_t FHistoryMaxCount = 0;
    int32_t FImageCacheCount = 5;
    QCursor FLoadCursor = QCursor(Qt::WaitCursor);
    int32_t FMarginHeight = 5;
    int32_t FMarginWidth = 10;
    bool FNoSelect = false;
    double FPrintMarginLeft = 2.0;
    double FPrintMarginRight = 2.0;
    double FPrintMarginTop = 2.0;
    double FPrintMarginBottom = 2.0;
    int32_t FPrintMaxHPages = 2;
    double FPrintScale = 1.0;
    QString FServerRoot;
    int32_t FVisitedMaxCount = 50;

private:
    void ApplyColorToWidget();
    void ApplyParentFont();

    ThtColor FColor = clBtnFace;
    bool FParentColor = true;
    bool FParentFont = true;
    uint8_t FStyleElements = seFont | seClient | seBorder;
    int32_t FInCMParentColorChanged = 0;
    bool FChangingOwnPalette = false;
};

#undef VESK_VIEWER_EVENT

// The base that the document holds as its owner.
class THtmlPaneBase : public TViewerBase
{
    Q_OBJECT

public:
    using TViewerBase::TViewerBase;

    virtual bool ShowFocusRect() const = 0;
    // Mouse moves over a form control, in the control's own coordinates.
    virtual void ControlMouseMove(TFormControlObj* Sender, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
    virtual void htProgress(int Percent) = 0;
    // Style sheets a page links: the stream to read for Url (which may be
    // rewritten; none by default) and the folder the sheet's own references
    // resolve against. htStreamRequested follows every request.
    virtual void htStreamRequest(QString& Url, QIODevice*& Stream, QString& PathOfUrl);
    virtual void htStreamRequested(const QString& Url, QIODevice* Stream);

    // The record of the table being printed; not owned, null when none.
    TTablePartRec* TablePartRec = nullptr;
};

// A viewer of frameset documents. Nothing in the program derives from it.
class TFramePaneBase : public TViewerBase
{
    Q_OBJECT

public:
    explicit TFramePaneBase(QWidget* AOwner = nullptr);

    virtual QObject* CreateSubFrameSet(QObject* FrameSet) = 0;
    virtual void AddFrame(QObject* FrameSet, TAttributeList* Attr, const QString& FName) = 0;
    virtual void DoAttributes(QObject* FrameSet, TAttributeList* Attr) = 0;
    // Called once per frame set when its FRAMESET element has been read, with
    // the title, base URL and base target read up to then.
    virtual void FrameSetComplete(QObject* FrameSet, const QString& Title, const QString& Base,
                                  const QString& BaseTarget) = 0;
};
