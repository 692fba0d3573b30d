// Loading pages into the viewer: every entry point ends in LoadDocument,
// which parses the input buffer into the document and lays it out.
#include "html/foundation/attributes.h"
#include "html/foundation/input_buffer.h"
#include "html/foundation/url_connection.h"
#include "html/layout/html_document.h"
#include "html/layout/text_canvas.h"
#include "html/parser/html_parser.h"
#include "html/style/html_fonts.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The parser's document builders are optional until they are linked in.
template <class P>
void RunParseHtml(P& Parser, ThtDocument* Doc, const TIncludeType& Include, const TSoundType& Sound,
                  const TMetaType& Meta, const TLinkType& Link, const ThtMediaQueryEvent& Media)
{
    // The test is made at compile time, and the branch not taken is never instantiated, so this
    // builds without a ParseHtml. A changed argument list also picks the throwing branch instead
    // of failing the build.
    if constexpr (requires { Parser.ParseHtml(Doc, Include, Sound, Meta, Link, Media); })
        Parser.ParseHtml(Doc, Include, Sound, Meta, Link, Media);
    else
        throw EhtException("This viewer cannot read HTML: no parser is built in.");
}

template <class P>
constexpr bool CanParseHtml()
{
    // Must name the same arguments as the test in RunParseHtml, or HasParser would disagree with
    // what loading does.
    return requires(P& Parser, ThtDocument* Doc, const TIncludeType& I, const TSoundType& S, const TMetaType& M,
                    const TLinkType& L, const ThtMediaQueryEvent& Q) { Parser.ParseHtml(Doc, I, S, M, L, Q); };
}

template <class P>
void RunParseText(P& Parser, ThtDocument* Doc)
{
    if constexpr (requires { Parser.ParseText(Doc); })
        Parser.ParseText(Doc);
    else
        throw EhtException("This viewer cannot read text pages: no parser is built in.");
}

template <class P>
bool RunShouldUseQuirksMode(P& Parser)
{
    // Unlike the parse calls this falls back quietly: without a detector the page is laid out in
    // standards mode.
    if constexpr (requires { Parser.ShouldUseQuirksMode(); })
        return Parser.ShouldUseQuirksMode();
    else
        return false;
}

template <class P>
QString RunTitle(P& Parser)
{
    if constexpr (requires { Parser.Title(); })
        return Parser.Title();
    else
        return QString();
}

// The part before the first "#" and the part from it on.
void SplitDestination(const QString& S, QString& Name, QString& Dest)
{
    // The "#" stays with the destination, so joining both parts restores the input: "page.htm#top"
    // gives "page.htm" and "#top", and a bare "#top" gives an empty name.
    const int I = S.indexOf(u'#');
    if (I < 0) {
        Name = S;
        Dest.clear();
    } else {
        Name = S.left(I);
        Dest = S.mid(I);
    }
}

struct TFileTypeRec
{
    const char* FileExt;
    ThtDocType FileType;
};

// Extensions are written in lower case with their dot, the form GetFileType searches for. Their
// order here is free, since FileTypeList sorts them.
const TFileTypeRec FileTypes[] = {
    {".htm", ThtDocType::HTMLType},    {".html", ThtDocType::HTMLType},  {".css", ThtDocType::HTMLType},
    {".php", ThtDocType::HTMLType},    {".asp", ThtDocType::HTMLType},   {".shtml", ThtDocType::HTMLType},
    {".xhtml", ThtDocType::XHtmlType}, {".xht", ThtDocType::XHtmlType},  {".txt", ThtDocType::TextType},
    {".gif", ThtDocType::ImgType},     {".jpg", ThtDocType::ImgType},    {".jpeg", ThtDocType::ImgType},
    {".jpe", ThtDocType::ImgType},     {".jfif", ThtDocType::ImgType},   {".png", ThtDocType::ImgType},
    {".bmp", ThtDocType::ImgType},     {".rle", ThtDocType::ImgType},    {".dib", ThtDocType::ImgType},
    {".ico", ThtDocType::ImgType},     {".emf", ThtDocType::ImgType},    {".wmf", ThtDocType::ImgType},
    {".tiff", ThtDocType::ImgType},    {".tif", ThtDocType::ImgType},    {".mp3", ThtDocType::AudioType},
    {".ogg", ThtDocType::AudioType},   {".mp4", ThtDocType::VideoType},  {".webm", ThtDocType::VideoType},
    {".mkv", ThtDocType::VideoType},   {".mpg", ThtDocType::VideoType},  {".mpeg", ThtDocType::VideoType},
    {".wmv", ThtDocType::VideoType},   {".flv", ThtDocType::VideoType},  {".avi", ThtDocType::VideoType},
    {".pdf", ThtDocType::PdfType},
};

