/*
 * Runs print documents, either as pages kept in memory or as a job on the current platform
 * printer. Both kinds take their geometry from a printer in BeginDoc, before anything is drawn.
 * The page-keeping kind gives each page its own painter, while the platform kind keeps one painter
 * for the whole job. Calls on a QPrinter go through a table loaded on first use. A map from
 * context to printer tells, after events were handled, whether a job is still running. BeginDoc
 * opens a document, NewPage continues it, and EndDoc or Abort closes it.
 */
#include "html/viewer/html_printer.h"
#include "html/viewer/print_calls.h"
#include "platform/program_module.h"
#include "platform/ui_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

namespace {

// The print module's calls, loaded with the first use of a printer; EPrinter
// when the module is missing or broken.
const TPrintCalls& Print()
{
    // The lookup runs once and a null result is kept too, so after a failed load each later call
    // throws without trying again.
    static const TPrintCalls* Calls = [] {
        auto Export = reinterpret_cast<TPrintCallsExport>(VESK_RESOLVE_MODULE_EXPORT(kPrintCallsName));
        return Export ? Export() : nullptr;
    }();
    if (!Calls)
        throw EPrinter(QStringLiteral("Printer not available"));
    return *Calls;
}

// Null means that no printer was installed, and CurrentPrinter then falls back to the program's
// own.
QPrinter*& InstalledPrinter()
{
    static QPrinter* Printer = nullptr;
    return Printer;
}

// Documents running on a printer context, by context.
std::vector<std::pair<const ThtPrinterContext*, TvwPrinter*>>& PrinterMap()
{
    static std::vector<std::pair<const ThtPrinterContext*, TvwPrinter*>> Map;
    return Map;
}

TvwPrinter* MapGet(const ThtPrinterContext* Key)
{
    for (const auto& E : PrinterMap())
        if (E.first == Key)
            return E.second;
    return nullptr;
}

TvwPrinter* MapPut(const ThtPrinterContext* Key, TvwPrinter* Value)
{
    // A known key gets the new value and the old one is returned; a new key returns null. A
    // context thus has at most one entry.
    for (auto& E : PrinterMap())
        if (E.first == Key)
            return std::exchange(E.second, Value);
    PrinterMap().emplace_back(Key, Value);
    return nullptr;
}

TvwPrinter* MapRemove(const ThtPrinterContext* Key)
{
    auto& Map = PrinterMap();
    for (auto It = Map.begin(); It != Map.end(); ++It)
        if (It->first == Key) {
            // Copied out first, since erase invalidates the iterator.
            TvwPrinter* Value = It->second;
            Map.erase(It);
            return Value;
        }
    return nullptr;
}

// A document can start: a PDF printer needs a folder it can write to
// (a refused start leaves Qt's printer unusable, so it is not tried).
bool CanStartDocument(const QPrinter& P)
{
    if (!Print().PrintsToPdf(P))
        return true;
    // A bare name such as "out.pdf" resolves against the working directory. The folder has to
    // exist already; it is not created here.
    const QFileInfo Folder(QFileInfo(Print().OutputFileName(P)).absolutePath());
    return Folder.isDir() && Folder.isWritable();
}

// The macro only marks the text; TUiText::tr translates it when the exception is thrown, so the
// language set at that moment counts.
const char* const cNotPrinting = QT_TRANSLATE_NOOP("TUiText", "Der Drucker druckt aktuell nicht");
const char* const cPrinting = QT_TRANSLATE_NOOP("TUiText", "Druckvorgang läuft");
const char* const cInvalidPrinter = QT_TRANSLATE_NOOP("TUiText", "Ausgewählter Drucker ist ungültig");

class TMetaFilePage : public ThtPrinterPage
{
public:
    QPicture Picture;
};

} // namespace

QPrinter* CurrentPrinter()
{
    if (QPrinter* P = InstalledPrinter())
        return P;
    // Made on the first call that finds no installed printer, and destroyed by the same module
    // that created it.
    static const std::unique_ptr<QPrinter, void (*)(QPrinter*)> Own(Print().CreateHighResolution(),
                                                                    Print().Destroy);
    return Own.get();
}

