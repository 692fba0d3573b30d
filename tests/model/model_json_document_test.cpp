// Documents: exact text, round trips plain and compressed, stream edge cases.
#include "model_fixtures.h"
#include "model/class_registry.h"
#include "model/byte_buffer.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/reference_loader.h"
#include "platform/file_replacement.h"
#include "platform/vesk_error.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using vesk::platform::FileWriteReasonText;
using vesk::platform::TFileReplacement;

namespace
{
// Readable GUIDs for the tests: the number is written in decimal and padded to 12 digits, so G(12)
// ends in 000000000012.
QUuid G(int n) { return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'))); }

struct JsonDocument : ::testing::Test
{
    // The reader builds children by their "Classname", which works for registered classes, so this
    // has to happen before any test loads a document.
    void SetUp() override { RegisterTestClasses(); }

    // Store with two lists, nested children and references across lists.
    static TTestStore* BuildTree()
    {
        // The caller gets a raw pointer and owns the store; the tests put it into a unique_ptr.
        auto* store = new TTestStore();
        store->SetGUID(G(1));
        store->Things()->SetGUID(G(2));
        store->Others()->SetGUID(G(3));
        auto* a = new TTestResource();
        a->SetGUID(G(10));
        a->SetEditName(QStringLiteral("Alpha"));
        a->SetValue(7);
        a->SetRatio(0.1);
        // Quotes, a slash, a tab, an umlaut and a line end: each needs an escape or more than one
        // byte in the file.
        a->SetText(QStringLiteral("a/\"b\"\tü\r\n"));
        a->SetLED(vkcRed);
        a->fColor = clNone;
        a->fWhen = 45000.5;
        // Long enough for its Base64 text to be broken into more than one line.
        a->SetBytes(QByteArray(100, 'x'));
        a->fGUIDs = {G(77), G(78)};
        auto* b = new TTestResource();
        b->SetGUID(G(11));
        b->SetEditName(QStringLiteral("Beta"));
        // JSON has no number for infinity, so this value goes through the text form "-INF".
        b->SetRatio(-std::numeric_limits<double>::infinity());
        b->fColor = 0x00123456;
        auto* child = new TTestResource();
        child->SetGUID(G(12));
        child->SetRatio(1);
        b->Children()->SetGUID(G(13));
        b->Children()->AddToEnd(child);
        store->Things()->AddToEnd(a);
        store->Others()->AddToEnd(b);
        // The two links run in opposite directions. The link of a points forward to an object that
        // is read later, so loading cannot resolve it on the spot; that of child points back to
        // one already read.
        a->SetLink(b);     // into the other list
        child->SetLink(a); // from a nested child
        return store;
    }
};

// Joins with CRLF and adds none after the last line, as the writer does for text in memory.
QByteArray Formatted(QStringList aLines) { return aLines.join(QStringLiteral("\r\n")).toUtf8(); }
} // namespace

// Pins the file format character by character. Fields and their order, the four blanks of
// indentation, the escapes and the number format must stay as they are, or saved files change.
TEST_F(JsonDocument, SavesExactFormattedText)
{
    auto* store = new TTestStore();
    // The GUIDs are set by hand so that the expected text can name them.
    store->SetGUID(G(1));
    store->SetEditName(QStringLiteral("S"));
    store->Things()->SetGUID(G(2));
    // This GUID has letters, which shows that GUIDs are written in upper case.
    store->Others()->SetGUID(QUuid(QStringLiteral("{ABCDEF01-2345-6789-ABCD-EF0123456789}")));
    auto* r = new TTestResource();
    r->SetGUID(G(10));
    r->SetValue(-3);
    r->SetRatio(0.1);
    r->SetText(QStringLiteral("a/\"b\"\tü"));
    r->SetLED(vkcRed);
    r->fColor = clNone;
    store->Things()->AddToEnd(r);
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    // What is left out matters as much as what is written. The empty list "Others" has no "Items",
    // and the unset link, the empty GUID list and the empty children do not appear, while empty
    // "Bytes" and "When" do.
    const QByteArray expected = Formatted({
        QStringLiteral("{"),
        QStringLiteral("    \"Object\": {"),
        QStringLiteral("        \"Classname\": \"TTestStore\","),
        QStringLiteral("        \"GUID\": \"{00000000-0000-0000-0000-000000000001}\","),
        QStringLiteral("        \"EditName\": \"S\","),
        QStringLiteral("        \"Things\": {"),
        QStringLiteral("            \"Classname\": \"TResourceItemList\","),
        QStringLiteral("            \"GUID\": \"{00000000-0000-0000-0000-000000000002}\","),
        QStringLiteral("            \"EditName\": \"\","),
        QStringLiteral("            \"Items\": ["),
        QStringLiteral("                {"),
        QStringLiteral("                    \"Classname\": \"TTestResource\","),
        QStringLiteral("                    \"GUID\": \"{00000000-0000-0000-0000-000000000010}\","),
        QStringLiteral("                    \"EditName\": \"\","),
        QStringLiteral("                    \"Value\": -3,"),
        QStringLiteral("                    \"Ratio\": 0.10000000000000001,"),
        QStringLiteral("                    \"Text\": \"a\\/\\\"b\\\"\\tü\","),
        QStringLiteral("                    \"LED\": \"vkcRed\","),
        QStringLiteral("                    \"Bytes\": \"\","),
        QStringLiteral("                    \"When\": \"\","),
        QStringLiteral("                    \"Color\": \"clNone\""),
        QStringLiteral("                }"),
        QStringLiteral("            ]"),
        QStringLiteral("        },"),
        QStringLiteral("        \"Others\": {"),
        QStringLiteral("            \"Classname\": \"TResourceItemList\","),
        QStringLiteral("            \"GUID\": \"{ABCDEF01-2345-6789-ABCD-EF0123456789}\","),
        QStringLiteral("            \"EditName\": \"\""),
        QStringLiteral("        }"),
        QStringLiteral("    }"),
        QStringLiteral("}"),
    });
    EXPECT_EQ(QByteArray::fromStdString(text), expected);
    // Without jspFormatted the whole document is one line.
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(*store, 0).find('\n'), std::string::npos);
    delete store;
}

