// Following links: a place in the page on screen or another file, the
// history of pages the user was on, and the list of visited links.
#include "html/viewer/html_history.h"
#include "html/viewer/html_pane.h"

#include "html/foundation/attributes.h"
#include "html/foundation/link_targets.h"
#include "html/foundation/url_connection.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The "file:" prefix of a local reference, with up to three slashes, names
// the same local path.
QString StripFileScheme(QString Name)
{
    // Only the scheme and surplus slashes go. "file:a.htm" becomes the relative "a.htm", and a
    // name without the prefix comes back unchanged, even when it starts with "//".
    if (Name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        Name.remove(0, 5);
        // "file:///a" and "file:/a" both name "/a".
        while (Name.startsWith(QLatin1String("//")))
            Name.remove(0, 1);
    }
    return Name;
}

} // namespace

// ---------------------------------------------------------------------------
// The URL action

void THtmlPane::TriggerUrlAction()
{
    // Posting returns at once, so the handler that found the link finishes before UrlAction can
    // replace the page under it. The event queue takes ownership of the event and deletes it.
    QCoreApplication::postEvent(this, new QEvent(UrlActionEventType()));
}

// Only stores the link; nothing is followed until TriggerUrlAction is called. UrlAction reads FURL
// when the event arrives, so a second call before then replaces the first link.
void THtmlPane::SetLinkToFollow(const QString& AUrl, const QString& ATarget)
{
    FURL = AUrl;
    FTarget = ATarget;
}


void THtmlPane::UrlActionReported()
{
    // Runs from the event loop, which an exception would end: a link that
    // cannot be followed is shown to the user and the page stays.
    try {
        // EAbort ends the action without a message; the other two kinds of exception reach the
        // user through ShowNavigationError.
        UrlAction();
    } catch (const EAbort&) {
    } catch (const EVeskError& E) {
        ShowNavigationError(E.Message());
    } catch (const std::exception& E) {
        ShowNavigationError(QString::fromLocal8Bit(E.what()));
    }
}

void THtmlPane::ShowNavigationError(const QString& Message)
{
    // The message goes in as an argument, not as the format, because a percent sign in a URL would
    // otherwise be read as a conversion.
    qWarning("THtmlPane: %s", qPrintable(Message));
    auto* Box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), Message,
                                QMessageBox::Ok, this);
    // open() does not wait for the user, so the box has to outlive this method. It deletes itself
    // when closed, or goes with the pane, its parent, if that is destroyed first.
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->open();
}

// Makes a link followed through the document's link list take the same posted path as
// TriggerUrlAction. The closure holds this pane, so it must not be called after the pane is gone.
void THtmlPane::ConnectLinkKeys()
{
    FSectionList->Links.OnFollowLink = [this](const TUrlTarget& Target) {
        FURL = Target.URL;
        FTarget = Target.Target;
        QString Attr = Target.Attr;
        // Attributes arrive one per line. With the line ends unified, "class=a\r\nid=b" gives the
        // two entries "class=a" and "id=b", with no stray carriage return at the end of the first.
        Attr.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        FLinkAttributes = Attr.split(u'\n', Qt::SkipEmptyParts);
        FLinkText.clear();
        TriggerUrlAction();
    };
}

bool THtmlPane::HotSpotClickHandled()
{
    // Starts as false, so with no handler, or one that leaves the flag alone, the pane follows the
    // link itself.
    bool Handled = false;
    if (OnHotSpotClick())
        OnHotSpotClick()(this, FURL, Handled);
    return Handled;
}

// Tries the possible takers in order: an expandable element of the page, then the host's click
// handler, and only then the pane's own navigation. The first that reports the link as handled
// ends the action.
void THtmlPane::UrlAction()
{
    bool Handled = false;
    ToggleIDExpand(FURL, Handled);
    if (Handled || HotSpotClickHandled())
        return;
    // Must be read before PositionTo scrolls: BumpHistory stores it as the place the user left,
    // and makes no entry when it equals the new position on the same page.
    const int32_t OldPos = Position();
    QString S, Dest;
    const qsizetype Hash = FURL.indexOf(u'#');
    if (Hash >= 0) {
        S = FURL.left(Hash);
        // Dest keeps its "#", so S + Dest rebuilds the whole reference: "a.htm#top" splits into
        // "a.htm" and "#top".
        Dest = FURL.mid(Hash);
    } else {
        S = FURL;
    }
    // A bare "#name" stays on this page. If the name is unknown, PositionTo returns false and
    // neither the view nor the history changes.
    if (S.isEmpty()) {
        if (PositionTo(Dest))
            BumpHistory(FCurrentFile, FTitle, OldPos, nullptr, FCurrentFileType);
        return;
    }
    // Expanded before the type is taken and before the comparison with FCurrentFile, which would
    // fail for a relative name even if it meant the same file.
    S = HtmlExpandFilename(S, QString());
    const ThtDocType T = GetFileType(S);
    switch (T) {
    case ThtDocType::TextType:
    case ThtDocType::ImgType:
        LoadUrlAs(S + Dest, T);
        break;
    case ThtDocType::HTMLType:
    case ThtDocType::XHtmlType:
        // A link to the page already on screen scrolls and does not load again; without a fragment
        // it does nothing. For another page, the visited entry comes after the load, so a load
        // that throws leaves no entry.
        if (S != FCurrentFile) {
            LoadUrlAs(S + Dest, T);
            AddVisitedLink(S + Dest);
        } else if (PositionTo(Dest)) {
            BumpHistory(FCurrentFile, FTitle, OldPos, nullptr, FCurrentFileType);
        }
        break;
    default:
        // Sounds, videos, PDF and unknown files are the host's to handle.
        break;
    }
}

