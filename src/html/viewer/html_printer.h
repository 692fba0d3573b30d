#pragma once
// Printers of the viewer's print pass: the abstract printer with the page
// geometry, the page-keeping printer and its metafile kind (print preview,
// page counting), and the printer that prints on the current platform
// printer. Geometry always comes from the current printer, so a preview is
// laid out like the print.

#include "platform/vesk_error.h"

#include <QObject>
#include <QPainter>
#include <QPicture>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPrinter;

class EPrinter : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// The platform's current printer; the program's own one (high resolution)
// unless another was installed. Not owned by the caller.
QPrinter* CurrentPrinter();
// Installs APrinter (not owned) as the current printer; null returns to the
// program's own.
void SetCurrentPrinter(QPrinter* APrinter);
// APrinter can print somewhere: a system printer, or a PDF file name.
bool PrinterAvailable(const QPrinter& APrinter);

class ThtPrinter : public QObject
{
    Q_OBJECT

public:
    explicit ThtPrinter(QObject* AOwner = nullptr);

    // Takes the geometry of another printer; any other source is refused.
    virtual void Assign(const QObject* Source);
    // EPrinter unless a document is open (Value true) or none is (false).
    void CheckPrinting(bool Value) const;
    // Reads the geometry of APrinter; EPrinter when it can print nowhere.
    void GetPrinterCaps(const QPrinter& APrinter);

    virtual QPainter* GetCanvas() = 0;
    virtual int GetPageNumber() = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual void Abort() = 0;

    QPainter* Canvas() { return GetCanvas(); }
    int PageNumber() { return GetPageNumber(); }
    int32_t OffsetX() const { return FOffsetX; }
    int32_t OffsetY() const { return FOffsetY; }
    int32_t PaperHeight() const { return FPaperHeight; }
    int32_t PaperWidth() const { return FPaperWidth; }
    int32_t PageHeight() const { return FPgHeight; }
    int32_t PageWidth() const { return FPgWidth; }
    int32_t PixelsPerInchX() const { return FPPIX; }
    int32_t PixelsPerInchY() const { return FPPIY; }
    bool Printing() const { return FPrinting; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    bool Aborted() const { return FAborted; }

protected:
    int32_t FOffsetX = 0, FOffsetY = 0;
    int32_t FPaperHeight = 0, FPaperWidth = 0;
    int32_t FPgHeight = 0, FPgWidth = 0;
    int32_t FPPIX = 0, FPPIY = 0;
    bool FPrinting = false;
    QString FTitle;
    bool FAborted = false;
};

// One kept page; each printer kind keeps its own.
class ThtPrinterPage
{
public:
    virtual ~ThtPrinterPage() = default;
};

class ThtPagePrinter : public ThtPrinter
{
    Q_OBJECT

public:
    enum TUnits { unInches, unCentimeters };
    using TPageEvent = std::function<void(ThtPagePrinter* Sender, int NumPage, bool& StopPrinting)>;

    explicit ThtPagePrinter(QObject* AOwner = nullptr);
    ~ThtPagePrinter() override;

    QPainter* GetCanvas() override;
    int GetPageNumber() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

    ThtPrinterPage* Pages(int I) const { return FPages.at(size_t(I)).get(); }
    int LastAvailablePage() { return GetPageNumber(); }
    int32_t PreviewPixelsPerInch() const { return FPreviewPixelsPerInch; }
    void SetPreviewPixelsPerInch(int32_t Value) { FPreviewPixelsPerInch = Value; }
    TUnits Units() const { return FUnits; }
    void SetUnits(TUnits Value);
    double ConvFac() const { return FConvFac; }

    TPageEvent OnPageEvent;

protected:
    // A new page and a canvas that draws on it; the canvas ends before the
    // page goes.
    virtual void CreatePage(std::unique_ptr<ThtPrinterPage>& Page, std::unique_ptr<QPainter>& Canvas) = 0;

private:
    void FreeCanvas();

    int32_t FPreviewPixelsPerInch;
    std::vector<std::unique_ptr<ThtPrinterPage>> FPages;
    std::unique_ptr<QPainter> FCurCanvas;
    TUnits FUnits = unInches;
    double FConvFac = 1.0;
    bool FUsedPage = false;
};

class TMetaFilePrinter : public ThtPagePrinter
{
    Q_OBJECT

public:
    using ThtPagePrinter::ThtPagePrinter;
    // Page I's picture; complete once the next page began or the document ended.
    const QPicture& MetaFiles(int I) const;

protected:
    void CreatePage(std::unique_ptr<ThtPrinterPage>& Page, std::unique_ptr<QPainter>& Canvas) override;
};

enum class TvwPrinterState : uint8_t { psNoHandle, psHandleIC, psHandleDC };

// A context on a printer: an information context answers metrics only, a
// device context carries the running document.
struct ThtPrinterContext
{
    QPrinter* Printer; // Not owned.
    bool Information;
};

class TvwPrinter;

// The canvas of a TvwPrinter: it paints only while a document runs (drawing
// before or after one reaches nothing).
class TPrinterCanvas : public QPainter
{
public:
    explicit TPrinterCanvas(TvwPrinter* APrinter) : vwPrinter(APrinter) {}
    // The printer's context (an information context before a document).
    ThtPrinterContext* Handle();
    // For callers that must not draw outside a document: EPrinter then.
    void Changing();

    TvwPrinter* vwPrinter; // Not owned.
};

class TvwPrinter : public ThtPrinter
{
    Q_OBJECT

public:
    explicit TvwPrinter(QObject* AOwner = nullptr);
    ~TvwPrinter() override;

    // The printer canvas, made on first use.
    QPainter* GetCanvas() override;
    int GetPageNumber() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

    ThtPrinterContext* Handle();
    TPrinterCanvas& PrinterCanvas();
    TvwPrinterState State() const { return FState; }

private:
    friend class TPrinterCanvas;
    void SetState(TvwPrinterState Value);

    std::unique_ptr<TPrinterCanvas> FCanvas;
    int32_t FPageNumber = 0;
    TvwPrinterState FState = TvwPrinterState::psNoHandle;
    std::unique_ptr<ThtPrinterContext> DC;
};

// The printer whose document runs on context DC, null when none.
TvwPrinter* PrinterOfContext(const ThtPrinterContext* DC);
// Called between the pages of a document: lets the application handle its
// events; false once the document on DC ended or was aborted.
bool PrinterAbortProc(const ThtPrinterContext* DC);