// The text forms of single values. Numbers use up to 17 significant digits, enough to read back
// the same double, and a whole number keeps its ".0".
TEST_F(JsonDocument, ValueEncodings)
{
    struct { double v; const char* text; } floats[] = {
        {1, "1.0"}, {0.1, "0.10000000000000001"}, {-2.5, "-2.5"}, {1e25, "1.0000000000000001e+25"}, {1e-300, "1e-300"}, {123456789012345680000.0, "1.2345678901234568e+20"},
    };
    for (auto& f : floats)
        EXPECT_EQ(FloatToJSONText(f.v), f.text);
    // These three are quoted strings, since JSON knows no such numbers.
    EXPECT_EQ(FloatToJSONText(std::nan("")), "\"NAN\"");
    EXPECT_EQ(FloatToJSONText(HUGE_VAL), "\"INF\"");
    EXPECT_EQ(FloatToJSONText(-HUGE_VAL), "\"-INF\"");
    EXPECT_EQ(ColorToJSONText(0x0000FF), QStringLiteral("clRed"));
    // A high byte of FF marks a system colour, here number 15, which has a name of its own.
    EXPECT_EQ(ColorToJSONText(0xFF000000u + 15), QStringLiteral("clBtnFace"));
    EXPECT_EQ(ColorToJSONText(0x00123456), QStringLiteral("$00123456"));
    TColor c = 0;
    EXPECT_TRUE(JSONTextToColor(QStringLiteral("$00ABCDEF"), c));
    EXPECT_EQ(c, 0x00ABCDEFu);
    // Besides names and "$" hex, a plain decimal number is accepted as a colour.
    EXPECT_TRUE(JSONTextToColor(QStringLiteral("255"), c));
    EXPECT_EQ(c, 255u);
    EXPECT_FALSE(JSONTextToColor(QStringLiteral("reddish"), c));
    EXPECT_EQ(DateTimeToJSONText(0), QString());
    EXPECT_EQ(DateTimeToJSONText(45000.5), QStringLiteral("2023-03-15T12:00:00.000Z"));
    // Starts at 1 so that the 0 read from the empty text is seen to be written.
    TDateTime d = 1;
    EXPECT_TRUE(JSONTextToDateTime(QString(), d));
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(JSONTextToDateTime(QStringLiteral("2023-03-15T12:00:00.250Z"), d));
    // 250 milliseconds are 250/86400000 of a day. Noon is the .5 of 45000.5.
    EXPECT_NEAR(d, 45000.5 + 250.0 / 86400000.0, 1e-9);
    EXPECT_FALSE(JSONTextToDateTime(QStringLiteral("2023-03-15 12:00:00"), d));
    const QByteArray b64 = BytesToBase64Lines(QByteArray(100, 'x'));
    // Lines break after 76 characters. 57 bytes make exactly 76, so the last check shows that a
    // full final line gets no break after it.
    EXPECT_EQ(b64.indexOf("\r\n"), 76);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(b64).replace("\r\n", "")), QByteArray(100, 'x'));
    EXPECT_EQ(BytesToBase64Lines(QByteArray(57, 'x')).indexOf('\r'), -1);
}

// Saving what was loaded must give the same text again, which covers every written field at once.
// The checks after it look at what the text alone does not show: that links are pointers to the
// loaded objects, that the targets know who links to them, and that each child has its owner.
TEST_F(JsonDocument, RoundTripKeepsGUIDsReferencesAndCrossLinks)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    auto loaded = std::make_unique<TTestStore>();
    TDocumentReader().LoadFromJSONUtf8(*loaded, text);
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(*loaded, jspFormatted), text);
    ASSERT_EQ(loaded->Things()->Count(), 1);
    ASSERT_EQ(loaded->Others()->Count(), 1);
    auto* a = dynamic_cast<TTestResource*>(loaded->Things()->Get(0));
    auto* b = dynamic_cast<TTestResource*>(loaded->Others()->Get(0));
    ASSERT_TRUE(a && b);
    auto* child = dynamic_cast<TTestResource*>(b->Children()->Get(0));
    ASSERT_TRUE(child);
    EXPECT_EQ(a->Link(), b);
    EXPECT_EQ(child->Link(), a);
    // The reverse direction of a link is not in the file; loading builds it when the link is
    // resolved.
    EXPECT_TRUE(b->CrossLinks()->Contains(a));
    EXPECT_TRUE(a->CrossLinks()->Contains(child));
    EXPECT_EQ(child->Owner(), b->Children());
    EXPECT_TRUE(std::isinf(b->Ratio()) && b->Ratio() < 0);
    EXPECT_EQ(a->Bytes(), QByteArray(100, 'x'));
    EXPECT_EQ(a->fGUIDs, (QList<QUuid>{G(77), G(78)}));
    EXPECT_EQ(a->Text(), QStringLiteral("a/\"b\"\tü\r\n"));
}

TEST_F(JsonDocument, UnknownClassnameDropsOnlyThatChild)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    // The GUID is part of the search text so that it hits a and not another TTestResource. Only
    // the class name in front is replaced, which keeps the rest of the object valid.
    const std::string from = "\"Classname\": \"TTestResource\",\r\n                    \"GUID\": \"{00000000-0000-0000-0000-000000000010}\"";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("\"Classname\": \"TTestResource\""), "\"Classname\": \"TNoSuchClass\"");
    auto loaded = std::make_unique<TTestStore>();
    TDocumentReader().LoadFromJSONUtf8(*loaded, text);
    EXPECT_EQ(loaded->Things()->Count(), 0);
    ASSERT_EQ(loaded->Others()->Count(), 1);
    auto* b = dynamic_cast<TTestResource*>(loaded->Others()->Get(0));
    // The child sits in the other list and survives, though the object its link names does not.
    auto* child = dynamic_cast<TTestResource*>(b->Children()->Get(0));
    EXPECT_EQ(child->Link(), nullptr); // its target was dropped
}

TEST_F(JsonDocument, DamagedChildIsDroppedWithItsReferences)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    // A malformed colour makes the child's constructor fail after it registered its reference.
    const size_t at = text.find("\"Color\": \"clNone\"");
    ASSERT_NE(at, std::string::npos);
    // The things are written before the others, so the first match is the colour of a.
    text.replace(at, std::strlen("\"Color\": \"clNone\""), "\"Color\": \"not a colour\"");
    auto loaded = std::make_unique<TTestStore>();
    TDocumentReader().LoadFromJSONUtf8(*loaded, text);
    EXPECT_EQ(loaded->Things()->Count(), 0);
    EXPECT_EQ(loaded->Others()->Count(), 1);
}

