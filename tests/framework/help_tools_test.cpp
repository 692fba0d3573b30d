// The help: topic table, unpacking the integrated help, external files.
#include "framework/help_tools.h"
#include "framework/program_entry.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/viewer/html_history.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vesk::platform;

namespace {

QByteArray ReadAll(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Opened;
bool RecordOpen(const QString& aFileName)
{
    Opened << aFileName;
    return true;
}

class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fProgram = fDir.path() + QStringLiteral("/bin/tessaro");
        QDir().mkpath(fDir.path() + QStringLiteral("/bin/help"));
        SetProgramFilePath(fProgram);
        Opened.clear();
        SetHelpUrlOpener(RecordOpen);
    }
    void TearDown() override
    {
        DoneHelpTools();
        SetHelpUrlOpener(nullptr);
        if (GetLanguage() != 0)
            SetLanguage(0);
        TRegistry().DeleteKey(LanguageRegistryKey());
        SetProgramFilePath({});
    }
    void UseEnglish()
    {
        QFile f(fDir.path() + QStringLiteral("/bin/tessaro.EN"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_TRUE(SetLanguage(1));
    }
    void PlaceExternalHelp(const QString& aLanguage)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_SOURCE_DIR "/resources/help/Tessaro_") + aLanguage + QStringLiteral(".chm"),
                                fDir.path() + QStringLiteral("/bin/help/Tessaro_") + aLanguage + QStringLiteral(".chm")));
    }

    QTemporaryDir fDir;
    QString fProgram;
};

} // namespace

TEST(HelpTopics, TableOrderAndLookup)
{
    ASSERT_EQ(HelpTopicCount(), 30);
    EXPECT_EQ(HelpTopics()[0].HelpContext, 15);
    EXPECT_STREQ(HelpTopics()[0].PageName, "Overview");
    EXPECT_EQ(HelpTopics()[1].HelpContext, 23);
    EXPECT_STREQ(HelpTopics()[1].PageName, "Overview_FirstSteps");
    EXPECT_STREQ(HelpTopics()[29].PageName, "SystemRequirements");
    const struct { int context; const char* page; } cases[] = {
        { 4, "Overview_WatchViewer" }, { 33, "Editor_MQTTBroker_TopicSearch" }, { 1, "SwitchLayout_Icon" },
        { 31, "Editor_MQTTVariable_TextFormat" }, { 13, "SystemRequirements" },
    };
    for (const auto& c : cases) {
        const THelpTopic* topic = FindHelpTopic(c.context);
        ASSERT_NE(topic, nullptr) << c.context;
        EXPECT_STREQ(topic->PageName, c.page);
    }
    for (int unknown : { 0, 12, 22, 32, 34, -1 })
        EXPECT_EQ(FindHelpTopic(unknown), nullptr) << unknown;
}

TEST_F(HelpTest, PagesEqualTheirSourcesByteForByte)
{
    ExtractIntegratedHelp();
    const QString folder = IntegratedHelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Help/Internal")));
    for (int i = 0; i < HelpTopicCount(); ++i) {
        const QString page = QLatin1String(HelpTopics()[i].PageName) + QStringLiteral(".htm");
        const QByteArray source = ReadAll(QStringLiteral(VESK_SOURCE_DIR "/resources/help/de/") + page);
        ASSERT_FALSE(source.isEmpty()) << page.toStdString();
        EXPECT_EQ(ReadAll(folder + QLatin1Char('/') + page), source) << page.toStdString();
    }
    // Only the pages and their style sheet: no internal entries, no packed file.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(names.size(), 31) << names.join(QLatin1Char(',')).toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('$')) || name.endsWith(QStringLiteral(".chm")))
            << name.toStdString();
    EXPECT_EQ(GetHelpTopicFileName(23), folder + QStringLiteral("/Overview_FirstSteps.htm"));
}

TEST_F(HelpTest, EnglishTakesTheEnglishResourceAndFiles)
{
    UseEnglish();
    ExtractIntegratedHelp();
    EXPECT_EQ(ReadAll(GetHelpTopicFileName(15)), ReadAll(QStringLiteral(VESK_SOURCE_DIR "/resources/help/en/Overview.htm")));
    PlaceExternalHelp(QStringLiteral("de"));
    EXPECT_FALSE(OpenExternalHelp(15)); // only the German file is there
    PlaceExternalHelp(QStringLiteral("en"));
    EXPECT_TRUE(OpenExternalHelp(15));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith(QStringLiteral("/Help/External/Overview.htm")));
    EXPECT_TRUE(ReadAll(Opened[0]).contains("Vesk Tessaro designs"));
}

