// URL documents, connections and the resource connection over a real module
// folder on disk.
#include "html/foundation/url_connection.h"
#include "platform/vesk_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(QIODevice* Device)
{
    return Device ? Device->readAll() : QByteArray("<none>");
}

// Returns void because ASSERT_TRUE leaves a function with a plain return. A failed open is
// recorded as a fatal failure here, but the caller runs on.
void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    // Opening a file for writing does not create folders, so the whole parent path is made first;
    // "HTML/help/topic.htm" needs two levels.
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

TEST(UrlConnection, DocTypeFromExtension)
{
    struct Case { const char* Ext; ThtDocType Type; };
    // The rows cover the edges of the lookup: upper case counts the same, the prefix "ht" is no
    // match for "htm", and the list text "htm,html" still gives HTMLType.
    const Case Cases[] = {
        {"htm", ThtDocType::HTMLType},  {"HTM", ThtDocType::HTMLType},   {"css", ThtDocType::HTMLType},
        {"xhtml", ThtDocType::XHtmlType}, {"gif", ThtDocType::ImgType},  {"jfif", ThtDocType::ImgType},
        {"sql", ThtDocType::TextType},  {"txt", ThtDocType::TextType},   {"ico", ThtDocType::OtherType},
        {"", ThtDocType::OtherType},    {"ht", ThtDocType::OtherType},   {"htm,html", ThtDocType::HTMLType},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DocTypeFromExt(QString::fromLatin1(C.Ext)), C.Type) << C.Ext;
}

TEST(UrlConnection, DocumentStreamAndNewUrl)
{
    ThtUrlDoc Doc;
    Doc.SetUrl(QStringLiteral("http://h/a.htm"));
    Doc.SetNewUrl(QString());
    EXPECT_EQ(Doc.NewUrl(), "http://h/a.htm");
    Doc.SetNewUrl(QStringLiteral("http://h/b.htm"));
    EXPECT_EQ(Doc.NewUrl(), "http://h/b.htm");

    // Size and presence are asked before Stream(), because Stream() makes an empty stream on its
    // first call and later calls return that same one.
    EXPECT_EQ(Doc.StreamSize(), 0);
    EXPECT_FALSE(Doc.HasStream());
    QIODevice* Empty = Doc.Stream();
    ASSERT_NE(Empty, nullptr);
    EXPECT_TRUE(Doc.HasStream());
    EXPECT_EQ(Empty->size(), 0);
    EXPECT_EQ(Doc.Stream(), Empty);

    auto Own = std::make_unique<QBuffer>();
    Own->setData("abc");
    // The raw pointer is taken before the move, which leaves Own empty.
    QIODevice* Mine = Own.get();
    Doc.SetStream(std::move(Own));
    EXPECT_EQ(Doc.Stream(), Mine);
    EXPECT_EQ(Doc.StreamSize(), 3);
    // Doc already owns Mine, so this is a second owner of one object. SetStream has to notice the
    // equal pointer, or it would delete the stream it is about to keep.
    Doc.SetStream(std::unique_ptr<QIODevice>(Mine)); // the same stream again stays
    EXPECT_EQ(Doc.Stream(), Mine);
    Doc.Clear();
    EXPECT_FALSE(Doc.HasStream());
}

