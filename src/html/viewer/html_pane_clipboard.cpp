// Copying the selection: the selected text as Unicode text and the source
// around it as "HTML Format" data (a header of byte offsets, then the HTML)
// so that other programs can paste it with its markup.
#include "html/foundation/input_buffer.h"
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <vector>

namespace {

const QString StartMarker = QStringLiteral("<!--StartFragment-->");
const QString EndMarker = QStringLiteral("<!--EndFragment-->");
const QString DocTypePrefix =
    QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n");

// Character index in the decoded source of a byte position of the input
// buffer. Decoding the bytes before it counts right for every encoding
// (multi-byte UTF-8 and UTF-16 alike); positions before the text give 0.
int32_t SourceCharIndex(const TBuffer& Document, int32_t BytePos)
{
    if (BytePos <= Document.BomLength())
        return 0;
    TBuffer Reader(Document);
    int32_t Count = 0;
    char16_t Last = 0;
    while (Reader.Position() < BytePos && Count <= Reader.Size()) {
        const int32_t Before = Reader.Position();
        Last = Reader.NextChar();
        if (Last == 0 && Reader.Position() == Before)
            break;  // end of the data
        ++Count;
    }
    // A surrogate pair is read from the bytes at once; count its second half.
    if (QChar::isHighSurrogate(Last))
        ++Count;
    return Count;
}

bool IsSpaceOrControl(QChar C)
{
    return C.unicode() >= 1 && C.unicode() <= 32;
}

// The fragment under construction with the index of its start marker, kept
// in step with every edit (the source itself may hold such markers).
struct TFragment
{
    QString H;
    qsizetype Marker = 0;

    void Insert(qsizetype At, const QString& S)
    {
        H.insert(At, S);
        if (At <= Marker)
            Marker += S.size();
    }
    // Removes [From, To); the start marker survives a removal around it.
    void Remove(qsizetype From, qsizetype To)
    {
        const qsizetype MarkerEnd = Marker + StartMarker.size();
        if (From <= Marker && To >= MarkerEnd) {
            H.remove(MarkerEnd, To - MarkerEnd);
            H.remove(From, Marker - From);
            Marker = From;
        } else if (To <= Marker) {
            H.remove(From, To - From);
            Marker -= To - From;
        } else if (From >= MarkerEnd) {
            H.remove(From, To - From);
        } else {
            // Overlaps the marker's text only partly: keep the marker whole.
            const qsizetype A = std::min(From, Marker);
            const qsizetype B = std::max(To, MarkerEnd);
            H.remove(MarkerEnd, B - MarkerEnd);
            H.remove(A, Marker - A);
            Marker = A;
        }
    }
    // Every Tag (case-insensitive) through the next ">" or the end.
    void RemoveTags(const QString& Tag)
    {
        qsizetype I = 0;
        while ((I = H.indexOf(Tag, I, Qt::CaseInsensitive)) >= 0) {
            if (I >= Marker && I < Marker + StartMarker.size()) {
                I = Marker + StartMarker.size();
                continue;
            }
            const qsizetype Close = H.indexOf(QLatin1Char('>'), I);
            Remove(I, Close < 0 ? H.size() : Close + 1);
        }
    }
};

// Trailing trim: back from the end over white space, control characters
// and whole tags to the last visible character, never before the first
// selected one (0-based index First). Gives the length to keep.
qsizetype TrimmedLength(const QString& H, qsizetype First)
{
    // 1-based walk as the selection's own positions count.
    const qsizetype S = First + 1;
    qsizetype P = H.size() + 1;
    bool Have = false;
    auto Step = [&]() {
        if (P - 1 > S) {
            --P;
            Have = true;
        } else {
            Have = false;
        }
        return Have;
    };
    auto Cur = [&]() { return H[P - 1]; };
    Step();
    while (Have) {
        if (IsSpaceOrControl(Cur())) {
            Step();
        } else if (Cur() == QLatin1Char('>')) {
            while (Step() && Cur() != QLatin1Char('<')) {
            }
            if (Have)
                Step();
        } else {
            break;
        }
    }
    if (!Have)
        --P;
    return std::clamp<qsizetype>(P, 0, H.size());
}

}  // namespace

QString THtmlPane::SelText() const
{
    const int32_t Len = FSectionList ? FSectionList->GetSelLength() : 0;
    if (Len <= 0)
        return QString();
    std::vector<char16_t> Buffer(size_t(Len) + 1, 0);
    const int32_t N = GetSelTextBuf(Buffer.data(), Len + 1);
    return QString(reinterpret_cast<const QChar*>(Buffer.data()), std::clamp(N, 0, Len));
}