TEST_F(HelpTest, UnknownContextAndMissingPages)
{
    ExtractIntegratedHelp();
    THtmlPane pane;
    EXPECT_TRUE(GetHelpTopicFileName(12).isEmpty());
    EXPECT_FALSE(LoadHelpTopic(12, &pane));
    EXPECT_FALSE(LoadHelpTopic(12, nullptr));
    EXPECT_TRUE(pane.CurrentFile().isEmpty());
    ASSERT_TRUE(LoadHelpTopic(23, &pane));
    EXPECT_TRUE(pane.Text().contains(QStringLiteral("Erste Schritte")));
    // A page that went missing loads nothing and leaves the pane as it was.
    ASSERT_TRUE(QFile::remove(GetHelpTopicFileName(4)));
    EXPECT_FALSE(LoadHelpTopic(4, &pane));
    EXPECT_TRUE(pane.CurrentFile().endsWith(QStringLiteral("Overview_FirstSteps.htm")));

    // The external help opens on its start page for an unknown context; a
    // missing file or manual gives False.
    EXPECT_FALSE(OpenExternalHelp(15));
    EXPECT_FALSE(OpenManual());
    PlaceExternalHelp(QStringLiteral("de"));
    EXPECT_TRUE(OpenExternalHelp(12));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith(QStringLiteral("/Overview.htm")));
    QFile manual(fDir.path() + QStringLiteral("/bin/help/Tessaro_de.pdf"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    EXPECT_TRUE(OpenManual());
    EXPECT_EQ(Opened.last(), manual.fileName());
}

// The program's own help pages, unpacked as at start-up, shown in the
// program's viewer: each loads, shows its title as text, and every link it
// holds leads to a page (and anchor) that is there.
TEST_F(HelpTest, EveryPageShowsInTheViewerAndItsLinksLeadToPages)
{
    for (const bool english : { false, true }) {
        if (english)
            UseEnglish();
        ExtractIntegratedHelp();
        THtmlPane pane;
        pane.resize(300, 400);
        pane.show();
        int links = 0;
        for (int i = 0; i < HelpTopicCount(); ++i) {
            const int context = HelpTopics()[i].HelpContext;
            const QString page = GetHelpTopicFileName(context);
            SCOPED_TRACE(page.toStdString());
            ASSERT_TRUE(LoadHelpTopic(context, &pane));
            QApplication::processEvents();
            EXPECT_EQ(pane.CurrentFile(), page);
            const QString title = pane.DocumentTitle();
            EXPECT_FALSE(title.isEmpty());
            // The heading repeats the title; nothing of the head, the tags or
            // the style sheet shows as text.
            pane.SelectAll();
            const QString shown = pane.SelText();
            EXPECT_TRUE(shown.startsWith(title)) << shown.toStdString();
            // (The text formatting page shows placeholders such as <v.1> on purpose.)
            static const QRegularExpression tag(QStringLiteral("</?(html|head|body|title|meta|link|p|a|h[1-6]|ul|ol|li|b)\\b"));
            EXPECT_FALSE(shown.contains(QLatin1Char('{')) || shown.contains(tag)) << shown.toStdString();
            EXPECT_GT(pane.MaxVertical(), 0);
            QStringList urls;
            const TLinkList& list = pane.SectionList()->Links.LinkList();
            for (int l = 0; l < list.Count(); ++l)
                urls << static_cast<const TFontObj*>(list[l])->GetURL();
            urls.removeDuplicates();
            for (const QString& url : urls) {
                ++links;
                const qsizetype hash = url.indexOf(QLatin1Char('#'));
                const QString name = hash < 0 ? url : url.left(hash);
                const QString target = name.isEmpty() ? page : pane.HtmlExpandFilename(name, page);
                EXPECT_TRUE(QFileInfo(target).isFile()) << url.toStdString() << " -> " << target.toStdString();
                EXPECT_TRUE(QFileInfo(target).absolutePath() == QFileInfo(page).absolutePath()) << url.toStdString();
                if (hash >= 0 && QFileInfo(target).isFile()) {
                    THtmlPane other;
                    other.LoadFromFile(target);
                    EXPECT_TRUE(other.PositionTo(url.mid(hash))) << url.toStdString();
                }
            }
        }
        EXPECT_GT(links, 0); // the pages do link to each other
        DoneHelpTools();
    }
}

// The two kinds of help pane the windows make, and a click on a link in a
// help page opening the page it names.
TEST_F(HelpTest, HelpPanesAsTheWindowsMakeThemFollowLinks)
{
    QWidget window;
    window.resize(320, 400);
    THelpPaneSettings editor;
    editor.MinimumWidth = 200;
    editor.ParentColor = true;
    editor.Background = 0x332211;
    THtmlPane* boxed = CreateHelpPane(&window, editor);
    EXPECT_EQ(boxed->objectName(), QStringLiteral("HTMLPaneHelp"));
    EXPECT_EQ(boxed->BorderStyle(), htSingle);
    EXPECT_EQ(boxed->minimumWidth(), 200);
    EXPECT_TRUE(boxed->ParentColor());
    EXPECT_EQ(boxed->DefBackground(), 0x332211);
    EXPECT_EQ(boxed->HistoryMaxCount(), 0);
    EXPECT_FALSE(boxed->NoSelect());
    delete boxed;

    THelpPaneSettings main;
    main.BorderStyle = htNone;
    main.Margin = 0;
    main.Background = 2235673;
    main.FontColor = 0xFFFFFF;
    THtmlPane* pane = CreateHelpPane(&window, main);
    EXPECT_EQ(pane->BorderStyle(), htNone);
    EXPECT_EQ(pane->MarginWidth(), 0);
    EXPECT_EQ(pane->MarginHeight(), 0);
    EXPECT_FALSE(pane->ParentColor());
    EXPECT_EQ(pane->Color(), 2235673);
    EXPECT_EQ(pane->DefFontColor(), 0xFFFFFF);
    EXPECT_EQ(HelpPaneWidget(pane), static_cast<QWidget*>(pane));
    EXPECT_TRUE(HelpPaneFile(pane).isEmpty());
    EXPECT_TRUE(HelpPaneFile(nullptr).isEmpty());

    pane->resize(320, 400);
    window.show();
    ExtractIntegratedHelp();
    ASSERT_TRUE(LoadHelpTopic(23, pane));
    QApplication::processEvents();
    // The link's text as shown, and a point inside its second character.
    QString shown;
    QChar ch;
    ThtFont* font = nullptr;
    for (int32_t p = 0; pane->GetCharAtPos(p, ch, font); ++p)
        shown += ch;
    const qsizetype at = shown.indexOf(QString::fromUtf8("Zurück zur Übersicht"));
    ASSERT_GE(at, 0) << shown.toStdString();
    // The pages' style sheet applies: the link shows in its yellow on the
    // dark background (the underline is solid colour).
    const QImage shot = pane->PaintPanel()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(25, 29, 34));
    bool yellow = false;
    for (int py = 0; py < shot.height() && !yellow; ++py)
        for (int px = 0; px < shot.width() && !yellow; ++px)
            yellow = shot.pixelColor(px, py) == QColor(0xFF, 0xCC, 0x00);
    EXPECT_TRUE(yellow);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(pane->DisplayPosToXy(int32_t(at) + 1, x, y));
    QTest::mouseClick(pane->PaintPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 2, y - pane->VScrollBarPosition() + 4));
    QApplication::processEvents();
    EXPECT_EQ(HelpPaneFile(pane), GetHelpTopicFileName(15));
    EXPECT_EQ(pane->DocumentTitle(), QString::fromUtf8("Übersicht"));
    // The help keeps no history.
    EXPECT_EQ(pane->History()->Count(), 0);
}