namespace
{
// aText with the "Classname" of the object whose GUID is aGUID replaced by aTo.
std::string ChangeClass(std::string aText, const QUuid& aGUID, const std::string& aTo)
{
    // Finds the first place that mentions the GUID and goes back to the class name before it,
    // since "Classname" is written ahead of "GUID". The GUID must therefore not appear earlier in
    // a link: that of G(11) does, in the link of a. An empty string means that nothing was found.
    const size_t guid = aText.find(GUIDToString(aGUID).toStdString());
    const size_t at = guid == std::string::npos ? guid : aText.rfind("\"Classname\": ", guid);
    const size_t end = at == std::string::npos ? at : aText.find(',', at);
    if (end == std::string::npos)
        return {};
    return aText.replace(at, end - at, aTo);
}

std::string Changed(std::string aText, const std::string& aFrom, const std::string& aTo)
{
    // Replaces the first match alone and gives an empty string when there is none, so a test
    // cannot go on with unchanged text unnoticed.
    const size_t at = aText.find(aFrom);
    return at == std::string::npos ? std::string() : aText.replace(at, aFrom.size(), aTo);
}
} // namespace

// Every way a child can fail: the rest loads, and the reader names the child
// (class, GUID, reason) in a log line and in its list of load problems.
TEST_F(JsonDocument, BrokenChildIsReportedAndTheRestLoads)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    struct TCase
    {
        const char* fWhat;
        std::string fText;
        // The counts expected after loading. When a list stands under the wrong class, the default
        // list stays in its place with no entries, which is why one case expects 0 children. The
        // last case has a document of its own, without things, where the 1 is skipped and the
        // object behind it is kept.
        int fThings, fOthers, fChildren;
        QString fClass;
        QUuid fGUID;
        QString fReason;
    } cases[] = {
        {"unknown class", ChangeClass(text, G(10), "\"Classname\": \"TNoSuchClass\""), 0, 1, 1, "TNoSuchClass", G(10), "unknown class"},
        {"no class name", ChangeClass(text, G(10), "\"Kind\": \"TTestResource\""), 0, 1, 1, "", G(10), "no class name"},
        {"not for this list", ChangeClass(text, G(10), "\"Classname\": \"TItemList\""), 0, 1, 1, "TItemList", G(10),
         "not a TResourceItem"},
        {"failing constructor", Changed(text, "\"Color\": \"clNone\"", "\"Color\": \"not a colour\""), 0, 1, 1, "TTestResource", G(10),
         "'not a colour' is not a valid integer value"},
        {"field of another class", ChangeClass(text, G(13), "\"Classname\": \"TTestResource\""), 1, 1, 0, "TTestResource", G(13),
         "not a TResourceItemList"},
        {"not an object",
         R"({"Object": {"Classname": "TTestStore", "Others": {"Classname": "TResourceItemList", "Items": [1,
            {"Classname": "TTestResource", "GUID": "{00000000-0000-0000-0000-000000000011}"}]}}})",
         0, 1, 0, "", QUuid(), "not an object"},
    };
    QStringList log;
    // The handler is shared by the whole program and refers to the local log, so it has to be
    // taken off again before this test ends.
    TItem::SetLogHandler([&](const QString& aFunction, const QString& aEvent, const QString&) { log << aFunction + QLatin1Char(' ') + aEvent; });
    // One reader for all cases, so each load must start with an empty list of problems. Otherwise
    // the size would grow past 1.
    TDocumentReader reader;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fWhat);
        // Fails here when a helper did not find its text, before an empty document could give a
        // misleading error.
        ASSERT_FALSE(c.fText.empty());
        log.clear();
        TTestStore loaded;
        reader.LoadFromJSONUtf8(loaded, c.fText);
        EXPECT_EQ(loaded.Things()->Count(), c.fThings);
        ASSERT_EQ(loaded.Others()->Count(), c.fOthers);
        auto* b = dynamic_cast<TTestResource*>(loaded.Others()->Get(0));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Children()->Count(), c.fChildren);
        ASSERT_EQ(reader.LoadProblems().size(), 1);
        const TLoadProblem& problem = reader.LoadProblems().first();
        EXPECT_EQ(problem.ClassName, c.fClass);
        EXPECT_EQ(problem.GUID, c.fGUID);
        EXPECT_EQ(problem.Reason, c.fReason);
        // One line for each broken child, even where the constructor had already begun its work.
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("LoadClass "))) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(c.fReason)) << log[0].toStdString();
        if (!c.fClass.isEmpty()) {
            EXPECT_TRUE(log[0].contains(c.fClass)) << log[0].toStdString();
        }
        // The entry that is not an object has no GUID, so there is nothing to look for in its
        // line.
        if (!c.fGUID.isNull()) {
            EXPECT_TRUE(log[0].contains(GUIDToString(c.fGUID))) << log[0].toStdString();
        }
    }
    // The same from a file; a clean load after it reports nothing.
    QBuffer buffer;
    buffer.setData(QByteArray::fromStdString(cases[0].fText));
    buffer.open(QIODevice::ReadOnly);
    TTestStore fromFile;
    // LoadFromStream fills the same list of problems as loading from text.
    reader.LoadFromStream(fromFile, &buffer);
    EXPECT_EQ(reader.LoadProblems().size(), 1);
    TTestStore clean;
    reader.LoadFromJSONUtf8(clean, text);
    // The problem of the load before must be gone, although the reader is the same.
    EXPECT_TRUE(reader.LoadProblems().isEmpty());
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(clean, jspFormatted), text);
    TItem::SetLogHandler(nullptr);
}