int32_t THtmlPane::GetSelTextBuf(char16_t* Buffer, int32_t BufSize) const
{
    if (BufSize <= 0 || !Buffer || !FSectionList)
        return 0;
    return FSectionList->GetSelTextBuf(Buffer, BufSize);
}

QByteArray THtmlPane::SelHtml() const
{
    if (!FSectionList || FSectionList->GetSelLength() <= 0)
        return QByteArray();

    const QString T = Text();
    int32_t S = FindSourcePos(FSectionList->SelB);
    int32_t E = FindSourcePos(FSectionList->SelE);
    if (FDocument) {
        S = SourceCharIndex(*FDocument, S);
        if (E >= 0)
            E = SourceCharIndex(*FDocument, E);
    }
    S = std::clamp<int32_t>(S, 0, int32_t(T.size()));

    // The source taken before the trim. A selection that ends beyond the
    // source takes all of it; the trim drops what trails the last visible
    // character.
    qsizetype Taken = E < 0 ? T.size() : E;
    Taken = std::clamp<qsizetype>(Taken, 0, T.size());

    TFragment F;
    F.H = T.left(Taken);
    F.H.truncate(TrimmedLength(F.H, S));
    F.Marker = std::min<qsizetype>(S, F.H.size());
    F.H.insert(F.Marker, StartMarker);

    // What would disturb a paste: meta elements, the document type and page
    // breaks (the property loses its first letter).
    F.RemoveTags(QStringLiteral("<meta"));
    F.RemoveTags(QStringLiteral("<!doctype"));
    for (qsizetype I = 0; (I = F.H.indexOf(QLatin1String("page-break-"), I, Qt::CaseInsensitive)) >= 0;)
        F.Remove(I, I + 1);

    // The viewer's default font, in front of the head (or html) tag.
    QString Style = QStringLiteral("<style> body {font-size: %1pt; font-family: \"%2\"; }</style>")
                        .arg(DefFontSize())
                        .arg(DefFontName());
    qsizetype At = F.H.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    if (At < 0) {
        Style = QStringLiteral("<head>") + Style + QStringLiteral("</head>");
        At = std::max<qsizetype>(0, F.H.indexOf(QLatin1String("<html>"), 0, Qt::CaseInsensitive));
    }
    F.Insert(At, Style);
    F.Insert(0, DocTypePrefix);
    F.H += EndMarker;

    QString Url;
    if (FCurrentFile.isEmpty())
        Url = QStringLiteral("unsaved:///THtmlPane.htm");
    else if (FCurrentFile.contains(QLatin1String("://")))
        Url = FCurrentFile;
    else
        Url = QStringLiteral("file://") + FCurrentFile;

    const QByteArray Data = F.H.toUtf8();
    const int64_t L = QStringLiteral("Version:1.0\r\nStartHTML:\r\nEndHTML:\r\nStartFragment:\r\nEndFragment:\r\nSourceURL:%1\r\n")
                          .arg(Url)
                          .toUtf8()
                          .size();
    const int64_t Base = L + 40;
    const int64_t A = F.H.left(F.Marker).toUtf8().size();
    const int64_t B = Data.size() - EndMarker.size();
    auto Num = [](int64_t V) { return QString::asprintf("%.10lld", static_cast<long long>(V)); };
    const QString Header = QStringLiteral("Version:1.0\r\nStartHTML:") + Num(Base) + QStringLiteral("\r\nEndHTML:") +
                           Num(Base + Data.size()) + QStringLiteral("\r\nStartFragment:") +
                           Num(Base + A + StartMarker.size()) + QStringLiteral("\r\nEndFragment:") + Num(Base + B) +
                           QStringLiteral("\r\nSourceURL:") + Url + QStringLiteral("\r\n");
    return Header.toUtf8() + Data;
}

void THtmlPane::CopyToClipboard()
{
    if (!FSectionList || FSectionList->GetSelLength() == 0)
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QByteArray Html = SelHtml();
    // One data object carries every format, so none replaces another.
    auto* Data = new QMimeData;
    Data->setText(SelText());
    QByteArray WithZero = Html;
    WithZero.append('\0');
    Data->setData(QStringLiteral("HTML Format"), WithZero);
    const qsizetype Doc = Html.indexOf("<!DOCTYPE");
    Data->setHtml(QString::fromUtf8(Doc < 0 ? Html : Html.mid(Doc)));
    QGuiApplication::clipboard()->setMimeData(Data);
}