void SetCurrentPrinter(QPrinter* APrinter)
{
    InstalledPrinter() = APrinter;
}

bool PrinterAvailable(const QPrinter& APrinter)
{
    // A PDF printer counts as available once it has a file name; whether the folder can be written
    // is tested when a document starts.
    if (Print().PrintsToPdf(APrinter))
        return !Print().OutputFileName(APrinter).isEmpty();
    return Print().IsValid(APrinter);
}

// ---- ThtPrinter ----

ThtPrinter::ThtPrinter(QObject* AOwner) : QObject(AOwner) {}

void ThtPrinter::Assign(const QObject* Source)
{
    // The cast also gives null for a null source, which the message then calls "nil". Only
    // geometry is copied below: title, open document and abort flag stay as they are.
    const auto* P = qobject_cast<const ThtPrinter*>(Source);
    if (!P)
        throw EVeskError(QStringLiteral("Cannot assign a %1 to a %2.")
                             .arg(Source ? QString::fromLatin1(Source->metaObject()->className())
                                         : QStringLiteral("nil"),
                                  QString::fromLatin1(metaObject()->className())));
    FPPIX = P->FPPIX;
    FPPIY = P->FPPIY;
    FPaperWidth = P->FPaperWidth;
    FPaperHeight = P->FPaperHeight;
    FOffsetX = P->FOffsetX;
    FOffsetY = P->FOffsetY;
    FPgHeight = P->FPgHeight;
    FPgWidth = P->FPgWidth;
}

void ThtPrinter::CheckPrinting(bool Value) const
{
    // Value is the state the caller needs, so the message names the opposite: CheckPrinting(true)
    // with no document reports that nothing is printing.
    if (FPrinting != Value)
        throw EPrinter(TUiText::tr(Value ? cNotPrinting : cPrinting));
}

void ThtPrinter::GetPrinterCaps(const QPrinter& APrinter)
{
    // Checked before any field is written, so a refused printer leaves the old geometry in place.
    if (!PrinterAvailable(APrinter))
        throw EPrinter(QStringLiteral("Printer not available"));
    const QRectF Paper = Print().PaperRect(APrinter);
    const QRectF Page = Print().PageRect(APrinter);
    const QPaintDevice* Device = Print().Device(const_cast<QPrinter*>(&APrinter));
    FPPIX = Device->logicalDpiX();
    FPPIY = Device->logicalDpiY();
    FPaperWidth = qRound(Paper.width());
    FPaperHeight = qRound(Paper.height());
    // The offset is the margin that cannot be printed: paper from 0 and page from 100 give 100.
    // PageWidth and PageHeight leave the margins out.
    FOffsetX = qRound(Page.left() - Paper.left());
    FOffsetY = qRound(Page.top() - Paper.top());
    FPgHeight = qRound(Page.height());
    FPgWidth = qRound(Page.width());
}

// ---- ThtPagePrinter ----

ThtPagePrinter::ThtPagePrinter(QObject* AOwner)
    : ThtPrinter(AOwner),
      FPreviewPixelsPerInch(QGuiApplication::primaryScreen()
                                ? qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())
                                : 96)
{
}

ThtPagePrinter::~ThtPagePrinter()
{
    FreeCanvas(); // before the page it paints on
    FPages.clear();
}

void ThtPagePrinter::FreeCanvas()
{
    // A painter has to end before its device goes, so this runs before pages are dropped.
    if (FCurCanvas && FCurCanvas->isActive())
        FCurCanvas->end();
    FCurCanvas.reset();
}

void ThtPagePrinter::SetUnits(TUnits Value)
{
    FUnits = Value;
    // Units per inch: 2.54 for centimetres, 1 for inches.
    FConvFac = Value == unCentimeters ? 2.54 : 1.0;
}