// When there is no "Object" to read, the load fails as a whole, unlike a broken child, which is
// just left out. All these texts give one message that names the class being loaded.
TEST_F(JsonDocument, MalformedTextRaises)
{
    for (const char* bad : {"", "[]", "{\"Object\": 1}", "{\"Object\": {", "{\"Other\": {}}"}) {
        TTestStore s;
        try {
            TDocumentReader().LoadFromJSONUtf8(s, bad);
            // Reached when nothing was thrown; it notes the failure and goes on with the next
            // text.
            ADD_FAILURE() << bad;
        } catch (const EVeskError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TTestStore.LoadFromJSONString: Get JSON object failed!"));
        }
    }
    // Nesting deeper than the limit is refused, not followed.
    std::string deep = "{\"Object\": {\"Classname\": \"TTestStore\", \"x\": ";
    // Every bracket is closed, so the depth of 100000 is the one reason to refuse this text.
    // Following it by recursion could exhaust the stack.
    deep += std::string(100000, '[') + std::string(100000, ']') + "}}";
    TTestStore s;
    EXPECT_THROW(TDocumentReader().LoadFromJSONUtf8(s, deep), EVeskError);
}

namespace
{
// The error text is added to the failure output, so a test that uses the bytes shows why saving
// went wrong.
QByteArray SaveBytes(const TItem& aItem, bool aCompressed)
{
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(TDocumentWriter::SaveToBytes(aItem, aCompressed, bytes, error)) << error.toStdString();
    return bytes;
}

// Gives the message of a failed load, or an empty string when the load succeeds, so comparing with
// QString() means "loads".
QString LoadError(const QByteArray& aBytes)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    TTestStore s;
    try {
        TDocumentReader().LoadFromStream(s, &buffer);
    } catch (const EVeskError& e) {
        return e.Message();
    }
    return QString();
}
} // namespace

// Both forms are read by the same call, which finds out by itself which one it has.
TEST_F(JsonDocument, StreamsPlainAndCompressed)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    const QByteArray plain = SaveBytes(*store, false);
    // The plain file ends with a CRLF that the text in memory and the compressed form do not have.
    EXPECT_EQ(plain, QByteArray::fromStdString(text + "\r\n"));
    const QByteArray compressed = SaveBytes(*store, true);
    std::string inflated;
    ASSERT_TRUE(InflateZlib(compressed, inflated));
    EXPECT_EQ(inflated, text);
    for (const QByteArray& bytes : {plain, compressed}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TTestStore loaded;
        TDocumentReader().LoadFromStream(loaded, &buffer);
        EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(loaded, jspFormatted), text);
    }
    // A document of another class fails the sniffing check.
    EXPECT_EQ(LoadError(QByteArray(plain).replace("TTestStore", "TOtherStore")),
              QStringLiteral("TTestStore.LoadFromStream: The file has an invalid JSON Format!"));
}

// The reader looks at the start of the stream for the class name to tell plain text from
// compressed data. These are the sizes and positions where that decision changes.
TEST_F(JsonDocument, SniffingEdgeCases)
{
    const QString invalid = QStringLiteral("TTestStore.LoadFromStream: The file has an invalid JSON Format!");
    // A valid document of exactly 129 bytes is rejected.
    QByteArray doc = "{\"Object\":{\"Classname\":\"TTestStore\",\"EditName\":\"";
    QByteArray tail = "\"}}";
    // 48 characters in front and 3 behind leave 78 for the name, so the document is exactly 129
    // bytes long. With one more x it loads.
    QByteArray b129 = doc + QByteArray(129 - doc.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(b129.size(), 129);
    EXPECT_EQ(LoadError(b129), invalid);
    QByteArray b130 = doc + QByteArray(130 - doc.size() - tail.size(), 'x') + tail;
    EXPECT_EQ(LoadError(b130), QString());
    // The class name only after the 128th character: taken as compressed, rejected.
    QByteArray late = "{\"Object\":{\"EditName\":\"" + QByteArray(120, 'y') + "\",\"Classname\":\"TTestStore\"}}";
    EXPECT_EQ(LoadError(late), invalid);
    EXPECT_EQ(LoadError(QByteArray(300, '\x01')), invalid);
    TTestStore s;
    EXPECT_THROW(TDocumentReader().LoadFromStream(s, nullptr), EVeskError);
}

TEST_F(JsonDocument, ShorterSaveLeavesNoTailAndFailedSaveLeavesFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.veskiot"));
    std::unique_ptr<TTestStore> big(BuildTree());
    QString error;
    {
        // The block destroys the TFileReplacement before the file is looked at, and again before
        // each later save to the same path.
        TFileReplacement file(path);
        ASSERT_TRUE(TDocumentWriter::SaveToFile(*big, file, QString(), false, error));
    }
    const qint64 bigSize = QFileInfo(path).size();
    TTestStore small;
    {
        TFileReplacement file(path);
        // Written over the larger document: had the old file been overwritten in place without
        // being cut, its end would remain behind the new text.
        ASSERT_TRUE(TDocumentWriter::SaveToFile(small, file, QString(), false, error));
    }
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray content = read.readAll();
    read.close();
    EXPECT_LT(content.size(), bigSize);
    EXPECT_EQ(content, QByteArray::fromStdString(TDocumentWriter::SaveToJSONUtf8(small, jspFormatted) + "\r\n"));
    QByteArray bytes;
    ASSERT_TRUE(TDocumentWriter::SaveToBytes(small, false, bytes, error));
    // Saving to bytes and saving to a file give the same content, the final CRLF included.
    EXPECT_EQ(bytes, content);

    // A save that fails while building keeps the old content and leaves nothing beside it.
    TTestResource failing;
    // Makes the item refuse while its text is built, before there is anything to write.
    failing.fFailOnSave = true;
    {
        TFileReplacement file(path);
        EXPECT_FALSE(TDocumentWriter::SaveToFile(failing, file, QString(), true, error));
    }
    // The text of the exception is part of the message, and both ways of saving report it in the
    // same words.
    EXPECT_EQ(error, QStringLiteral("Beim Speichern der Datei ist eine Exception (TTestResource.SaveToJSON: refused) aufgetreten!"));
    EXPECT_FALSE(TDocumentWriter::SaveToBytes(failing, false, bytes, error));
    EXPECT_EQ(error, QStringLiteral("Beim Speichern der Datei ist eine Exception (TTestResource.SaveToJSON: refused) aufgetreten!"));
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), content);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.veskiot")});
}

