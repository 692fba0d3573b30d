// Following links in the viewer: places in the page, other files, the
// history of pages and the visited-link list, with real files and widgets.
#include "html/foundation/link_targets.h"
#include "html/layout/font_runs.h"
#include "html/layout/html_document.h"
#include "html/viewer/html_history.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include "html_pane_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Filler paragraphs so that places in the page are far apart.
QByteArray Lines(int N)
{
    QByteArray R;
    for (int I = 0; I < N; ++I)
        R += "<p>line</p>";
    return R;
}

class HtmlPaneNavigation : public THtmlPaneFixture
{
protected:
    HtmlPaneNavigation() : THtmlPaneFixture(QSize(300, 200)) {}
    void SetUp() override
    {
        THtmlPaneFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Dir.isValid());
        // first.htm: links at the top, two places further down.
        WriteFile("<p><a href=\"#one\">to one</a> <a href=\"second.htm\">second</a> "
                  "<a href=\"notes.txt\">notes</a> <a href=\"#two\">to two</a></p>" +
                      Lines(60) + "<p id=\"one\">one</p>" + Lines(60) + "<p id=\"two\">two</p>" + Lines(60),
                  QStringLiteral("first.htm"));
        WriteFile("<p><a href=\"first.htm#two\">back to two</a></p>" + Lines(80), QStringLiteral("second.htm"));
        WriteFile("<b>plain</b>\n", QStringLiteral("notes.txt"));
        Pane->SetOnHistoryChange([this](QObject*) { ++HistoryChanges; });
    }

    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

    void Follow(const QString& Url)
    {
        Pane->SetLinkToFollow(Url, QString());
        Pane->UrlAction();
    }

    // The link runs of the page whose reference is Url.
    std::vector<TFontObj*> LinkRuns(const QString& Url) const
    {
        std::vector<TFontObj*> R;
        TLinkList& L = Pane->SectionList()->Links.LinkList();
        for (int I = 0; I < L.Count(); ++I) {
            auto* Run = static_cast<TFontObj*>(L[I]);
            if (Run->GetURL() == Url)
                R.push_back(Run);
        }
        return R;
    }

    int HistoryChanges = 0;
};

} // namespace