// Scrolls to a named place and reports whether the name exists. Names are looked up in upper case,
// so "#Top" is found under "TOP"; the visited list gets the name as the link wrote it.
bool THtmlPane::PositionTo(const QString& Dest)
{
    if (Dest.isEmpty())
        return false;
    // The vertical position read below depends on the layout, so any pending one has to run first.
    LayoutIfPending();
    QString Name = Dest;
    if (Name.startsWith(u'#'))
        Name.remove(0, 1);
    int Index = -1;
    if (!FNameList || !FNameList->Find(Name.toUpper(), Index))
        return false;
    if (TIDObject* Obj = FNameList->GetObject(Index))
        ScrollTo(Obj->YPosition());
    FHScrollBar->SetPosition(0);
    AddVisitedLink(FCurrentFile + u'#' + Name);
    return true;
}

// ---------------------------------------------------------------------------
// File names

// Local names resolve against the page's base, else the current file's
// folder; other schemes are left to the connection that fetches them. The
// result is only ever opened for reading.
QString THtmlPane::HtmlExpandFilename(const QString& Filename, const QString& CurrentFilename)
{
    const QString Cur = CurrentFilename.isEmpty() ? FCurrentFile : CurrentFilename;
    QString FScheme, FRest, CScheme, CRest;
    SplitUrlScheme(Filename, FScheme, FRest);
    SplitUrlScheme(Cur, CScheme, CRest);
    QString Result;
    // The current page came by a scheme other than "file", so the name is a URL relative to it. A
    // name with its own scheme is kept; "//host/a.png" only gets the page's scheme in front; the
    // rest is joined to the page's base.
    if (!CScheme.isEmpty() && CScheme != QLatin1String("file")) {
        Result = Filename;
        if (Result.contains(u'\\'))
            Result = DosPathToUrl(Result);
        if (!HasUrlScheme(Result)) {
            if (Result.startsWith(QLatin1String("//")))
                Result = CScheme + u':' + Result;
            else
                Result = CombineUrl(GetUrlBase(Cur), Result);
        }
    } else if (!FScheme.isEmpty() && FScheme != QLatin1String("file")) {
        Result = Filename;
    } else {
        Result = StripFileScheme(PercentDecode(Filename)).trimmed();
        // A rooted path counts from the server root if one is set: with "/srv/www", "/img/a.png"
        // becomes "/srv/www/img/a.png". Names starting with "//" are left out of this.
        if (Result.startsWith(u'/') && !Result.startsWith(QLatin1String("//")) && !ServerRoot().isEmpty())
            Result = ServerRoot() + Result;
        if (Result.startsWith(u'/')) {
            Result = QDir::cleanPath(Result);
        } else if (FBase.compare(QLatin1String("DosPath"), Qt::CaseInsensitive) != 0) {
            if (!FBase.isEmpty()) {
                const QString B = StripFileScheme(PercentDecode(FBase));
                Result = B.endsWith(u'/') ? B + Result : B + u'/' + Result;
            } else {
                // From "/docs/a.htm", the name "../img/b.png" becomes "/img/b.png". With no
                // current file, the working directory stands in for its folder.
                const QString Folder = Cur.isEmpty() ? QDir::currentPath() : QFileInfo(Cur).absolutePath();
                Result = QDir::cleanPath(QDir(Folder).absoluteFilePath(Result));
            }
        }
    }
    // Runs last on every branch, so the host sees the finished name.
    if (OnFilenameExpanded())
        OnFilenameExpanded()(this, Result);
    return Result;
}

// ---------------------------------------------------------------------------
// History