// Why a write failed reaches the caller as the system's error number, which
// it tells the user in words of its own; a failure of the document itself has none.
TEST_F(JsonDocument, FailedWriteGivesTheSystemsErrorNumber)
{
    std::unique_ptr<TTestStore> big(BuildTree());
    // Starts at -1 so that a 0 in the result is seen to come from the call.
    int code = -1;
    QString error;
    // This device exists on Linux; elsewhere the step is left out.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // A device cannot hold a document: it is not written into.
        TFileReplacement full(QStringLiteral("/dev/full"));
        EXPECT_FALSE(TDocumentWriter::SaveToFile(*big, full, QString(), false, error, &code));
        EXPECT_EQ(code, ENODEV) << error.toStdString();
        EXPECT_EQ(error, FileWriteReasonText(ENODEV));
    }
    TTestResource failing;
    failing.fFailOnSave = true;
    QTemporaryDir dir;
    {
        // The folder does not exist, so the system answers ENOENT.
        TFileReplacement file(dir.filePath(QStringLiteral("missing/doc.veskiot")));
        EXPECT_FALSE(TDocumentWriter::SaveToFile(*big, file, QString(), false, error, &code));
        EXPECT_EQ(code, ENOENT);
    }
    TFileReplacement file(dir.filePath(QStringLiteral("doc.veskiot")));
    EXPECT_FALSE(TDocumentWriter::SaveToFile(failing, file, QString(), false, error, &code));
    // The document itself failed and no system call did, so the number is 0 and the caller has the
    // text alone to go by.
    EXPECT_EQ(code, 0);
    // The same TFileReplacement can still be used after a save that failed before writing.
    EXPECT_TRUE(TDocumentWriter::SaveToFile(*big, file, QString(), false, error, &code));
    EXPECT_EQ(code, 0);
}

// A child that fails to save costs the list that one entry, whereas the failing root object in the
// test above makes the whole save fail.
TEST_F(JsonDocument, FailingListEntryIsLeftOut)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    auto* bad = new TTestResource();
    bad->fFailOnSave = true;
    store->Things()->AddToEnd(bad);
    QStringList log;
    TItem::SetLogHandler([&](const QString& aFunction, const QString& aEvent, const QString&) { log << aFunction + QLatin1Char(' ') + aEvent; });
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    // Taken off before the local log goes away, and before the loading, which is not part of the
    // expected log.
    TItem::SetLogHandler(nullptr);
    auto loaded = std::make_unique<TTestStore>();
    TDocumentReader().LoadFromJSONUtf8(*loaded, text);
    // The one left is a; the failing entry was added behind it.
    EXPECT_EQ(loaded->Things()->Count(), 1);
    // Left out, but not silently: the log names the list, the class and the reason.
    EXPECT_EQ(log, QStringList({QStringLiteral("TResourceItemList.SaveToJSON: TTestResource left out TTestResource.SaveToJSON: refused")}));
}

// Lets another JSON and zlib implementation read the files, so a mistake that the writer and the
// reader of this program share would still show. It needs python3 in the search path.
TEST_F(JsonDocument, PythonReadsPlainAndCompressedFiles)
{
    QTemporaryDir dir;
    std::unique_ptr<TTestStore> store(BuildTree());
    const QString plainPath = dir.filePath(QStringLiteral("p.veskiot")), packedPath = dir.filePath(QStringLiteral("c.veskiotc"));
    for (auto [path, compressed] : {std::pair{plainPath, false}, std::pair{packedPath, true}}) {
        TFileReplacement file(path);
        QString error;
        ASSERT_TRUE(TDocumentWriter::SaveToFile(*store, file, QString(), compressed, error));
    }
    // Comparing the two parsed documents ignores the final CRLF of the plain file. The ratio shows
    // that 0.10000000000000001 is the same double as 0.1, and the link shows its stored form: the
    // GUIDs of the target and of the list it is in.
    const QString script = QStringLiteral(
        "import json,sys,zlib\n"
        "p=json.loads(open(sys.argv[1],'rb').read().decode('utf-8'))\n"
        "c=json.loads(zlib.decompress(open(sys.argv[2],'rb').read()).decode('utf-8'))\n"
        "assert p==c\n"
        "o=p['Object']\n"
        "a=o['Things']['Items'][0]\n"
        "assert a['Ratio']==0.1 and a['Value']==7 and a['LED']=='vkcRed'\n"
        "assert a['Text']=='a/\"b\"\\tü\\r\\n'\n"
        "assert a['Link']=={'List':o['Others']['GUID'],'Item':o['Others']['Items'][0]['GUID']}\n"
        "assert o['Others']['Items'][0]['Ratio']=='-INF'\n"
        "print('ok')\n");
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, plainPath, packedPath});
    ASSERT_TRUE(py.waitForFinished(30000));
    // A failed assert makes Python exit with a code other than 0, and its error output tells which
    // one it was.
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

// Names match in any letter case but must match whole: "vkcblu" is too short and "vkcMagentaX" too
// long. Numbers are refused, as text and as JSON numbers.
TEST_F(JsonDocument, EnumerationsByName)
{
    TJSONDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"a":"VKCBLUE","b":"vkc_Blue","c":"3","d":4,"e":"vkcMagenta","f":"vKcCyAn","g":"vkcMagentaX","h":"vkcBl\u00fce","i":"vkcblu"})"));
    const std::pair<const char*, TVeskLEDColor> found[] = {{"a", vkcBlue}, {"e", vkcMagenta}, {"f", vkcCyan}};
    for (const auto& [key, value] : found) {
        TVeskLEDColor v = vkcWhite;
        EXPECT_TRUE(TItem::ReadEnumFromJSON(doc.Root(), key, v)) << key;
        EXPECT_EQ(v, value) << key;
    }
    TVeskLEDColor v = vkcWhite;
    for (const char* key : {"b", "c", "d", "g", "h", "i", "missing"}) {
        v = vkcWhite;
        EXPECT_FALSE(TItem::ReadEnumFromJSON(doc.Root(), key, v)) << key;
        // A failed read does not leave the old value: vkcWhite is replaced by vkcOff.
        EXPECT_EQ(v, vkcOff);
    }
}

// Bytes that zlib cannot shrink, the same for a seed on every run.
static QByteArray PseudoRandomBytes(int aSize, quint32 aSeed)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (char& c : bytes) {
        // A linear congruential generator; the unsigned arithmetic wraps at 32 bits as intended.
        // The highest byte is taken because the low bits of such a generator repeat after few
        // steps.
        aSeed = aSeed * 1103515245u + 12345u;
        c = char(aSeed >> 24);
    }
    return bytes;
}