TEST(HtmlHistory, ItemsAreOwnedIndexedAndGroupedByUrl)
{
    ThvHistory H;
    EXPECT_EQ(H.GetItem(0), nullptr);
    const char* Urls[] = {"a", "b", "b", "b", "c"};
    for (int I = 4; I >= 0; --I) {
        auto Item = std::make_unique<ThvHistoryItem>();
        Item->SetUrl(QString::fromLatin1(Urls[I]));
        H.Insert(0, std::move(Item));
    }
    ASSERT_EQ(H.Count(), 5);
    EXPECT_EQ(H.GetItem(5), nullptr);
    EXPECT_EQ(H.GetItem(-1), nullptr);
    // The run of one page that ends at an index starts at its newest entry.
    const struct { const char* Url; int From, Expected; } Cases[] = {
        {"b", 3, 1}, {"b", 1, 1}, {"c", 4, 4}, {"a", 0, 0}, {"x", 2, 2},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(H.FirstOfSameUrl(QString::fromLatin1(C.Url), C.From), C.Expected) << C.Url << " " << C.From;
    H.GetItem(1)->SetFormData(std::make_unique<TFormData>(TFormData{QStringList{QStringLiteral("n=v")}}));
    H.Delete(0);
    H.Delete(9);
    EXPECT_EQ(H.Count(), 4);
    ASSERT_NE(H.GetItem(0)->FormData(), nullptr);
    H.SetIndex(2);
    H.Clear();
    EXPECT_EQ(H.Count(), 0);
    EXPECT_EQ(H.Index(), 0);
}

TEST_F(HtmlPaneNavigation, DestinationLinksScrollAndMakeOneEntryPerMove)
{
    Pane->SetHistoryMaxCount(10);
    Pane->LoadFromFile(Path("first.htm"));
    // Nothing was on screen before: only the new page has an entry.
    ASSERT_EQ(Pane->History()->Count(), 1);
    HistoryChanges = 0;

    Follow(QStringLiteral("#one"));
    const int AtOne = Pane->Position();
    EXPECT_GT(AtOne, 0);
    ASSERT_EQ(Pane->History()->Count(), 2);
    EXPECT_EQ(Pane->History()->GetItem(1)->Position(), 0);  // where the user came from
    EXPECT_EQ(Pane->History()->GetItem(0)->Position(), AtOne);
    EXPECT_EQ(HistoryChanges, 1);

    // The same link at the same place moves nothing and makes no entry.
    Follow(QStringLiteral("#one"));
    EXPECT_EQ(Pane->History()->Count(), 2);
    // A destination that does not exist: no move, no entry.
    Follow(QStringLiteral("#nowhere"));
    EXPECT_EQ(Pane->Position(), AtOne);
    EXPECT_EQ(Pane->History()->Count(), 2);

    // The same file named in full is a jump within the page too.
    Follow(Pane->CurrentFile() + QStringLiteral("#two"));
    const int AtTwo = Pane->Position();
    EXPECT_GT(AtTwo, AtOne);
    ASSERT_EQ(Pane->History()->Count(), 3);

    // Back twice: no reload (the document stays), only the place changes.
    const ThtDocument* Doc = Pane->SectionList();
    const int Sections = Doc->Count();
    Pane->SetHistoryIndex(Pane->HistoryIndex() + 1);
    EXPECT_EQ(Pane->Position(), AtOne);
    Pane->SetHistoryIndex(Pane->HistoryIndex() + 1);
    EXPECT_EQ(Pane->Position(), 0);
    EXPECT_EQ(Pane->HistoryIndex(), 2);
    EXPECT_EQ(Pane->SectionList()->Count(), Sections);
    // Out of range is ignored; forward comes back.
    Pane->SetHistoryIndex(3);
    EXPECT_EQ(Pane->HistoryIndex(), 2);
    Pane->SetHistoryIndex(0);
    EXPECT_EQ(Pane->Position(), AtTwo);

    // A new jump from an older entry drops the entries the user went back from.
    Pane->SetHistoryIndex(2);
    Follow(QStringLiteral("#two"));
    EXPECT_EQ(Pane->HistoryIndex(), 0);
    EXPECT_EQ(Pane->History()->Count(), 2);
}

TEST_F(HtmlPaneNavigation, LinkToAnotherFileLoadsItAndBackRestoresThePlace)
{
    Pane->SetHistoryMaxCount(10);
    Pane->LoadFromFile(Path("first.htm"));
    Follow(QStringLiteral("#one"));
    const int AtOne = Pane->Position();

    Follow(QStringLiteral("second.htm"));
    EXPECT_EQ(Pane->CurrentFile(), Path("second.htm"));
    EXPECT_EQ(Pane->Position(), 0);
    ASSERT_EQ(Pane->History()->Count(), 3);
    EXPECT_EQ(Pane->History()->GetItem(1)->Url(), Path("first.htm"));
    EXPECT_EQ(Pane->History()->GetItem(1)->Position(), AtOne);
    EXPECT_EQ(Pane->Visited().value(0), Path("second.htm"));

    Pane->SetHistoryIndex(1);
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    EXPECT_EQ(Pane->Position(), AtOne);
    EXPECT_EQ(Pane->History()->Count(), 3);  // going back makes no entry

    // A link with a destination into another file lands on it.
    Pane->SetHistoryIndex(0);
    EXPECT_EQ(Pane->CurrentFile(), Path("second.htm"));
    Follow(QStringLiteral("first.htm#two"));
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    EXPECT_GT(Pane->Position(), AtOne);
    EXPECT_EQ(Pane->Visited().value(0).toLower(), (Path("first.htm") + QStringLiteral("#two")).toLower());
}

// Going back to a page gives its fields what the user had typed there.
TEST_F(HtmlPaneNavigation, BackRestoresTheFormFieldsOfThePage)
{
    Pane->SetHistoryMaxCount(10);
    WriteFile("<form><input type=text name=q value=start><input type=checkbox name=c value=on></form>"
              "<p><a href=\"second.htm\">second</a></p>",
              QStringLiteral("form.htm"));
    Pane->LoadFromFile(Path("form.htm"));
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(Pane->GetFormData()->at(0), (QStringList{QStringLiteral("q=start")}));

    auto* Field = Pane->PaintPanel()->findChild<QLineEdit*>();
    auto* Check = Pane->PaintPanel()->findChild<QCheckBox*>();
    ASSERT_NE(Field, nullptr);
    ASSERT_NE(Check, nullptr);
    Field->setFocus();
    Field->selectAll();
    QTest::keyClicks(Field, QStringLiteral("typed"));
    QTest::mouseClick(Check, Qt::LeftButton);
    ASSERT_TRUE(Check->isChecked());

    Follow(QStringLiteral("second.htm"));
    EXPECT_EQ(Pane->GetFormData(), nullptr);  // a page without forms has none
    Pane->SetHistoryIndex(1);
    ASSERT_EQ(Pane->CurrentFile(), Path("form.htm"));
    Pane->PaintPanel()->repaint();
    QApplication::processEvents();
    Field = Pane->PaintPanel()->findChild<QLineEdit*>();
    Check = Pane->PaintPanel()->findChild<QCheckBox*>();
    ASSERT_NE(Field, nullptr);
    ASSERT_NE(Check, nullptr);
    EXPECT_EQ(Field->text(), QStringLiteral("typed"));
    EXPECT_TRUE(Check->isChecked());
    // Given back once: the entry keeps no copy.
    EXPECT_EQ(Pane->History()->GetItem(1)->FormData(), nullptr);
}

TEST_F(HtmlPaneNavigation, HistoryItemLoadCanBeTakenOverByTheHost)
{
    Pane->SetHistoryMaxCount(10);
    Pane->LoadFromFile(Path("first.htm"));
    Follow(QStringLiteral("second.htm"));
    QString Asked;
    Pane->SetOnLoadHistoryItem([&](QObject*, ThvHistoryItem* HI, bool& Handled) {
        Asked = HI->Url();
        Handled = true;
    });
    Pane->SetHistoryIndex(1);
    EXPECT_EQ(Asked, Path("first.htm"));
    EXPECT_EQ(Pane->CurrentFile(), Path("second.htm"));
}

TEST_F(HtmlPaneNavigation, PostedUrlActionRunsFromTheEventLoop)
{
    Pane->LoadFromFile(Path("first.htm"));
    Pane->SetLinkToFollow(QStringLiteral("second.htm"), QString());
    Pane->TriggerUrlAction();
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));  // not yet
    QApplication::processEvents();
    EXPECT_EQ(Pane->CurrentFile(), Path("second.htm"));

    // Enter on a focused link goes the same way.
    const std::vector<TFontObj*> Back = LinkRuns(QStringLiteral("first.htm#two"));
    ASSERT_FALSE(Back.empty());
    Pane->SectionList()->Links.FollowLink(*Back.front()->UrlTarget);
    EXPECT_EQ(Pane->URL(), QStringLiteral("first.htm#two"));
    EXPECT_EQ(Pane->CurrentFile(), Path("second.htm"));
    QApplication::processEvents();
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    EXPECT_GT(Pane->Position(), 0);

    // A link to a missing file: the message is shown, the page stays.
    Pane->SetLinkToFollow(QStringLiteral("missing.htm"), QString());
    Pane->TriggerUrlAction();
    QApplication::processEvents();
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    auto* Box = Pane->findChild<QMessageBox*>();
    ASSERT_NE(Box, nullptr);
    EXPECT_TRUE(Box->text().contains(QStringLiteral("Can't locate file")));
    EXPECT_TRUE(Box->text().contains(QStringLiteral("missing.htm")));
    Box->close();
}