TEST_F(HelpTest, LeftOverFolderGoesButLinkTargetsStay)
{
    // An earlier run left pages and a link to a folder outside.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile keep(outside.path() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("bleibt");
    keep.close();
    const QString internal = PrivateTempRoot() + QStringLiteral("/") + ProgramBaseName() + QStringLiteral("/Help/Internal");
    ASSERT_TRUE(QDir().mkpath(internal));
    QFile stale(internal + QStringLiteral("/Stale.htm"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(QFile::link(outside.path(), internal + QStringLiteral("/outside")));
    ASSERT_TRUE(QFile::link(keep.fileName(), internal + QStringLiteral("/file-link.htm")));

    ExtractIntegratedHelp();
    EXPECT_FALSE(QFileInfo::exists(internal + QStringLiteral("/Stale.htm")));
    EXPECT_FALSE(QFileInfo(internal + QStringLiteral("/outside")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(internal + QStringLiteral("/Overview.htm")));
    EXPECT_EQ(ReadAll(keep.fileName()), QByteArray("bleibt"));

    // The module end removes the folder, again leaving what links pointed to.
    ASSERT_TRUE(QFile::link(outside.path(), internal + QStringLiteral("/outside")));
    DoneHelpTools();
    EXPECT_FALSE(QFileInfo::exists(internal));
    EXPECT_EQ(ReadAll(keep.fileName()), QByteArray("bleibt"));
    EXPECT_TRUE(HelpFolder().isEmpty());
}

quint32 U32At(const QByteArray& aFile, qsizetype aAt)
{
    const auto* p = reinterpret_cast<const unsigned char*>(aFile.constData()) + aAt;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void PutU32(QByteArray& aFile, qsizetype aAt, quint32 aValue)
{
    for (int i = 0; i < 4; ++i)
        aFile[aAt + i] = char((aValue >> (8 * i)) & 0xFF);
}

// The first listing chunk names itself as the next one.
QByteArray ListingInACircle(QByteArray aFile)
{
    const qsizetype directory = U32At(aFile, 0x48);
    const quint32 first = U32At(aFile, directory + 0x20);
    const qsizetype chunk = directory + U32At(aFile, directory + 0x08) + qsizetype(first) * U32At(aFile, directory + 0x10);
    PutU32(aFile, chunk + 0x10, first);
    return aFile;
}

const char kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
const char kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";

// Where a directory entry's section number stands (its name is unique in the file).
qsizetype SectionOf(const QByteArray& aFile, const char* aName)
{
    return aFile.indexOf(QByteArray(aName) + char(0)) + qsizetype(qstrlen(aName));
}

// Where the content of a plain entry starts: its offset follows the section
// number, seven bits a byte, high bit on all but the last.
qsizetype ContentOf(const QByteArray& aFile, const char* aName)
{
    qsizetype at = SectionOf(aFile, aName) + 1;
    qsizetype offset = 0;
    for (;;) {
        const auto byte = quint8(aFile[at++]);
        offset = (offset << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return qsizetype(U32At(aFile, 0x58)) + offset;
}

// The directory index names the chunk after the listing as its root, and
// that chunk is an index that points to itself.
QByteArray IndexInACircle(QByteArray aFile)
{
    const qsizetype directory = U32At(aFile, 0x48);
    const quint32 chunkLength = U32At(aFile, directory + 0x10);
    const qsizetype second = directory + 0x54 + chunkLength;
    PutU32(aFile, directory + 0x1C, 1);
    QByteArray index("PMGI");
    index += QByteArray(4, 0);
    index += char(1);
    index += "/";
    index += char(1);
    PutU32(index, 4, chunkLength - quint32(index.size()));
    aFile.replace(second, index.size(), index);
    return aFile;
}

TEST_F(HelpTest, DamagedHelpFileUnpacksNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray whole = ReadAll(QStringLiteral(VESK_SOURCE_DIR "/resources/help/Tessaro_de.chm"));
    const struct { const char* name; QByteArray data; } cases[] = {
        { "empty", QByteArray() },
        { "text", QByteArray("<html>no help file</html>") },
        { "header only", whole.left(120) },
        { "listing in a circle", ListingInACircle(whole) },
        { "index in a circle", IndexInACircle(whole) },
        // Each of these made the help library divide by zero.
        { "reset table in an unknown section", [&] { QByteArray f = whole; f[SectionOf(f, kResetTable)] = 2; return f; }() },
        { "reset table block length 0", [&] { QByteArray f = whole; PutU32(f, ContentOf(f, kResetTable) + 0x20, 0); return f; }() },
        // The library read past its block buffer, which it sized with the low 32 bits.
        { "reset table block length 2^32", [&] {
             QByteArray f = whole;
             PutU32(f, ContentOf(f, kResetTable) + 0x20, 0);
             PutU32(f, ContentOf(f, kResetTable) + 0x24, 1);
             return f;
         }() },
        { "window size 1", [&] {
             QByteArray f = whole;
             PutU32(f, ContentOf(f, kControlData) + 0x08, 1);
             PutU32(f, ContentOf(f, kControlData) + 0x10, 1);
             return f;
         }() },
        { "no windows per reset", [&] { QByteArray f = whole; PutU32(f, ContentOf(f, kControlData) + 0x14, 0); return f; }() },
        { "entry past the chunk end", [&] {
             QByteArray f = whole;
             const qsizetype directory = U32At(f, 0x48);
             PutU32(f, directory + 0x54 + 4, U32At(f, directory + 0x10) - 0x14 - 2);
             return f;
         }() },
    };
    for (const auto& c : cases) {
        const QString file = dir.path() + QStringLiteral("/broken.chm");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.data);
        f.close();
        const QString target = dir.path() + QStringLiteral("/out");
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        QStringList pages;
        QString error;
        EXPECT_FALSE(ExtractCompiledHelp(file, target, &pages, &error)) << c.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Help file ") + file)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(pages.isEmpty()) << c.name;
        EXPECT_TRUE(QDir(target).isEmpty()) << c.name;
    }
}

namespace {

QString ReadText(const QString& aPath)
{
    return QString::fromUtf8(ReadAll(aPath));
}

// The help contexts the windows set, read from the program's source as it
// sets them: on controls, on panels and editors, and as the page the
// switch layout window picks for its selection.
QSet<int> HelpContextsTheWindowsSet()
{
    const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral(R"(SetHelpContext\([^;]*?,\s*(\d+)\s*\))")),
        QRegularExpression(QStringLiteral(R"(\bFinish(?:Form)?\(\s*(\d+)\s*,)")),
        QRegularExpression(QStringLiteral(R"(ShowHelpTopic\(\s*(\d+)\s*\))")),
        QRegularExpression(QStringLiteral(R"(fActiveHelpContext\s*=\s*(\d+)\s*;)")),
        QRegularExpression(QStringLiteral(R"(TPanelFrame\([^;{]*?,\s*(\d+)\s*\)\s*\{?)")),
        QRegularExpression(QStringLiteral(R"(\bInitEditForm\(\s*(\d+)\s*,)")),
    };
    const QRegularExpression switchContext(
        QStringLiteral(R"(::HelpContextOfSwitch\(\)\s*const\s*\{(.*?)\n\})"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression returned(QStringLiteral(R"(return\s+(\d+)\s*;)"));
    QSet<int> contexts;
    QDirIterator it(QStringLiteral(VESK_SOURCE_DIR "/src"), { QStringLiteral("*.cpp") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = ReadText(it.next());
        for (const QRegularExpression& pattern : patterns)
            for (auto m = pattern.globalMatch(source); m.hasNext();)
                contexts.insert(m.next().captured(1).toInt());
        for (auto m = switchContext.globalMatch(source); m.hasNext();) {
            const QString body = m.next().captured(1);
            for (auto r = returned.globalMatch(body); r.hasNext();)
                contexts.insert(r.next().captured(1).toInt());
        }
    }
    contexts.remove(0); // no help
    return contexts;
}

const QString kHelpSource = QStringLiteral(VESK_SOURCE_DIR "/resources/help/");

} // namespace

// Every help context a window sets names a topic whose page is there in
// both languages; both languages hold the same pages.
TEST(HelpPages, EveryContextTheWindowsSetHasItsPageInBothLanguages)
{
    const QSet<int> contexts = HelpContextsTheWindowsSet();
    // The scan does find what the windows set (main window panels, editors,
    // layout panels, the switch's selection).
    for (int known : { 10, 5, 4, 15, 23, 11, 30, 31, 28, 8, 19, 20, 2, 16, 17, 18, 1, 9, 25, 6, 7 })
        EXPECT_TRUE(contexts.contains(known)) << known;
    for (int context : contexts) {
        const THelpTopic* topic = FindHelpTopic(context);
        ASSERT_NE(topic, nullptr) << "context " << context << " has no topic";
        for (const char* language : { "de", "en" }) {
            const QString page = kHelpSource + QLatin1String(language) + QLatin1Char('/') + QLatin1String(topic->PageName)
                               + QStringLiteral(".htm");
            EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        }
    }
    for (int i = 0; i < HelpTopicCount(); ++i)
        for (const char* language : { "de", "en" })
            EXPECT_TRUE(QFileInfo(kHelpSource + QLatin1String(language) + QLatin1Char('/')
                                  + QLatin1String(HelpTopics()[i].PageName) + QStringLiteral(".htm")).isFile())
                << language << ' ' << HelpTopics()[i].PageName;
    const QStringList de = QDir(kHelpSource + QStringLiteral("de")).entryList(QDir::Files, QDir::Name);
    const QStringList en = QDir(kHelpSource + QStringLiteral("en")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(de, en);
}

// Every link of every page, in the sources as written, leads to a page of
// the same language (and to an anchor that page has); every page but the
// overview links back to it.
TEST(HelpPages, EveryLinkLeadsToAnExistingPage)
{
    const QRegularExpression href(QStringLiteral(R"re(<a\s[^>]*href\s*=\s*"([^"]*)")re"),
                                  QRegularExpression::CaseInsensitiveOption);
    int links = 0;
    for (const char* language : { "de", "en" }) {
        const QDir folder(kHelpSource + QLatin1String(language));
        const QStringList pages = folder.entryList({ QStringLiteral("*.htm") }, QDir::Files);
        ASSERT_EQ(pages.size(), HelpTopicCount()) << language;
        for (const QString& page : pages) {
            SCOPED_TRACE(std::string(language) + '/' + page.toStdString());
            const QString text = ReadText(folder.filePath(page));
            bool linksOverview = false;
            for (auto m = href.globalMatch(text); m.hasNext();) {
                const QString url = m.next().captured(1);
                ++links;
                const qsizetype hash = url.indexOf(QLatin1Char('#'));
                const QString name = hash < 0 ? url : url.left(hash);
                EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':'))
                             || name.contains(QLatin1Char('\\')))
                    << url.toStdString() << " is not a page of this folder";
                const QString target = name.isEmpty() ? page : name;
                EXPECT_TRUE(pages.contains(target)) << url.toStdString();
                if (hash >= 0 && pages.contains(target)) {
                    const QString anchor = url.mid(hash + 1);
                    const QString other = ReadText(folder.filePath(target));
                    EXPECT_TRUE(other.contains(QStringLiteral("name=\"") + anchor + QLatin1Char('"'))
                                || other.contains(QStringLiteral("id=\"") + anchor + QLatin1Char('"')))
                        << url.toStdString();
                }
                linksOverview = linksOverview || name == QStringLiteral("Overview.htm");
            }
            if (page != QStringLiteral("Overview.htm")) {
                EXPECT_TRUE(linksOverview) << "no way back to the overview";
            }
        }
    }
    EXPECT_GT(links, 200); // the pages are linked with each other, not just to the overview
}

// A window built hidden loads its help topic before it shows: the pane lays
// the topic out once it has its size in the shown window; a pane made
// without the setting lays its topics out with the load.
TEST_F(HelpTest, HelpPaneOfAWindowBuiltHiddenLaysItsTopicOutWhenShown)
{
    ExtractIntegratedHelp();
    for (const bool whenShown : { true, false }) {
        SCOPED_TRACE(whenShown);
        QWidget window;
        window.resize(300, 500);
        auto* layout = new QVBoxLayout(&window);
        THelpPaneSettings settings;
        settings.LayoutWhenShown = whenShown;
        THtmlPane* pane = CreateHelpPane(&window, settings);
        layout->addWidget(pane);
        ASSERT_TRUE(LoadHelpTopic(15, pane));
        EXPECT_EQ(HelpPaneFile(pane), GetHelpTopicFileName(15));
        EXPECT_EQ(pane->LayoutPending(), whenShown);
        EXPECT_EQ(pane->MaxVertical() > 0, !whenShown);
        window.show();
        EXPECT_FALSE(pane->LayoutPending());
        EXPECT_GT(pane->MaxVertical(), pane->height());
    }
}