void THtmlPane::BumpHistory(const QString& OldFileName, const QString& OldTitle, int32_t OldPos,
                            std::unique_ptr<TFormData> OldFormData, ThtDocType OldDocType)
{
    // OldFormData is freed on every road that does not store it.
    if (HistoryMaxCount() <= 0 || FCurrentFile.isEmpty() ||
        (OldFileName == FCurrentFile && OldDocType == FCurrentFileType && OldPos == Position()))
        return;
    // Called once the view has already moved: the Old arguments describe the place left, while
    // FCurrentFile, FTitle and Position() describe the new one. Index 0 is the newest entry.
    ThvHistory& H = *FHistory;
    if (ThvHistoryItem* Item = H.GetItem(H.Index()); Item && !OldFileName.isEmpty()) {
        Item->SetUrl(OldFileName);
        Item->SetTitle(OldTitle);
        Item->SetPosition(OldPos);
        Item->SetFileType(OldDocType);
        // A jump within one page keeps whatever form data the entry already has.
        if (OldFileName != FCurrentFile)
            Item->SetFormData(std::move(OldFormData));
        // Pages the user had gone back from are left behind.
        for (int I = H.Index() - 1; I >= 0; --I)
            H.Delete(I);
    }
    // The entry just left is now first, and the new page goes in ahead of it. With five entries
    // and index 2, entries 1 and 0 are dropped, three remain, and the insert makes four.
    H.SetIndex(0);
    auto Item = std::make_unique<ThvHistoryItem>();
    Item->SetUrl(FCurrentFile);
    Item->SetTitle(FTitle);
    Item->SetPosition(Position());
    Item->SetFileType(FCurrentFileType);
    H.Insert(0, std::move(Item));
    // The oldest entries are at the end, so the surplus is cut there.
    while (H.Count() > HistoryMaxCount())
        H.Delete(HistoryMaxCount());
    if (OnHistoryChange())
        OnHistoryChange()(this);
}

// Takes a snapshot of the page before Load replaces it. Loading the same file with the same type
// again makes no entry.
void THtmlPane::LoadWithHistory(const std::function<void()>& Load)
{
    const QString OldFile = FCurrentFile;
    const QString OldTitle = FTitle;
    const int32_t OldPos = Position();
    const ThtDocType OldType = FCurrentFileType;
    // Freed when the load fails: no entry is made then.
    std::unique_ptr<TFormData> OldFormData = GetFormData();
    Load();
    if (OldFile != FCurrentFile || OldType != FCurrentFileType)
        BumpHistory(OldFile, OldTitle, OldPos, std::move(OldFormData), OldType);
}

int THtmlPane::HistoryIndex() const
{
    return FHistory->Index();
}

void THtmlPane::SetHistoryIndex(int Value)
{
    ThvHistory& H = *FHistory;
    if (IsProcessing() || Value == H.Index() || Value < 0 || Value >= H.Count())
        return;
    // Saves the page being left into its own entry while H.Index() still points there. Its form
    // data goes to the entry chosen by FirstOfSameUrl, so neighbouring entries for places in one
    // page share a single set.
    if (!FCurrentFile.isEmpty()) {
        if (ThvHistoryItem* Cur = H.GetItem(H.Index())) {
            Cur->SetUrl(FCurrentFile);
            Cur->SetTitle(FTitle);
            Cur->SetPosition(Position());
            Cur->SetFileType(FCurrentFileType);
        }
        if (ThvHistoryItem* Keeper = H.GetItem(H.FirstOfSameUrl(FCurrentFile, H.Index())))
            Keeper->SetFormData(GetFormData());
    }
    // Item is read again after the load, so its entry has to stay in the list until then. When
    // file and type match the page on screen, only the position and the form values change.
    ThvHistoryItem* Item = H.GetItem(Value);
    H.SetIndex(Value);
    if (Item->Url() != FCurrentFile || Item->FileType() != FCurrentFileType)
        LoadHistoryItem(Item);
    SetPosition(Item->Position());
    if (ThvHistoryItem* Keeper = H.GetItem(H.FirstOfSameUrl(Item->Url(), Value))) {
        // Taking the data empties the entry; the values are freed once they are back in the form.
        // Leaving the page stores a fresh set.
        const std::unique_ptr<TFormData> Data = Keeper->TakeFormData();
        SetFormData(Data.get());
    }
    if (OnHistoryChange())
        OnHistoryChange()(this);
}

void THtmlPane::LoadHistoryItem(ThvHistoryItem* Item)
{
    // The host may load the entry itself by setting Handled. Otherwise "res" URLs come from the
    // program's resources and everything else goes through LoadFile.
    bool Handled = false;
    if (OnLoadHistoryItem())
        OnLoadHistoryItem()(this, Item, Handled);
    if (Handled)
        return;
    QString Scheme, Rest;
    SplitUrlScheme(Item->Url(), Scheme, Rest);
    if (Scheme != QLatin1String("res")) {
        LoadFile(Item->Url(), Item->FileType());
    } else {
        QString Ext;
        LoadResource(ProgramResourceModule(), SplitResourceUrl(Item->Url(), Ext), Item->FileType());
    }
}