// Inflating has to find the size of the result by itself. 6 MiB of one letter pack to almost
// nothing, the random bytes hardly shrink, and the empty text gives no output.
TEST_F(JsonDocument, InflateIntoGrowingBuffer)
{
    const QByteArray random = PseudoRandomBytes(300000, 7);
    // Ratios far above and below the first guess, and nothing at all.
    for (const QByteArray& data : {QByteArray(6 << 20, 'a'), random, QByteArray()}) {
        const QByteArray packed = CompressZlib(data.constData(), size_t(data.size()));
        TByteBuffer out;
        // Old content must be replaced, not added to; with it kept, the size check would be off by
        // 5.
        out.Append("stale");
        ASSERT_TRUE(InflateZlib(packed.constData(), size_t(packed.size()), out, 64));
        EXPECT_EQ(out.Size(), size_t(data.size()));
        EXPECT_TRUE(out.View() == std::string_view(data.constData(), size_t(data.size())));
        // The 64 is room kept free behind the text, on top of its size.
        EXPECT_GE(out.Capacity(), out.Size() + 64);
        std::string viaString;
        ASSERT_TRUE(InflateZlib(packed, viaString, 64));
        EXPECT_TRUE(viaString == out.View());
    }
    // Damaged streams fail instead of giving part of the text.
    const QByteArray packed = CompressZlib(random.constData(), size_t(random.size()));
    QByteArray corrupt = packed;
    // Flips four bits in the middle and leaves the length as it was.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    for (const QByteArray& bad : {packed.left(packed.size() / 2), packed.left(1), corrupt, QByteArray("not zlib at all")}) {
        TByteBuffer out;
        EXPECT_FALSE(InflateZlib(bad.constData(), size_t(bad.size()), out));
    }
}

TEST_F(JsonDocument, InflateGrowsWithTheTextAndFailsOnEveryDamage)
{
    // Random bytes (kept as stored blocks, where a changed byte breaks
    // nothing but the checksum) and a long run that outgrows the first buffer.
    QByteArray data = PseudoRandomBytes(400000, 11);
    // 9 MiB of one letter after bytes that hardly shrink: the ratio seen at the start says little
    // about the rest, so the buffer has to grow on the way.
    data += QByteArray(9 << 20, 'b');
    data += data.left(1000);
    const QByteArray packed = CompressZlib(data.constData(), size_t(data.size()));
    TByteBuffer out;
    ASSERT_TRUE(InflateZlib(packed.constData(), size_t(packed.size()), out, 64));
    EXPECT_TRUE(out.View() == std::string_view(data.constData(), size_t(data.size())));
    EXPECT_GE(out.Capacity(), out.Size() + 64);
    // Growing may at most double the room that is needed.
    EXPECT_LE(out.Capacity(), 2 * (out.Size() + 64));

    // A text that packs poorly reserves about its own size, not a multiple of
    // the packed size taken as a guess.
    const QByteArray random = PseudoRandomBytes(1 << 20, 5);
    const QByteArray packedRandom = CompressZlib(random.constData(), size_t(random.size()));
    TByteBuffer poor;
    ASSERT_TRUE(InflateZlib(packedRandom.constData(), size_t(packedRandom.size()), poor));
    EXPECT_TRUE(poor.View() == std::string_view(random.constData(), size_t(random.size())));
    // At most 4 MiB for a text of 1 MiB.
    EXPECT_LE(poor.Capacity(), 4 * size_t(random.size()));

    QByteArray inData = packed;
    // One bit inside data that is stored as it is: the stream still unpacks, and just the checksum
    // at its end tells.
    inData[1000] = char(inData[1000] ^ 0x01); // inside the first stored block
    QByteArray inSum = packed;
    // The last byte belongs to the checksum, so here the text is right and the sum is wrong.
    inSum[inSum.size() - 1] = char(inSum[inSum.size() - 1] ^ 0x80);
    QByteArray dictionary = packed;
    {
        // Asks for a preset dictionary, with a header check that holds.
        const int flags = (uchar(dictionary[1]) & 0xC0) | 0x20;
        // Bit 0x20 asks for the dictionary, and the low five bits must make the two header bytes a
        // multiple of 31. For example 0x78 with 0xA0 is 30880, which leaves 4, so 27 is added:
        // 0x78BB = 30907 = 31 * 997. The outer % 31 turns a 31 into 0.
        dictionary[1] = char(flags | (31 - (uchar(dictionary[0]) * 256 + flags) % 31) % 31);
    }
    // The stream that is 2 bytes short has lost a part of its checksum and none of its text.
    for (const QByteArray& bad : {inData, inSum, packed.left(packed.size() - 2), packed.left(packed.size() / 2), dictionary}) {
        TByteBuffer damaged;
        EXPECT_FALSE(InflateZlib(bad.constData(), size_t(bad.size()), damaged));
    }
}

TEST_F(JsonDocument, InflateStopsOneBytePastItsLimit)
{
    // A text as long as the limit unpacks; one byte more is refused, having
    // unpacked no more than that byte and kept no more room than it needs.
    const QByteArray fits(100000, 'z');
    const QByteArray packed = CompressZlib(fits.constData(), size_t(fits.size()));
    // 100001 bytes, one more than the limit used below.
    const QByteArray longer = fits + 'z';
    const QByteArray packedLonger = CompressZlib(longer.constData(), size_t(longer.size()));
    const QByteArray huge(50 << 20, 'z');
    const QByteArray packedHuge = CompressZlib(huge.constData(), size_t(huge.size()));
    TByteBuffer out;
    // Starts as true so that the success below is seen to reset it.
    bool tooLong = true;
    ASSERT_TRUE(InflateZlib(packed.constData(), size_t(packed.size()), out, 64, size_t(fits.size()), &tooLong));
    EXPECT_FALSE(tooLong);
    EXPECT_TRUE(out.View() == std::string_view(fits.constData(), size_t(fits.size())));
    for (const QByteArray* bad : {&packedLonger, &packedHuge}) {
        // The larger one would unpack to 50 MiB, yet it must stop at the same point as the one
        // that is a single byte too long.
        EXPECT_FALSE(InflateZlib(bad->constData(), size_t(bad->size()), out, 64, size_t(fits.size()), &tooLong));
        EXPECT_TRUE(tooLong);
        EXPECT_LE(out.Size(), size_t(fits.size()) + 1);
        // 100000 + 1 + 64 bytes at most, whatever the packed data would unpack to.
        EXPECT_LE(out.Capacity(), size_t(fits.size()) + 1 + 64);
    }
    std::string viaString;
    EXPECT_FALSE(InflateZlib(packedHuge, viaString, 0, size_t(fits.size()), &tooLong));
    EXPECT_TRUE(tooLong);
    // A damaged stream is no text too long.
    EXPECT_FALSE(InflateZlib(packedHuge.constData(), size_t(packedHuge.size() / 2), out, 0, size_t(100 << 20), &tooLong));
    // The flag lets a caller tell damage from excess length. The limit of 100 MiB is far above the
    // text, and the stream just ends too early.
    EXPECT_FALSE(tooLong);
}

