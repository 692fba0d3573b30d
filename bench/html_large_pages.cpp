// links: vesk_html Qt6::Core Qt6::Gui Qt6::Widgets
// The viewer on the HTML pages of the installed documentation packages
// (/usr/share/doc, or the folders in VESK_HTML_CORPUS separated by ':'):
//  1. every page loads, lays out at 800 pixels and paints a first, a middle
//     and a last 800 x 2,000 slice, each page in a process of its own with a
//     bound on its time;
//  2. the ten largest pages beside headless Chromium (a rendering peer) on the
//     same files in the same run, Chromium's start-up measured on an empty page
//     and subtracted. Targets: the viewer's load + layout at most 1.0x the
//     browser's time on every page; painting any slice at most 2x painting the
//     first slice of a small page (the page nearest 20 KB that fills a whole
//     slice); the memory a page adds at most 30x its size.
// Exits non-zero when a page fails or a target is missed. Best of two runs
// per figure (five per painted slice), so that the figures hold on a busy
// machine.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kSlice = 2000;
constexpr int kLargest = 10;
constexpr int kPageSeconds = 120;
constexpr int kPaintRuns = 5;

// Resident and peak memory of this process in KiB.
qint64 StatusKiB(const char* aKey)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& L : F.readAll().split('\n'))
        if (L.startsWith(aKey))
            return L.mid(int(qstrlen(aKey))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void ResetPeak()
{
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

// aImage is the caller's 800 x 2,000 canvas, made once before the memory
// baseline: it is the same for every page and no part of what a page adds.
double PaintSlice(THtmlPane& aPane, QImage& aImage, int aY)
{
    aPane.ScrollTo(aY);
    QElapsedTimer T;
    T.start();
    {
        QPainter Canvas(&aImage);
        // As the pane's own panel sets them: the page's background brush and
        // text pen (a bare painter's black brush would hide black text).
        Canvas.setBrush(Qt::white);
        Canvas.setPen(Qt::black);
        aPane.PaintDocument(Canvas, QRect(0, 0, kWidth, kSlice));
    }
    return T.nsecsElapsed() / 1e6;
}

// Child: one page. Prints "ok <load ms> <height> <first> <middle> <last> <added KiB>".
// With aShots, the three slices are also written there as first/middle/last.png,
// to compare the rendering of two builds.
int RunPage(const QString& aFile, const QString& aShots = QString())
{
    THtmlPane Pane;
    Pane.resize(kWidth, kSlice);
    Pane.show();
    Pane.LoadFromString(QStringLiteral("<p>warm-up</p>"));
    QImage Image(kWidth, kSlice, QImage::Format_RGB32);
    PaintSlice(Pane, Image, 0);
    QCoreApplication::processEvents();
    ResetPeak();
    const qint64 Before = StatusKiB("VmRSS:");
    double Load = 1e300;
    for (int Run = 0; Run < 2; ++Run) {
        QElapsedTimer T;
        T.start();
        Pane.LoadFromFile(aFile);
        Load = std::min(Load, T.nsecsElapsed() / 1e6);
        if (QFileInfo(aFile).size() > 2'000'000)
            break;  // one run of a very large page is figure enough
    }
    const int Height = Pane.MaxVertical();
    double Slices[3] = {1e300, 1e300, 1e300};
    const int At[3] = {0, std::max(0, Height / 2 - kSlice / 2), std::max(0, Height - kSlice)};
    // A slice costs milliseconds, where a busy machine's hiccups weigh most:
    // the best of a few more runs, for the small page and the large alike.
    for (int Run = 0; Run < kPaintRuns; ++Run)
        for (int K = 0; K < 3; ++K)
            Slices[K] = std::min(Slices[K], PaintSlice(Pane, Image, At[K]));
    const qint64 Added = std::max<qint64>(0, StatusKiB("VmHWM:") - Before);
    if (!aShots.isEmpty()) {
        const char* Names[3] = {"first", "middle", "last"};
        for (int K = 0; K < 3; ++K) {
            Image.fill(Qt::white);
            PaintSlice(Pane, Image, At[K]);
            Image.save(aShots + QLatin1Char('/') + QLatin1String(Names[K]) + QStringLiteral(".png"));
        }
    }
    std::printf("ok %.1f %d %.2f %.2f %.2f %lld\n", Load, Height, Slices[0], Slices[1], Slices[2],
                static_cast<long long>(Added));
    return Height > 0 ? 0 : 1;
}

struct TPageResult
{
    bool Ok = false;
    double Load = 0;
    int Height = 0;
    double First = 0, Middle = 0, Last = 0;
    qint64 AddedKiB = 0;
    QString Problem;
};

TPageResult MeasurePage(const QString& aSelf, const QString& aFile)
{
    TPageResult R;
    QProcess P;
    P.setProcessChannelMode(QProcess::SeparateChannels);
    P.start(aSelf, {QStringLiteral("--page"), aFile});
    if (!P.waitForFinished(kPageSeconds * 1000)) {
        P.kill();
        P.waitForFinished();
        R.Problem = QStringLiteral("took more than %1 s").arg(kPageSeconds);
        return R;
    }
    const QList<QByteArray> F = P.readAllStandardOutput().trimmed().split(' ');
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0 || F.size() != 7 || F[0] != "ok") {
        R.Problem = QStringLiteral("failed (exit %1): %2")
                        .arg(P.exitCode())
                        .arg(QString::fromLocal8Bit(P.readAllStandardError().right(300)));
        return R;
    }
    R.Ok = true;
    R.Load = F[1].toDouble();
    R.Height = F[2].toInt();
    R.First = F[3].toDouble();
    R.Middle = F[4].toDouble();
    R.Last = F[5].toDouble();
    R.AddedKiB = F[6].toLongLong();
    return R;
}

// Seconds Chromium takes to load, lay out and capture the page; negative when
// it failed. Names are never resolved: every host maps to "not found".
double ChromiumSeconds(const QString& aFile, const QString& aWork)
{
    const QString Shot = aWork + QStringLiteral("/shot.png");
    QFile::remove(Shot);
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer T;
    T.start();
    P.start(QStringLiteral("chromium"),
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
             QStringLiteral("--user-data-dir=") + aWork + QStringLiteral("/profile"),
             QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
             QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
             QStringLiteral("--no-first-run"), QStringLiteral("--window-size=%1,%2").arg(kWidth).arg(kSlice),
             QStringLiteral("--screenshot=") + Shot, QUrl::fromLocalFile(aFile).toString()});
    if (!P.waitForFinished(300'000)) {
        P.kill();
        P.waitForFinished();
        return -1;
    }
    const double S = T.nsecsElapsed() / 1e9;
    return QFileInfo(Shot).size() > 0 ? S : -1;
}

double BestChromium(const QString& aFile, const QString& aWork)
{
    double Best = 1e300;
    for (int Run = 0; Run < 2; ++Run) {
        const double S = ChromiumSeconds(aFile, aWork);
        if (S < 0)
            return -1;
        Best = std::min(Best, S);
    }
    return Best;
}

QStringList Corpus()
{
    QStringList Roots = qEnvironmentVariable("VESK_HTML_CORPUS", QStringLiteral("/usr/share/doc")).split(u':');
    QStringList Files;
    for (const QString& Root : Roots) {
        QDirIterator It(Root, {QStringLiteral("*.htm"), QStringLiteral("*.html"), QStringLiteral("*.xhtml")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext())
            Files << QFileInfo(It.next()).canonicalFilePath();
    }
    Files.removeDuplicates();
    std::sort(Files.begin(), Files.end(), [](const QString& A, const QString& B) {
        const qint64 SA = QFileInfo(A).size(), SB = QFileInfo(B).size();
        return SA != SB ? SA > SB : A < B;
    });
    return Files;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() == 3 && Args[1] == QLatin1String("--page"))
        return RunPage(Args[2]);
    if (Args.size() == 5 && Args[1] == QLatin1String("--page") && Args[3] == QLatin1String("--shots"))
        return RunPage(Args[2], Args[4]);

    const QString Self = QCoreApplication::applicationFilePath();
    const QStringList Files = Corpus();
    if (Files.size() < kLargest + 1) {
        std::printf("FAILED: only %lld HTML pages installed; scripts/install-deps.sh installs the documentation\n",
                    static_cast<long long>(Files.size()));
        return 1;
    }
    bool Failed = false;
    QTextStream Out(stdout);

    // 1. Every page: loads, lays out and paints within its bound.
    std::vector<TPageResult> Results(size_t(Files.size()));
    for (int I = int(Files.size()) - 1; I >= 0; --I) {
        Results[size_t(I)] = MeasurePage(Self, Files[I]);
        if (!Results[size_t(I)].Ok) {
            Out << "FAILED " << Files[I] << ": " << Results[size_t(I)].Problem << Qt::endl;
            Failed = true;
        }
    }
    Out << Files.size() << " pages loaded, laid out and painted" << (Failed ? " with failures" : "") << Qt::endl;

    // The small page: the one closest to 20 KB among those that fill a whole
    // slice. A page shorter than a slice paints less than a slice's worth,
    // which would compare how much text is visible rather than what the
    // document's size costs.
    int Small = -1;
    for (int I = 0; I < Files.size(); ++I) {
        const TPageResult& R = Results[size_t(I)];
        if (!R.Ok || R.Height < kSlice)
            continue;
        if (Small < 0 ||
            std::abs(QFileInfo(Files[I]).size() - 20'000) < std::abs(QFileInfo(Files[Small]).size() - 20'000))
            Small = I;
    }
    if (Small < 0) {
        Out << "FAILED: no page fills an 800 x " << kSlice << " slice" << Qt::endl;
        return 1;
    }
    const double SmallPaint = std::max(1.0, Results[size_t(Small)].First);
    Out << "small page " << Files[Small] << ": first slice " << SmallPaint << " ms" << Qt::endl;

    // 2. The ten largest beside Chromium.
    QTemporaryDir Work;
    const QString Empty = Work.filePath(QStringLiteral("empty.htm"));
    {
        QFile F(Empty);
        F.open(QIODevice::WriteOnly);
        F.write("<!DOCTYPE html><html><body></body></html>");
    }
    const double StartUp = BestChromium(Empty, Work.path());
    if (StartUp < 0) {
        Out << "FAILED: headless Chromium did not capture an empty page" << Qt::endl;
        return 1;
    }
    Out << "Chromium start-up " << StartUp << " s" << Qt::endl;
    Out << "page | size KB | viewer load+layout s | Chromium s | ratio | paint first/middle/last ms | added MB (x size)"
        << Qt::endl;
    for (int I = 0; I < kLargest; ++I) {
        TPageResult& R = Results[size_t(I)];
        if (!R.Ok)
            continue;
        // Like the browser's, the figure is the best of two fresh processes:
        // a page above 2 MB loads once per process, since a second load in the
        // same process would find its memory already touched.
        const TPageResult Again = MeasurePage(Self, Files[I]);
        if (Again.Ok) {
            R.Load = std::min(R.Load, Again.Load);
            R.First = std::min(R.First, Again.First);
            R.Middle = std::min(R.Middle, Again.Middle);
            R.Last = std::min(R.Last, Again.Last);
            R.AddedKiB = std::max(R.AddedKiB, Again.AddedKiB);
        }
        const double Size = double(QFileInfo(Files[I]).size());
        const double Browser = BestChromium(Files[I], Work.path());
        const double Net = std::max(0.05, Browser - StartUp);
        const double Ratio = R.Load / 1000.0 / Net;
        const double WorstPaint = std::max({R.First, R.Middle, R.Last});
        const double MemFactor = R.AddedKiB * 1024.0 / Size;
        Out << Files[I] << " | " << qRound(Size / 1000) << " | " << R.Load / 1000.0 << " | " << Net << " | " << Ratio
            << " | " << R.First << "/" << R.Middle << "/" << R.Last << " | " << R.AddedKiB / 1024.0 << " ("
            << MemFactor << "x)" << Qt::endl;
        if (Browser < 0) {
            Out << "  FAILED: Chromium did not capture the page" << Qt::endl;
            Failed = true;
        }
        if (Ratio > 1.0) {
            Out << "  MISSED: load + layout " << Ratio << "x the browser's time (target 1.0x)" << Qt::endl;
            Failed = true;
        }
        if (WorstPaint > 2 * SmallPaint) {
            Out << "  MISSED: a slice costs " << WorstPaint / SmallPaint << "x the small page's (target 2x)" << Qt::endl;
            Failed = true;
        }
        if (MemFactor > 30) {
            Out << "  MISSED: memory " << MemFactor << "x the file's size (target 30x)" << Qt::endl;
            Failed = true;
        }
    }
    return Failed ? 1 : 0;
}