void THtmlPane::ClearHistory()
{
    // Counted before the clear, so the host is told only if entries were really removed. While
    // FCurrentFile is empty, BumpHistory returns without recording.
    const int Count = FHistory->Count();
    FHistory->Clear();
    FCurrentFile.clear();
    if (Count > 0 && OnHistoryChange())
        OnHistoryChange()(this);
}

void THtmlPane::SetHistoryMaxCount(int32_t Value)
{
    if (Value < 0 || Value == HistoryMaxCount())
        return;
    // Lowering the limit, say from 20 to 10, empties the whole history instead of trimming it;
    // raising it keeps the entries. Negative values are ignored.
    if (Value < HistoryMaxCount())
        ClearHistory();
    TViewerBase::SetHistoryMaxCount(Value);
}

// ---------------------------------------------------------------------------
// Visited links

namespace {

// Calls Apply for each link run of the document, passing over null entries; a null document has
// none. The cast is unchecked, so the list may hold nothing but TFontObj.
template <class F> void ForEachLink(ThtDocument* Doc, F Apply)
{
    if (!Doc)
        return;
    TLinkList& Links = Doc->Links.LinkList();
    for (int I = 0; I < Links.Count(); ++I)
        if (auto* Run = static_cast<TFontObj*>(Links[I]))
            Apply(Run);
}

} // namespace

// A link's reference in the form the visited list keeps.
QString THtmlPane::ExpandedLinkUrl(const QString& Url)
{
    // "#top" is joined to the current file by hand, giving the same form as the entry PositionTo
    // adds.
    return Url.startsWith(u'#') ? FCurrentFile + Url : HtmlExpandFilename(Url, QString());
}

// Keeps the list with the latest link first and without duplicates, ignoring case. A link already
// in front needs no work; one further down moves to the front; a new one also marks its runs on
// the page.
void THtmlPane::AddVisitedLink(const QString& S)
{
    if (FFrameOwner || VisitedMaxCount() <= 0)
        return;
    qsizetype I = -1;
    for (qsizetype K = 0; K < FVisited.size() && I < 0; ++K)
        if (FVisited[K].compare(S, Qt::CaseInsensitive) == 0)
            I = K;
    if (I == 0)
        return;
    if (I < 0) {
        ForEachLink(FSectionList.get(), [&](TFontObj* Run) {
            const QString Url = Run->GetURL();
            if (!Url.isEmpty() && ExpandedLinkUrl(Url) == S)
                Run->SetVisited(true);
        });
    } else {
        FVisited.removeAt(I);
    }
    FVisited.prepend(S);
    while (FVisited.size() > VisitedMaxCount())
        FVisited.removeLast();
}

// Marks the links of the current document that are in the list. It never clears a mark;
// SetVisitedMaxCount does that when the limit drops to zero.
void THtmlPane::CheckVisitedLinks()
{
    if (VisitedMaxCount() <= 0 || FVisited.isEmpty())
        return;
    ForEachLink(FSectionList.get(), [&](TFontObj* Run) {
        const QString Url = Run->GetURL();
        if (Url.isEmpty())
            return;
        if (FVisited.contains(ExpandedLinkUrl(Url), Qt::CaseInsensitive))
            Run->SetVisited(true);
    });
}

void THtmlPane::SetVisitedMaxCount(int32_t Value)
{
    if (Value < 0)
        Value = 0;
    if (Value == VisitedMaxCount())
        return;
    TViewerBase::SetVisitedMaxCount(Value);
    // A positive limit only trims the oldest entries. Zero, which negative values also become,
    // switches the feature off: the list is emptied, the marks are removed and the view is
    // repainted without them.
    if (Value > 0) {
        while (FVisited.size() > Value)
            FVisited.removeLast();
        return;
    }
    FVisited.clear();
    ForEachLink(FSectionList.get(), [](TFontObj* Run) { Run->SetVisited(false); });
    if (FPaintPanel)
        FPaintPanel->update();
    update();
}

// ---------------------------------------------------------------------------
// Form field values, kept in the history so that going back restores them.

std::unique_ptr<TFormData> THtmlPane::GetFormData()
{
    // Null means there is nothing to keep; SetFormData takes null as "leave the fields alone", so
    // callers can pass the result on unchecked.
    if (!FSectionList || FSectionList->HtmlFormList.empty())
        return nullptr;
    return std::make_unique<TFormData>(FSectionList->GetFormControlData());
}

void THtmlPane::SetFormData(const TFormData* Data)
{
    if (FSectionList && Data)
        FSectionList->SetFormControlData(*Data);
}