TEST_F(JsonDocument, StreamsWithByteOrderMarkInvalidUtf8OrDamage)
{
    std::unique_ptr<TTestStore> store(BuildTree());
    // Gives the file characters of two bytes each, which the damage below can break.
    store->Things()->Get(0)->SetEditName(QStringLiteral("Grüße"));
    const std::string text = TDocumentWriter::SaveToJSONUtf8(*store, jspFormatted);
    const QByteArray plain = SaveBytes(*store, false);
    // Loads the bytes and saves the result again, so that a difference in any saved field shows up
    // in the text.
    auto loadedText = [](const QByteArray& aBytes) {
        QBuffer buffer;
        buffer.setData(aBytes);
        buffer.open(QIODevice::ReadOnly);
        TTestStore loaded;
        TDocumentReader().LoadFromStream(loaded, &buffer);
        return TDocumentWriter::SaveToJSONUtf8(loaded, jspFormatted);
    };
    // A UTF-8 byte order mark is skipped.
    EXPECT_EQ(loadedText("\xEF\xBB\xBF" + plain), text);
    // A byte that is not UTF-8 becomes a replacement character, the rest loads.
    QByteArray broken = plain;
    // Puts a single byte in the place of the two of the first umlaut; the sharp s after it stays
    // valid and must survive.
    broken.replace("Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xC3\x9F" "e");
    // Makes sure that the replacement found its place, since otherwise the test would load an
    // undamaged file.
    ASSERT_NE(broken, plain);
    std::string expected = text;
    // "Gr" and the two bytes of the umlaut make 4 bytes; the replacement character has three.
    expected.replace(expected.find("Gr\xC3\xBC"), 4, "Gr\xEF\xBF\xBD");
    EXPECT_EQ(loadedText(broken), expected);
    // Damaged compressed streams are refused with the format message.
    const QByteArray compressed = SaveBytes(*store, true);
    QByteArray corrupt = compressed;
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    const QString invalid = QStringLiteral("TTestStore.LoadFromStream: The file has an invalid JSON Format!");
    // Without its last 8 bytes the stream has no end, and no part of the text that could still be
    // unpacked is taken.
    EXPECT_EQ(LoadError(compressed.left(compressed.size() - 8)), invalid);
    EXPECT_EQ(LoadError(corrupt), invalid);
}

// The writer against a plain encoding of the same strings, with strings long
// enough to make the text grow many times, and a rollback across growth.
TEST_F(JsonDocument, WriterTextMatchesPlainEncodingAcrossGrowth)
{
    // One of each kind: the characters with short escapes, control characters without one, and
    // both sides of the limit between two and three UTF-8 bytes, 0x7FF and 0x800. There are no
    // surrogates in it; the one pair is added to each string on purpose.
    const char16_t pool[] = {u'a', u' ', u'"', u'\\', u'/', u'\b', u'\t', u'\n', u'\f', u'\r', 0x01, 0x1F, 0x7F, 0xE4, 0x7FF, 0x800, 0x20AC, 0xFFFF};
    // The slow and simple encoding that the writer is measured against, one character at a time.
    auto plain = [](const QString& aText) {
        std::string out = "\"";
        for (qsizetype i = 0; i < aText.size(); ++i) {
            const QChar ch = aText[i];
            const char16_t c = ch.unicode();
            // A pair must be converted together, because half of it alone has no UTF-8 form.
            if (ch.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
                out += aText.mid(i, 2).toStdString();
                ++i;
                continue;
            }
            switch (c) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'/': out += "\\/"; break;
            case u'\b': out += "\\b"; break;
            case u'\t': out += "\\t"; break;
            case u'\n': out += "\\n"; break;
            case u'\f': out += "\\f"; break;
            case u'\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", unsigned(c));
                    out += buf;
                } else {
                    out += QString(ch).toStdString();
                }
            }
        }
        return out + "\"";
    };
    quint32 seed = 1;
    // Drops the weak low bits of the generator. The fixed seed makes every run write the same
    // strings.
    auto next = [&] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    TJSONWriter writer(false);
    std::string expected = "[";
    writer.BeginArray();
    for (int i = 0; i < 300; ++i) {
        QString s;
        // Six of the 300 strings may have up to 19999 characters, which makes the buffer grow in
        // the middle of the array.
        const int length = i % 50 == 0 ? int(next() % 20000) : int(next() % 40);
        for (int k = 0; k < length; ++k)
            s += QChar(pool[next() % (sizeof(pool) / sizeof(pool[0]))]);
        s += QString::fromUtf16(u"\U0001F600"); // a surrogate pair
        if (i % 7 == 3) {
            // Written, then dropped again.
            const TJSONWriter::TMark mark = writer.Mark();
            writer.String(s + s + s);
            writer.Rollback(mark);
        }
        writer.String(s);
        expected += (i ? "," : "") + plain(s);
    }
    writer.EndArray();
    expected += "]";
    EXPECT_TRUE(writer.Text() == expected);
    // TakeText hands the text over and leaves the writer empty, so it has to come after the
    // comparison with Text.
    EXPECT_TRUE(writer.TakeText() == expected);
    EXPECT_TRUE(writer.Text().empty());
}