TEST_F(HtmlPaneNavigation, FileTypesDecideWhatALinkDoes)
{
    Pane->SetHistoryMaxCount(10);
    Pane->LoadFromFile(Path("first.htm"));
    std::vector<QString> Clicked;
    Pane->SetOnHotSpotClick([&](QObject*, const QString& Src, bool& Handled) {
        Clicked.push_back(Src);
        Handled = Src.startsWith(QStringLiteral("mailto:"));
    });

    // Handled by the host: nothing else happens.
    Follow(QStringLiteral("mailto:someone@example.org"));
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    // A PDF is for the host; unhandled it does nothing.
    Follow(QStringLiteral("manual.pdf"));
    EXPECT_EQ(Pane->CurrentFile(), Path("first.htm"));
    EXPECT_TRUE(Pane->Visited().isEmpty());
    EXPECT_EQ(Clicked.size(), 2u);

    // Plain text shows as text and is not recorded as visited.
    Follow(QStringLiteral("notes.txt"));
    EXPECT_EQ(Pane->CurrentFile(), Path("notes.txt"));
    EXPECT_EQ(Pane->CurrentFileType(), ThtDocType::TextType);
    EXPECT_TRUE(Pane->Text().startsWith(QStringLiteral("<b>plain</b>")));
    EXPECT_TRUE(Pane->Visited().isEmpty());
    EXPECT_EQ(Pane->History()->Count(), 2);
}