QPainter* ThtPagePrinter::GetCanvas()
{
    // Asking for the canvas counts as drawing on the page, and EndDoc then keeps it. The result is
    // null while no page is open.
    FUsedPage = true;
    return FCurCanvas.get();
}

int ThtPagePrinter::GetPageNumber()
{
    return int(FPages.size());
}

void ThtPagePrinter::BeginDoc()
{
    FreeCanvas();
    FPages.clear();
    // The geometry must be known before NewPage, which fills a sheet of the paper size.
    GetPrinterCaps(*CurrentPrinter());
    FPrinting = true;
    NewPage();
}

void ThtPagePrinter::NewPage()
{
    std::unique_ptr<ThtPrinterPage> Page;
    std::unique_ptr<QPainter> Canvas;
    CreatePage(Page, Canvas);
    // A white sheet of the full paper size; later drawing leaves the
    // background as it is.
    Canvas->fillRect(QRect(0, 0, FPaperWidth, FPaperHeight), Qt::white);
    Canvas->setBrush(Qt::NoBrush);
    if (!FCurCanvas) {
        QFont Font(QStringLiteral("Arial"));
        // Ten points in preview pixels: at 96 per inch 13.33, rounded to 13.
        Font.setPixelSize(qRound(10.0 * FPreviewPixelsPerInch / 72.0));
        Canvas->setFont(Font);
    } else {
        // The font carries over to the next page, so it is read before the old painter is freed.
        Canvas->setFont(FCurCanvas->font());
        FreeCanvas();
    }
    FCurCanvas = std::move(Canvas);
    FPages.push_back(std::move(Page));
    // Cleared before the event, so that a header drawn there marks the page as used. The page is
    // already stored, so the event counts from 1.
    FUsedPage = false;
    if (OnPageEvent) {
        bool StopPrinting = false;
        OnPageEvent(this, int(FPages.size()), StopPrinting);
    }
}

void ThtPagePrinter::EndDoc()
{
    FPrinting = false;
    FreeCanvas();
    // Drops a last page whose canvas was never asked for: after a NewPage with nothing following,
    // three pages become two. Earlier blank pages stay.
    if (!FUsedPage && !FPages.empty())
        FPages.pop_back();
}

void ThtPagePrinter::Abort()
{
    FPrinting = false;
    FreeCanvas();
    FPages.clear();
}

// ---- TMetaFilePrinter ----

const QPicture& TMetaFilePrinter::MetaFiles(int I) const
{
    return static_cast<const TMetaFilePage*>(Pages(I))->Picture;
}

void TMetaFilePrinter::CreatePage(std::unique_ptr<ThtPrinterPage>& Page, std::unique_ptr<QPainter>& Canvas)
{
    auto MetaFile = std::make_unique<TMetaFilePage>();
    // The painter keeps a pointer to the picture. Moving the unique_ptr leaves the page where it
    // is on the heap, so that pointer stays valid.
    Canvas = std::make_unique<QPainter>(&MetaFile->Picture);
    Page = std::move(MetaFile);
}

// ---- TvwPrinter ----

ThtPrinterContext* TPrinterCanvas::Handle()
{
    vwPrinter->SetState(TvwPrinterState::psHandleIC);
    return vwPrinter->DC.get();
}

void TPrinterCanvas::Changing()
{
    vwPrinter->CheckPrinting(true);
}

TvwPrinter::TvwPrinter(QObject* AOwner) : ThtPrinter(AOwner) {}

TvwPrinter::~TvwPrinter()
{
    // A running document has to end first, because psNoHandle refuses to drop the context while
    // printing, and throwing from a destructor would end the program.
    if (FPrinting)
        EndDoc();
    SetState(TvwPrinterState::psNoHandle);
    FCanvas.reset();
}