// Built once, sorted, looked up by bisection.
const std::vector<std::pair<QString, ThtDocType>>& FileTypeList()
{
    static const std::vector<std::pair<QString, ThtDocType>> List = [] {
        std::vector<std::pair<QString, ThtDocType>> L;
        for (const TFileTypeRec& R : FileTypes)
            L.emplace_back(QString::fromLatin1(R.FileExt), R.FileType);
        // GetFileType bisects with this same ordering; changing one without the other would make
        // lookups miss.
        std::sort(L.begin(), L.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
        return L;
    }();
    return List;
}

// Text that goes inside a double-quoted attribute value unchanged in meaning.
QString AttributeText(const QString& S)
{
    QString R = S;
    // The ampersand must go first. Done later, it would escape the ampersands of the other
    // replacements, turning &quot; into &amp;quot;.
    R.replace(u'&', QLatin1String("&amp;"));
    R.replace(u'"', QLatin1String("&quot;"));
    R.replace(u'<', QLatin1String("&lt;"));
    return R;
}

// A plain arrow as load cursor means that LoadDocument leaves the application's cursor alone.
bool IsNoCursorChange(const QCursor& C)
{
    return C.shape() == Qt::ArrowCursor;
}

} // namespace

bool THtmlPane::HasParser()
{
    return CanParseHtml<THtmlParser>();
}

ThtDocType THtmlPane::GetFileType(const QString& FileName)
{
    // Directories are dropped first, so a dot in a folder name is not taken for an extension.
    // "shots.old/Photo.JPG" is looked up as ".jpg", and "shots.old/readme" has no extension and
    // gives OtherType.
    const QString Name = QFileInfo(FileName).fileName();
    const int Dot = Name.lastIndexOf(u'.');
    if (Dot < 0)
        return ThtDocType::OtherType;
    const QString Ext = Name.mid(Dot).toLower();
    const auto& L = FileTypeList();
    const auto It = std::lower_bound(L.begin(), L.end(), Ext, [](const auto& E, const QString& K) { return E.first < K; });
    // lower_bound finds the first entry not less than the key, which may be a different extension
    // or the end of the list, so equality is checked as well.
    if (It != L.end() && It->first == Ext)
        return It->second;
    return ThtDocType::OtherType;
}

void THtmlPane::LoadFromFile(const QString& FileName, ThtDocType DocType)
{
    // A request made during a load, or with no name, is dropped without an error and before the
    // history is involved.
    if (IsProcessing() || FileName.isEmpty())
        return;
    LoadWithHistory([&] { LoadFile(FileName, DocType); });
}

void THtmlPane::LoadFromResource(const QString& HInstance, const QString& ResourceName, ThtDocType DocType)
{
    if (IsProcessing() || ResourceName.isEmpty())
        return;
    LoadWithHistory([&] { LoadResource(HInstance, ResourceName, DocType); });
}

void THtmlPane::LoadFile(const QString& FileName, ThtDocType DocType)
{
    QString Name, Dest;
    // The destination is no part of the name on disk, so it is taken off before the file is looked
    // up and joined on again for LoadStream, which passes it on for LoadDocument to jump to.
    SplitDestination(FileName, Name, Dest);
    if (!Name.isEmpty())
        Name = QFileInfo(Name).absoluteFilePath();
    if (Name.isEmpty() || !QFileInfo(Name).isFile())
        throw EhtLoadError(QStringLiteral("Can't locate file '%1'.").arg(Name));
    QFile Stream(Name);
    if (!Stream.open(QIODevice::ReadOnly))
        throw EhtLoadError(
            QStringLiteral("Can't open file '%1': %2").arg(Name, Stream.errorString()));
    LoadStream(Name + Dest, &Stream, DocType);
}