TEST_F(HtmlPaneNavigation, LoweringHistoryMaxCountForgetsTheHistory)
{
    Pane->SetHistoryMaxCount(10);
    Pane->LoadFromFile(Path("first.htm"));
    Follow(QStringLiteral("second.htm"));
    ASSERT_EQ(Pane->History()->Count(), 2);
    HistoryChanges = 0;
    Pane->SetHistoryMaxCount(5);
    EXPECT_EQ(Pane->History()->Count(), 0);
    EXPECT_TRUE(Pane->CurrentFile().isEmpty());
    EXPECT_EQ(HistoryChanges, 1);
    // The page that was on screen is unknown now: the next load makes no entry for it.
    Pane->LoadFromFile(Path("first.htm"));
    EXPECT_EQ(Pane->History()->Count(), 1);
    Follow(QStringLiteral("second.htm"));
    EXPECT_EQ(Pane->History()->Count(), 2);

    // The limit holds: the oldest entries go.
    for (int I = 0; I < 6; ++I)
        Follow(I % 2 ? QStringLiteral("second.htm") : QStringLiteral("first.htm"));
    EXPECT_EQ(Pane->History()->Count(), 5);
    // Without a history (the default) nothing is recorded.
    auto Plain = std::make_unique<THtmlPane>();
    Plain->LoadFromFile(Path("first.htm"));
    Plain->SetLinkToFollow(QStringLiteral("second.htm"), QString());
    Plain->UrlAction();
    EXPECT_EQ(Plain->History()->Count(), 0);
    EXPECT_EQ(Plain->CurrentFile(), Path("second.htm"));
}

TEST_F(HtmlPaneNavigation, VisitedListIsNewestFirstAndLimited)
{
    Pane->SetVisitedMaxCount(3);
    const QStringList Refs = {QStringLiteral("/a.htm"), QStringLiteral("/b.htm"), QStringLiteral("/c.htm"),
                              QStringLiteral("/d.htm")};
    for (const QString& R : Refs)
        Pane->AddVisitedLink(R);
    EXPECT_EQ(Pane->Visited(), (QStringList{QStringLiteral("/d.htm"), QStringLiteral("/c.htm"), QStringLiteral("/b.htm")}));
    // Visiting the newest again changes nothing; an older one (any case) moves to the front.
    Pane->AddVisitedLink(QStringLiteral("/d.htm"));
    Pane->AddVisitedLink(QStringLiteral("/B.HTM"));
    EXPECT_EQ(Pane->Visited(), (QStringList{QStringLiteral("/B.HTM"), QStringLiteral("/d.htm"), QStringLiteral("/c.htm")}));
    Pane->SetVisitedMaxCount(1);
    EXPECT_EQ(Pane->Visited(), QStringList{QStringLiteral("/B.HTM")});
    Pane->SetVisitedMaxCount(-4);
    EXPECT_EQ(Pane->VisitedMaxCount(), 0);
    EXPECT_TRUE(Pane->Visited().isEmpty());
    Pane->AddVisitedLink(QStringLiteral("/e.htm"));
    EXPECT_TRUE(Pane->Visited().isEmpty());
}