void TvwPrinter::SetState(TvwPrinterState Value)
{
    if (Value == FState)
        return;
    auto CreateContext = [this](bool Information) {
        QPrinter* P = CurrentPrinter();
        if (!PrinterAvailable(*P))
            throw EPrinter(TUiText::tr(cInvalidPrinter));
        DC = std::make_unique<ThtPrinterContext>(ThtPrinterContext{P, Information});
    };
    switch (Value) {
    case TvwPrinterState::psNoHandle:
        CheckPrinting(false);
        DC.reset();
        break;
    case TvwPrinterState::psHandleIC:
        if (FState == TvwPrinterState::psHandleDC)
            return; // a device context answers metrics too
        CreateContext(true);
        break;
    case TvwPrinterState::psHandleDC:
        if (FCanvas && FCanvas->isActive())
            FCanvas->end();
        DC.reset();
        // The state is reset before the new context is made, so if CreateContext throws, the state
        // still matches the missing context.
        FState = TvwPrinterState::psNoHandle;
        CreateContext(false);
        break;
    }
    FState = Value;
}

ThtPrinterContext* TvwPrinter::Handle()
{
    SetState(TvwPrinterState::psHandleIC);
    return DC.get();
}

TPrinterCanvas& TvwPrinter::PrinterCanvas()
{
    if (!FCanvas)
        FCanvas = std::make_unique<TPrinterCanvas>(this);
    return *FCanvas;
}

QPainter* TvwPrinter::GetCanvas()
{
    return &PrinterCanvas();
}

int TvwPrinter::GetPageNumber()
{
    return FPageNumber;
}

void TvwPrinter::BeginDoc()
{
    // On failure the steps below are undone and FPrinting is still false, so the caller can try
    // again without EndDoc.
    CheckPrinting(false);
    SetState(TvwPrinterState::psHandleDC);
    QPrinter& P = *DC->Printer;
    GetPrinterCaps(P);
    TPrinterCanvas& Canvas = PrinterCanvas();
    FAborted = false;
    FPageNumber = 1;
    MapPut(DC.get(), this);
    // The name has to be set before the painter begins, as that starts the job.
    Print().SetDocName(P, FTitle);
    // Starting the painter starts the document and its first page.
    if (!CanStartDocument(P) || !Canvas.begin(Print().Device(&P))) {
        MapRemove(DC.get());
        FPageNumber = 0;
        throw EPrinter(TUiText::tr(cInvalidPrinter));
    }
    FPrinting = true;
}

void TvwPrinter::NewPage()
{
    CheckPrinting(true);
    Print().NewPage(*DC->Printer);
    // Counted before events are handled: an abort from there sets the number to 0, and counting
    // afterwards would make it 1.
    ++FPageNumber;
    // The application stays responsive between pages; an abort from there
    // has ended the document already.
    PrinterAbortProc(DC.get());
}

void TvwPrinter::EndDoc()
{
    CheckPrinting(true);
    QPrinter& P = *DC->Printer;
    MapRemove(DC.get());
    // Worked out before FAborted is cleared; the file itself is removed only after the painter has
    // ended and finished writing it.
    const bool DropOutput = FAborted && Print().PrintsToPdf(P);
    // The painter has to end either way; an aborted PDF job leaves no file,
    // as an aborted print job leaves no print.
    FCanvas->end();
    if (DropOutput)
        QFile::remove(Print().OutputFileName(P));
    FPrinting = false;
    FAborted = false;
    FPageNumber = 0;
}

void TvwPrinter::Abort()
{
    CheckPrinting(true);
    Print().Abort(*DC->Printer);
    // Set before EndDoc, which reads it to drop the PDF file and then clears it, so Aborted() is
    // false again once Abort returns.
    FAborted = true;
    EndDoc();
}

TvwPrinter* PrinterOfContext(const ThtPrinterContext* DC)
{
    return MapGet(DC);
}

bool PrinterAbortProc(const ThtPrinterContext* DC)
{
    QCoreApplication::processEvents();
    // Looked up after the events, because a handler may have ended the document or destroyed its
    // printer. EndDoc removes the entry, so a finished job gives null here and the result is
    // false.
    const TvwPrinter* P = MapGet(DC);
    return P && !P->Aborted();
}