void THtmlPane::LoadResource(const QString& Instance, const QString& ResourceName, ThtDocType DocType)
{
    QString Scheme, Rest;
    SplitUrlScheme(ResourceName, Scheme, Rest);
    const QString Reference = Scheme.isEmpty() ? QStringLiteral("res:///") + ResourceName : ResourceName;
    // Resource names are plain names; the slashes of "res:///" are no part of them.
    while (Rest.startsWith(u'/'))
        Rest.remove(0, 1);
    std::unique_ptr<QIODevice> Stream = ThtResourceConnection::CreateResourceStream(Instance, Rest, DocType);
    if (!Stream)
        throw EhtLoadError(QStringLiteral("Can't locate resource '%1'.").arg(ResourceName));
    // The stream belongs to this function and closes when it returns, so LoadStream has to be done
    // with it by then.
    LoadStream(Reference, Stream.get(), DocType);
}

void THtmlPane::LoadFromStream(QIODevice* AStream, const QString& Reference, ThtDocType DocType)
{
    LoadStream(Reference, AStream, DocType);
}

void THtmlPane::LoadStream(const QString& Name, QIODevice* Stream, ThtDocType DocType)
{
    // Checked here as well as in LoadDocument, because the shown page is cleared below before
    // LoadDocument gets to refuse.
    if (IsProcessing() || !Stream)
        return;
    // A stream that was partly read is taken from its start; sequential devices cannot seek and
    // are read from where they stand.
    if (!Stream->isSequential())
        Stream->seek(0);
    switch (DocType) {
    case ThtDocType::HTMLType:
    case ThtDocType::TextType:
    case ThtDocType::XHtmlType:
        // The shown page's content and source go before the next page is
        // read (the load replaces both anyway), so that the two pages are
        // never held together.
        FSectionList->Clear();
        FDocument.reset();
        LoadDocument(std::make_unique<TBuffer>(*Stream, Name), Name, DocType);
        break;
    // Any type other than the three above comes here. The page is built as HTML around the stream,
    // since LoadDocument rejects ImgType.
    default: {
        // A one-image page: every image request of it gets this stream.
        FImageStream = Stream;
        const QString Page = QStringLiteral("<img src=\"") + AttributeText(Name) + QStringLiteral("\">");
        // FImageStream is borrowed from the caller, who may close the stream after this call. It
        // is cleared on both ways out so that no later image request can reach it.
        try {
            LoadDocument(std::make_unique<TBuffer>(Page, QString(), 1200), Name, ThtDocType::HTMLType);
        } catch (...) {
            FImageStream = nullptr;
            throw;
        }
        FImageStream = nullptr;
        break;
    }
    }
}

void THtmlPane::LoadFromString(const QString& S, const QString& Reference, ThtDocType DocType)
{
    LoadString(S, Reference, DocType);
}

void THtmlPane::LoadString(const QString& Text, const QString& Name, ThtDocType DocType)
{
    if (IsProcessing())
        return;
    LoadDocument(std::make_unique<TBuffer>(Text, Name, 1200), Name, DocType);
}

void THtmlPane::LoadFromDocument(std::unique_ptr<TBuffer> Document, const QString& Reference, ThtDocType DocType)
{
    LoadDocument(std::move(Document), Reference, DocType);
}

void THtmlPane::Load(const QString& Url)
{
    LoadUrlAs(Url, ThtDocType::HTMLType);
}

// The scheme picks the loader: "source" carries the page text in the URL itself, "res" names a
// program resource, and anything else, a plain path included, is treated as a file name.
void THtmlPane::LoadUrlAs(const QString& Url, ThtDocType DocType)
{
    QString Scheme, Rest;
    SplitUrlScheme(Url, Scheme, Rest);
    if (Scheme == QLatin1String("source")) {
        int N = 0;
        while (N < Rest.size() && Rest[N] == u'/')
            ++N;
        // Left as OtherType, the text would reach the default case of LoadDocument and be shown as
        // plain text.
        if (DocType == ThtDocType::OtherType)
            DocType = ThtDocType::HTMLType;
        LoadFromString(Rest.mid(N), QString(), DocType);
    } else if (Scheme == QLatin1String("res")) {
        QString Ext;
        LoadFromResource(ProgramResourceModule(), SplitResourceUrl(Url, Ext), DocType);
    } else {
        LoadFromFile(Url, DocType);
    }
}