TEST_F(HtmlPaneNavigation, LinksShowTheirVisitedStateAcrossLoads)
{
    Pane->LoadFromFile(Path("first.htm"));
    ASSERT_FALSE(LinkRuns(QStringLiteral("second.htm")).empty());
    EXPECT_FALSE(LinkRuns(QStringLiteral("second.htm")).front()->Visited());

    // Visiting a place in the page flags the link to it at once.
    Follow(QStringLiteral("#one"));
    EXPECT_TRUE(LinkRuns(QStringLiteral("#one")).front()->Visited());
    EXPECT_FALSE(LinkRuns(QStringLiteral("#two")).front()->Visited());

    // After a round trip through another file the fresh page knows both.
    Follow(QStringLiteral("second.htm"));
    Pane->LoadFromFile(Path("first.htm"));
    EXPECT_TRUE(LinkRuns(QStringLiteral("second.htm")).front()->Visited());
    EXPECT_TRUE(LinkRuns(QStringLiteral("#one")).front()->Visited());
    EXPECT_FALSE(LinkRuns(QStringLiteral("notes.txt")).front()->Visited());

    // Turning the list off shows every link unvisited.
    Pane->SetVisitedMaxCount(0);
    for (const char* U : {"second.htm", "#one"})
        EXPECT_FALSE(LinkRuns(QString::fromLatin1(U)).front()->Visited()) << U;
}

TEST_F(HtmlPaneNavigation, LinkReferencesExpandAgainstThePage)
{
    Pane->LoadFromFile(Path("first.htm"));
    const QString Folder = Dir.path();
    const struct { QString Link, Current, Expected; } Cases[] = {
        {QStringLiteral("second.htm"), QString(), Folder + QStringLiteral("/second.htm")},
        {QStringLiteral("sub/../x%20y.htm"), QString(), Folder + QStringLiteral("/x y.htm")},
        {QStringLiteral("  other.htm "), QStringLiteral("/srv/help/page.htm"), QStringLiteral("/srv/help/other.htm")},
        {QStringLiteral("file:///tmp/a.htm"), QString(), QStringLiteral("/tmp/a.htm")},
        {QStringLiteral("/abs/./b.htm"), QString(), QStringLiteral("/abs/b.htm")},
        {QStringLiteral("https://example.org/x"), QString(), QStringLiteral("https://example.org/x")},
        {QStringLiteral("c.htm"), QStringLiteral("http://host/dir/page.htm?q=1"), QStringLiteral("http://host/dir/c.htm")},
        {QStringLiteral("/root.htm"), QStringLiteral("http://host/dir/page.htm"), QStringLiteral("http://host/root.htm")},
        {QStringLiteral("//other/x.htm"), QStringLiteral("http://host/dir/page.htm"), QStringLiteral("http://other/x.htm")},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Pane->HtmlExpandFilename(C.Link, C.Current), C.Expected) << qPrintable(C.Link);

    // The host has the last word.
    Pane->SetOnFilenameExpanded([](QObject*, QString& Name) { Name += QStringLiteral(".checked"); });
    EXPECT_EQ(Pane->HtmlExpandFilename(QStringLiteral("/a"), QString()), QStringLiteral("/a.checked"));
}