TEST(UrlConnection, SaveToFileCopiesTheWholeLoadedContent)
{
    QTemporaryDir Dir;
    const QString Target = Dir.filePath(QStringLiteral("page.htm"));
    ThtUrlDoc Doc;
    // 1052897 bytes with a distinct first and last byte, so a lost start, a lost tail or a missing
    // second block changes the comparison.
    QByteArray Content(1048576 + 4321, 'x'); // more than one block
    Content[0] = 'A';
    Content[Content.size() - 1] = 'Z';
    // SaveToFile has to go back to the start by itself; reading on from here would give an empty
    // file.
    Doc.Stream()->write(Content); // position at the end
    Doc.SaveToFile(Target);       // not loaded yet: nothing
    EXPECT_FALSE(QFile::exists(Target));

    // With 3000000 bytes the old file is longer than the new content, so writing without
    // truncation would leave a tail of 'o'.
    WriteFile(Target, QByteArray(3000000, 'o')); // an older, longer file is replaced
    Doc.SetStatus(ThtUrlDocStatus::ucsLoaded);
    Doc.SaveToFile(Target);
    QFile F(Target);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Content);

    // Loaded but without a stream: no file is made, not even an empty one.
    ThtUrlDoc NoStream;
    NoStream.SetStatus(ThtUrlDocStatus::ucsLoaded);
    NoStream.SaveToFile(Dir.filePath(QStringLiteral("none.htm")));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("none.htm"))));

    // The target's folder is not created on demand; the failed open comes out as EVeskError.
    EXPECT_THROW(Doc.SaveToFile(Dir.filePath(QStringLiteral("missing/folder/page.htm"))), EVeskError);
}

// Notes what the connection reports from inside Get, the one moment when LoadDoc holds the
// document. Both values are read before the possible throw.
struct TScriptedConnection : ThtConnection
{
    void Get(ThtUrlDoc* ADoc) override
    {
        SeenDoc = Doc();
        WasProcessing = Processing();
        if (Fail)
            throw EVeskError(QStringLiteral("fetch failed"));
        ADoc->SetStatus(ThtUrlDocStatus::ucsLoaded);
    }
    ThtUrlDoc* SeenDoc = nullptr;
    bool WasProcessing = false;
    bool Fail = false;
};

TEST(UrlConnection, LoadDocHoldsTheDocumentOnlyWhileFetching)
{
    TScriptedConnection A, B;
    // The two ids are compared with each other, not with fixed numbers, so connections made
    // earlier in the process do not matter.
    EXPECT_EQ(B.SessionId(), A.SessionId() + 1);
    auto Doc = A.CreateUrlDoc(true, QStringLiteral("u"), QStringLiteral("q=1"), QStringLiteral("enc"),
                              QStringLiteral("ref"));
    EXPECT_TRUE(Doc->PostIt());
    EXPECT_EQ(Doc->Url(), "u");
    EXPECT_EQ(Doc->Query(), "q=1");
    EXPECT_EQ(Doc->QueryEncType(), "enc");
    EXPECT_EQ(Doc->Referer(), "ref");

    Doc->SetStatus(ThtUrlDocStatus::ucsInProgress);
    A.LoadDoc(Doc.get());
    EXPECT_EQ(A.SeenDoc, Doc.get());
    EXPECT_TRUE(A.WasProcessing);
    EXPECT_EQ(A.Doc(), nullptr);
    EXPECT_FALSE(A.Processing());

    A.Fail = true;
    // The exception passes through LoadDoc to the caller, and the document still has to be let go
    // on that way out.
    EXPECT_THROW(A.LoadDoc(Doc.get()), EVeskError);
    EXPECT_EQ(A.Doc(), nullptr);
    A.Abort();
    EXPECT_TRUE(A.Aborted());
}

// Builds a module as a plain folder with one subfolder per resource type. The module path is a
// process-wide setting, so each test puts the old one back.
struct ResourceConnection : ::testing::Test
{
    void SetUp() override
    {
        Saved = ProgramResourceModule();
        Module = Dir.filePath(QStringLiteral("module"));
        WriteFile(Module + "/HTML/page.htm", "<p>page</p>");
        WriteFile(Module + "/HTML/Other", "<p>other</p>");
        WriteFile(Module + "/HTML/help/topic.htm", "<p>topic</p>");
        WriteFile(Module + "/GIF/logo", "GIF89a");
        WriteFile(Module + "/TEXT/readme.txt", "text");
        // Lies beside the module folder: from HTML, the name "../../module/../secret.htm" would
        // lead exactly here.
        WriteFile(Dir.filePath(QStringLiteral("secret.htm")), "secret");
        SetProgramResourceModule(Module);
    }
    void TearDown() override { SetProgramResourceModule(Saved); }