// Takes over the buffer and replaces the shown page with it. Unusable arguments are refused before
// any state changes; after that, each way out passes through Finish. During another load the call
// does nothing, and the buffer is freed on return.
void THtmlPane::LoadDocument(std::unique_ptr<TBuffer> Document, const QString& Reference, ThtDocType DocType)
{
    if (IsProcessing())
        return;
    QString File, Dest;
    SplitDestination(Reference, File, Dest);
    if (DocType == ThtDocType::ImgType)
        throw EhtException("LoadDocument with DocType = 'ImgType' not supported.");
    if (!Document)
        throw EhtException("LoadDocument requires document to load. Parameter 'Document' must not be nil.");

    SetProcessing(true);
    // Kept because FCurrentFile is overwritten further down, while the scroll decision at the end
    // still has to tell a reload from a new page.
    const QString OldFile = FCurrentFile;
    const bool ChangeCursor = !IsNoCursorChange(LoadCursor());
    if (ChangeCursor)
        QApplication::setOverrideCursor(LoadCursor());
    SetViewerStateBit(vsDontDraw, true);
    // Cleared so that a delay asked for by the last page cannot trigger the refresh call at the
    // end of this load.
    FRefreshDelay = 0;
    // Shared by the normal and the failing path. Qt stacks override cursors, so the restore must
    // match the one set above, no more and no less.
    const auto Finish = [this, ChangeCursor] {
        SetViewerStateBit(vsDontDraw, false);
        if (ChangeCursor)
            QApplication::restoreOverrideCursor();
        SetProcessing(false);
    };

    try {
        GetFontCache().Clear();
        // Reloading the same file keeps the measured text widths; a different file starts without
        // them. The font cache is emptied in both cases.
        if (File != OldFile)
            ForgetTextWidths();
        FSectionList->SetPixelsPerInch(PixelsPerInch());
        FSectionList->ProgressStart = 75;
        htProgressInit();
        // Standards mode is the starting point, so a previous page's quirks setting does not carry
        // over. The block below can turn quirks on for HTMLType alone; XHTML and text pages keep
        // this value.
        FSectionList->SetUseQuirksMode(false);
        try {
            if (DocType == ThtDocType::HTMLType) {
                if (QuirksMode() == THtQuirksMode::qmDetect) {
                    // This parser serves just to judge the page; DoParseHtml builds a fresh one
                    // for the real parse.
                    THtmlParser Probe(Document.get());
                    FSectionList->SetUseQuirksMode(RunShouldUseQuirksMode(Probe));
                } else if (QuirksMode() == THtQuirksMode::qmQuirks) {
                    FSectionList->SetUseQuirksMode(true);
                }
            }
            PrepareDocument();
            FCaretPos = 0;
            Sel1 = -1;
            if (OnSoundRequest())
                OnSoundRequest()(this, QString(), 0, true);
            // From here on the pane owns the source, and Document is empty.
            FDocument = std::move(Document);
            // The streams handed out for the last page's style sheets were
            // read in its parse; kept, each held an open file per load.
            FObjects.clear();
            FCurrentFile = File;
            FCurrentFileType = DocType;
            if (OnParseBegin()) {
                // The handler may swap the pointer for a buffer of its own. The pane then takes
                // ownership of it and deletes the first one, so the handler must not free either.
                TBuffer* Source = FDocument.get();
                OnParseBegin()(this, Source);
                // A handler that hands back no buffer leaves the page's own.
                if (Source && Source != FDocument.get())
                    FDocument.reset(Source);
            }
            switch (DocType) {
            case ThtDocType::HTMLType:
                DoParseHtml();
                break;
            case ThtDocType::XHtmlType:
                DoParseXHtml();
                break;
            default:
                DoParseText();
                break;
            }
            CheckVisitedLinks();
            // Without a destination that can be reached, a new page starts at its top while a
            // reload stays where it was. A page without a name cannot be recognised as a reload,
            // so it starts at the top too.
            if (!PositionTo(Dest) && (FCurrentFile.isEmpty() || FCurrentFile != OldFile)) {
                ScrollTo(0);
                FHScrollBar->SetPosition(0);
            }
        } catch (...) {
            // This inner handler ends the progress display and repaints, then passes the error on
            // to the outer one, which calls Finish.
            FPaintPanel->update();
            htProgressEnd();
            throw;
        }
        FPaintPanel->update();
        htProgressEnd();
    } catch (...) {
        Finish();
        throw;
    }
    // Must come before the refresh handler: it may start the next load at once, which would be
    // ignored while the processing flag is still set.
    Finish();
    UpdateSize();
    if (FRefreshDelay > 0 && OnMetaRefresh())
        OnMetaRefresh()(this, FRefreshDelay, FRefreshURL);
}