TEST_F(JsonDocument, NewGUIDsAreDistinctVersion4)
{
    // Many in a row on two threads: the version and variant bits are set and
    // nothing repeats.
    std::vector<QUuid> other(20000);
    std::thread worker([&] {
        for (QUuid& g : other)
            g = CreateGUID();
    });
    std::set<QUuid> seen;
    for (int i = 0; i < 20000; ++i)
        seen.insert(CreateGUID());
    // The results of the worker may be read once it has ended.
    worker.join();
    seen.insert(other.begin(), other.end());
    // A set drops duplicates, so any GUID made twice, by one thread or by both, would make the sum
    // smaller than 2 * 20000.
    EXPECT_EQ(seen.size(), 40000u);
    for (const QUuid& g : seen) {
        ASSERT_EQ(g.version(), QUuid::Random);
        ASSERT_EQ(g.variant(), QUuid::DCE);
    }
}

TEST_F(JsonDocument, GUIDTextForms)
{
    // Written upper case in braces, read in any case; Qt's own forms as reference.
    for (int i = 0; i < 200; ++i) {
        // The first two rounds take the extremes, all zeros and all F; the rest are new random
        // ones.
        const QUuid g = i == 0 ? QUuid() : i == 1 ? QUuid(QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")) : CreateGUID();
        TJSONWriter writer(false);
        writer.BeginObject();
        WriteGUIDToJSON(writer, "G", g);
        writer.EndObject();
        const QString upper = g.toString(QUuid::WithBraces).toUpper();
        EXPECT_EQ(QString::fromUtf8(writer.Text().data(), qsizetype(writer.Text().size())), QStringLiteral("{\"G\":\"%1\"}").arg(upper));
        EXPECT_EQ(GUIDToString(g), upper);
        // Qt writes lower case, so both spellings are read back here.
        for (const QString& form : {upper, g.toString(QUuid::WithBraces)}) {
            QUuid read;
            const QByteArray text = form.toLatin1();
            ASSERT_TRUE(StringToGUID(std::string_view(text.constData(), size_t(text.size())), read)) << text.constData();
            EXPECT_EQ(read, g);
        }
    }
    const QUuid unchanged(QStringLiteral("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
    // Missing or wrong brackets, a digit too many, dashes in the wrong place and letters beyond F.
    // One of the two with an umlaut has the right length in bytes, so a check of the length alone
    // would let it pass.
    for (const char* bad : {"", "12345678-9ABC-DEF0-1234-56789ABCDEF0", "{12345678-9ABC-DEF0-1234-56789ABCDEF0", "(12345678-9ABC-DEF0-1234-56789ABCDEF0)",
                            "{12345678-9ABC-DEF0-1234-56789ABCDEF01}", "{123456789-ABC-DEF0-1234-56789ABCDEF0}", "{12345678-9ABC-DEF0-1234-56789ABCDEFG}",
                            "{1234567g-9ABC-DEF0-1234-56789ABCDEF0}", "{12345678-9ABC-DEF0-1234-5678-9ABCDEF}", "{12345678 9ABC-DEF0-1234-56789ABCDEF0}",
                            "{12345678-9ABC-DEF0-1234-56789ABCDE\xC3\xA4}", "{12345678-9ABC-DEF0-1234-56789ABCD\xC3\xA4}"}) {
        QUuid read = unchanged;
        EXPECT_FALSE(StringToGUID(bad, read)) << bad;
        // A failed read must leave the target as it was, so a caller may keep a default in it.
        EXPECT_EQ(read, unchanged) << bad;
    }
}

// Counts the direct elements: [1, [2, 3], {"b": 4}] has 3. Anything that is not an array counts as
// 0, whether it is an object, a string that looks like an array or a missing member.
TEST_F(JsonDocument, ArrayElementCount)
{
    const std::pair<const char*, size_t> cases[] = {{"{\"a\": []}", 0}, {"{\"a\": [1, [2, 3], {\"b\": 4}]}", 3}, {"{\"a\": {}}", 0},
                                                    {"{\"a\": \"[1]\"}", 0}, {"{\"b\": [1]}", 0}};
    for (const auto& [text, count] : cases) {
        TJSONDocument doc;
        ASSERT_TRUE(doc.Parse(text));
        const TJSONValue a = doc.Root().Get("a");
        EXPECT_EQ(a.ElementCount(), count) << text;
        EXPECT_EQ(size_t(a.Elements().size()), count) << text;
    }
    // A value that belongs to no document can be asked as well.
    EXPECT_EQ(TJSONValue().ElementCount(), 0u);
}

// A document takes the buffers the thread's last small document left: texts
// of any size after one another, and a lower depth limit after a higher one,
// parse as in a new document.
TEST_F(JsonDocument, DocumentsAfterOneAnotherParseAsNew)
{
    // Gives aDepth arrays inside one another, with nothing in the innermost.
    auto nested = [](int aDepth) { return std::string(size_t(aDepth), '[') + std::string(size_t(aDepth), ']'); };
    auto array = [](size_t aCount) {
        std::string text = "{\"a\": [";
        for (size_t i = 0; i < aCount; ++i)
            text += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        return text + "]}";
    };
    // The sizes go up and down, so a document meets buffers that are too small as well as ones
    // that are far too large for it.
    for (const size_t count : {size_t(3000), size_t(2), size_t(20000), size_t(500), size_t(0), size_t(9000)}) {
        TJSONDocument doc;
        ASSERT_TRUE(doc.Parse(array(count))) << count;
        const QList<TJSONValue> elements = doc.Root().Get("a").Elements();
        ASSERT_EQ(size_t(elements.size()), count);
        std::string_view last;
        if (count > 0) {
            // Checking the last element, whose text is its own index, shows that the end of the
            // array is right and nothing of a former document is left there.
            ASSERT_TRUE(elements.back().GetString(last));
            EXPECT_EQ(last, std::to_string(count - 1));
        }
    }
    {
        TJSONDocument deep;
        EXPECT_TRUE(deep.Parse(nested(400)));
    }
    {
        // The limit of 16 must hold although the document before it had room for 400 levels.
        TJSONDocument shallow(16);
        EXPECT_TRUE(shallow.Parse(nested(15)));
        EXPECT_FALSE(shallow.Parse(nested(400)));
    }
    TJSONDocument deep;
    // The other way round: the low limit must not stay in force for the next document.
    EXPECT_TRUE(deep.Parse(nested(400)));
    // Broken text after good text in the same document.
    EXPECT_FALSE(deep.Parse("{\"a\": [1, 2"));
    // After the failure the root is invalid, instead of still showing the text that was parsed
    // before.
    EXPECT_FALSE(deep.Root().IsValid());
}