    // Uses a new connection and document for each URL, so no result carries over. The type is
    // handed out even when nothing was found.
    QByteArray Fetch(const QString& Url, ThtDocType* Type = nullptr)
    {
        ThtResourceConnection C;
        ThtUrlDoc Doc;
        Doc.SetUrl(Url);
        C.LoadDoc(&Doc);
        if (Type)
            *Type = Doc.DocType();
        return Doc.HasStream() ? Doc.Stream()->readAll() : QByteArray("<none>");
    }

    QTemporaryDir Dir;
    QString Module, Saved;
};

TEST_F(ResourceConnection, GetFindsPagesByNameThenWithoutExtension)
{
    ThtDocType Type = ThtDocType::OtherType;
    EXPECT_EQ(Fetch(QStringLiteral("res:///page.htm?x=1"), &Type), "<p>page</p>");
    EXPECT_EQ(Type, ThtDocType::HTMLType);
    EXPECT_EQ(Fetch(QStringLiteral("RES:///PAGE.HTM")), "<p>page</p>");
    // There is no file "other.html"; the second try drops the extension and finds "Other" without
    // regard to case.
    EXPECT_EQ(Fetch(QStringLiteral("res:///other.html")), "<p>other</p>");
    EXPECT_EQ(Fetch(QStringLiteral("res:///help/topic.htm")), "<p>topic</p>");
    EXPECT_EQ(Fetch(QStringLiteral("res:///readme.txt"), &Type), "text");
    EXPECT_EQ(Type, ThtDocType::TextType);
    EXPECT_EQ(Fetch(QStringLiteral("res:///missing.htm")), "<none>");
    EXPECT_EQ(Fetch(QStringLiteral("res:///page.xyz"), &Type), "<none>");
    EXPECT_EQ(Type, ThtDocType::OtherType);

    ThtResourceConnection C;
    EXPECT_THROW(C.LoadDoc(nullptr), EVeskError);
    EXPECT_EQ(C.Doc(), nullptr);
}

TEST_F(ResourceConnection, ImagesAreTypedByTheirExtension)
{
    auto S = ThtResourceConnection::CreateResourceStream(Module, QStringLiteral("Logo.GIF"), ThtDocType::ImgType);
    EXPECT_EQ(ReadAll(S.get()), "GIF89a");
    // The extension picks the folder: "Logo.GIF" is read from GIF/logo, while "logo.png" does not
    // fall back to the GIF.
    EXPECT_EQ(ThtResourceConnection::CreateResourceStream(Module, QStringLiteral("logo.png"), ThtDocType::ImgType),
              nullptr);
    EXPECT_EQ(ThtResourceConnection::CreateResourceStream(Module, QStringLiteral("page.htm"), ThtDocType::OtherType),
              nullptr);
}

TEST_F(ResourceConnection, NamesNeverLeaveTheirTypeFolder)
{
    for (const char* Url : {"res:///../secret.htm", "res:///../../module/../secret.htm", "res:////etc/passwd",
                            "res:///./page.htm", "res:///../TEXT/readme.txt", "res:///HTML/page.htm",
                            "res:///help/../page.htm", "res:///:/html/x.htm", "res:///"})
        EXPECT_EQ(Fetch(QString::fromLatin1(Url)), "<none>") << Url;
    // An image's extension names its folder, so these two try endings made of a dot and a slash.
    EXPECT_EQ(ThtResourceConnection::CreateResourceStream(Module, QStringLiteral("x.."), ThtDocType::ImgType),
              nullptr);
    EXPECT_EQ(ThtResourceConnection::CreateResourceStream(Module, QStringLiteral("x./"), ThtDocType::ImgType),
              nullptr);
}

} // namespace