void THtmlPane::DoParseHtml()
{
    ParseHtmlDocument(false);
}

void THtmlPane::DoParseXHtml()
{
    ParseHtmlDocument(true);
}

void THtmlPane::ParseHtmlDocument(bool IsXHTML)
{
    THtmlParser Parser(FDocument.get());
    Parser.SetIsXHTML(IsXHTML);
    // The parser reports through callbacks: meta entries go to HandleMeta and media queries to
    // MatchMediaQuery, both on this pane.
    const TMetaType Meta = [this](QObject* Sender, const QString& HttpEq, const QString& Name, const QString& Content) {
        HandleMeta(Sender, HttpEq, Name, Content);
    };
    const ThtMediaQueryEvent Media = [this](void* Sender, const ThtMediaQuery& Query, bool& Matches) {
        MatchMediaQuery(Sender, Query, Matches);
    };
    // Until the page names a base of its own, the one set through Base
    // applies, not the last page's.
    FBase = FBaseEx;
    // FRunningParser points at a local variable, so the destructor clears it even when the parse
    // throws; otherwise it would be left dangling.
    struct TRunning
    {
        const THtmlParser*& Slot;
        ~TRunning() { Slot = nullptr; }
    } Running{FRunningParser};
    FRunningParser = &Parser;
    RunParseHtml(Parser, FSectionList.get(), OnInclude(), OnSoundRequest(), Meta, OnLink(), Media);
    FinishParsing(RunTitle(Parser), Parser.Base(), Parser.BaseTarget());
}

void THtmlPane::DoParseText()
{
    THtmlParser Parser(FDocument.get());
    RunParseText(Parser, FSectionList.get());
    FinishParsing(RunTitle(Parser), Parser.Base(), Parser.BaseTarget());
}

// Common end of the HTML and text parses: stores what the parser found, tells the document and the
// handler, then lays the page out or marks the layout as pending.
void THtmlPane::FinishParsing(const QString& Title, const QString& ABase, const QString& ABaseTarget)
{
    FTitle = Title;
    // A base named by the page wins; otherwise the one set from outside applies.
    FBase = ABase.isEmpty() ? FBaseEx : ABase;
    FBaseTarget = ABaseTarget;
    FSectionList->ParseEnded();
    if (OnParseEnd())
        OnParseEnd()(this);
    TStateBitGuard Guard(FViewerState, vsDontDraw);
    LoadDocumentBackground();
    // A hidden pane with a resize event still to come does not have its real size yet, so a layout
    // now would be done for the wrong width and then repeated.
    if (FLayoutWhenSized && !isVisible() && testAttribute(Qt::WA_PendingResizeEvent)) {
        // Laid out by the resize event that brings the pane's size; what
        // the last page's layout left goes now.
        FLayoutPending = true;
        // With zero sizes the bars show an empty page, and FLayoutPending makes Position return 0
        // until LayoutDocument runs.
        FMaxVertical = 0;
        FScrollWidth = 0;
        UpdateScrollBars();
        return;
    }
    LayoutDocument();
}
