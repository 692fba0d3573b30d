/*
 * Checks the decoding of compressed HTTP bodies from the header offered to the bytes delivered. A
 * THttpContCodHandler builds its list of codings from a registry shared by the whole process;
 * Prepare sets up the chain for one body, WriteBuffer takes its pieces and Complete ends it. The
 * bodies come from zlib in this process and from Python, so the decoder also meets streams made
 * elsewhere. Further tests cover the bound on decoded output, damaged input, and the inflate
 * helpers on files and memory streams.
 */
#include "net/http_ccod_zlib.h"
#include "net/http_content_coding.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <clocale>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Body bytes made by Python's zlib and gzip modules over the same text.
struct TPythonBodies
{
    // Text is the plain source; the others are that text with a zlib wrapper, with a gzip wrapper
    // and as bare deflate data.
    QByteArray Text, Zlib, Gzip, Raw;
};

const TPythonBodies& PythonBodies()
{
    // The lambda runs once, on first use, and later calls get the same bytes. That matters because
    // the text ends in random data: a second run of the script would produce different bodies.
    static const TPythonBodies bodies = [] {
        TPythonBodies b;
        QTemporaryDir dir;
        const QString script = QStringLiteral(
            "import gzip, sys, zlib, os\n"
            "d = sys.argv[1]\n"
            "text = b''.join(b'line %d: the quick brown fox \\xc3\\xa4\\n' % i for i in range(3000))\n"
            "text += os.urandom(5000)\n"
            "raw = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
            "out = {'text': text, 'zlib': zlib.compress(text), 'gzip': gzip.compress(text),\n"
            "       'raw': raw.compress(text) + raw.flush()}\n"
            "for k, v in out.items():\n"
            "    open(os.path.join(d, k), 'wb').write(v)\n");
        // Waits for python3 to finish, since the files are read straight afterwards. If it cannot
        // run, the files are missing and the bodies stay empty, which the size check in the Python
        // test reports.
        QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, dir.path()});
        auto read = [&](const char* aName) {
            QFile f(QDir(dir.path()).filePath(QString::fromLatin1(aName)));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        b.Text = read("text");
        b.Zlib = read("zlib");
        b.Gzip = read("gzip");
        b.Raw = read("raw");
        return b;
    }();
    return bodies;
}

// One deflate stream of the given kind made by zlib itself.
// aHeader: the gzip header record to write (window bits 31).
QByteArray Deflate(const QByteArray& aData, int aWindowBits, int aLevel = 6, gz_header* aHeader = nullptr)
{
    // The zeroed allocator fields make zlib use its own memory functions.
    z_stream s{};
    // The window bits choose the wrapper: 15 gives zlib, 31 gives gzip (15 + 16), and -15 gives
    // raw deflate without header or trailer.
    deflateInit2(&s, aLevel, Z_DEFLATED, aWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (aHeader)
        deflateSetHeader(&s, aHeader);
    // Asked for after the header is set, so that the bound includes a file name in it. With this
    // much room one deflate call with Z_FINISH writes the entire stream.
    QByteArray out(int(deflateBound(&s, uLong(aData.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.constData()));
    s.avail_in = uInt(aData.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    deflateEnd(&s);
    return out;
}

// Decodes aBody through a handler prepared for aEncoding; writes in pieces of aPiece bytes.
QByteArray Decode(const QByteArray& aBody, const QString& aEncoding, int aPiece = 1000, int64_t aMax = -2)
{
    QByteArray out;
    QIODevice* none = nullptr;
    // The handler takes the address of a device pointer; a null device means the output goes to
    // the callback alone.
    THttpContCodHandler h(&none, [&](const void* b, int n) { out.append(static_cast<const char*>(b), n); });
    h.SetEnabled(true);
    // -2 means that the handler's own default bound stays in force; other values are passed on.
    if (aMax != -2)
        h.SetMaxDecodedSize(aMax);
    EXPECT_TRUE(h.Prepare(aEncoding));
    // The min shortens the last piece: 2500 bytes in pieces of 1000 are written as 1000, 1000 and
    // 500. An empty body causes no write at all, only Complete.
    for (int i = 0; i < aBody.size(); i += aPiece)
        h.WriteBuffer(aBody.constData() + i, int(std::min<qsizetype>(aPiece, aBody.size() - i)));
    h.Complete();
    return out;
}

// Returns the message of the decompression error. Output delivered before the error is dropped,
// and a body that decodes gives "no error", so a mismatch reads clearly in the test log.
QString DecodeError(const QByteArray& aBody, const QString& aEncoding)
{
    try {
        Decode(aBody, aEncoding);
    } catch (const EDecompressionError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// A locale with a decimal comma for the duration of a test.
class GermanLocale
{
public:
    GermanLocale() : fSaved(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Where this locale is not installed, setlocale changes nothing and only Qt's default has
        // the decimal comma.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    ~GermanLocale()
    {
        // Qt's default returns to the saved one, while the C library's numeric category is set to
        // "C", the one a program starts with.
        QLocale::setDefault(fSaved);
        std::setlocale(LC_NUMERIC, "C");
    }

private:
    QLocale fSaved;
};

} // namespace

TEST(ContentCoding, HeaderText)
{
    QIODevice* none = nullptr;
    THttpContCodHandler h(&none, nullptr);
    ASSERT_EQ(h.Count(), 3);
    EXPECT_EQ(h.HeaderText(), ""); // not enabled
    h.SetEnabled(true);
    // Without q-values the header lists only what is wanted: identity and *, enabled but with
    // quality 0, are left out.
    EXPECT_EQ(h.HeaderText(), "gzip, deflate");
    h.SetUseQuality(true);
    // With q-values on, the refused items appear too, in order of rising quality. "gzip, deflate"
    // is a single item, so one q-value follows its whole text.
    EXPECT_EQ(h.HeaderText(), "identity;q=0, *;q=0, gzip, deflate;q=1");

    // From here on a number formatted by locale would come out as 0,5 and spoil the header.
    GermanLocale german;
    h.SetCodingQuality("gzip, deflate", 0.5f);
    EXPECT_EQ(h.HeaderText(), "identity;q=0, *;q=0, gzip, deflate;q=0.5");
    // The item is found in any letter case but written as registered, and 0.1234 is cut to the
    // three decimals HTTP allows.
    h.SetCodingQuality("GZIP, Deflate", 0.1234f);
    EXPECT_EQ(h.HeaderText(), "identity;q=0, *;q=0, gzip, deflate;q=0.123");

    // One enabled item: no q-values.
    h.SetCodingEnabled("identity", false);
    h.SetCodingEnabled("*", false);
    EXPECT_EQ(h.HeaderText(), "gzip, deflate");
    EXPECT_FALSE(h.GetCodingEnabled("identity"));
    EXPECT_TRUE(h.GetCodingEnabled("gzip, deflate"));
    h.SetEnabled(false);
    EXPECT_EQ(h.HeaderText(), "");
}

TEST(ContentCoding, ItemsAreFoundByTheirWholeCodingText)
{
    QIODevice* none = nullptr;
    THttpContCodHandler h(&none, nullptr);
    // -1 means no such item, which differs from 0, an item that exists but is refused. "gzip" is
    // only a part of an item's text and so is not found.
    EXPECT_EQ(h.GetCodingQuality("gzip"), -1);
    EXPECT_EQ(h.GetCodingQuality("gzip, deflate"), 1);
    EXPECT_EQ(h.GetCodingQuality("identity"), 0);
    EXPECT_FALSE(h.GetCodingEnabled("gzip"));
    EXPECT_EQ(h.GetItem(2)->Coding(), "gzip, deflate");
    EXPECT_EQ(h.GetItem(3), nullptr);
    EXPECT_EQ(h.GetItem(-1), nullptr);
}

TEST(ContentCoding, RegistryFindsCodingsAndRemovesDescendants)
{
    const TContCodingsList& global = ContCodingsList();
    ASSERT_EQ(global.Count(), 3);
    EXPECT_EQ(global.FindCoding("Deflate"), THttpCCodzlib::StaticClass());
    // Unlike the handler's lookup by whole text, the registry finds a class by a single coding, so
    // both gzip and deflate lead to the zlib class. Letter case does not matter.
    EXPECT_EQ(global.FindCoding("gzip"), THttpCCodzlib::StaticClass());
    EXPECT_EQ(global.FindCoding("*"), THttpCCodStar::StaticClass());
    EXPECT_EQ(global.FindCoding("br"), nullptr);

    TContCodingsList list;
    list.Add(1, THttpCCodzlib::StaticClass());
    list.Remove(THttpCCodIdentity::StaticClass());
    // Two entries remain although only one was added here, so a new list does not start empty.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Entry(0).CodingClass, THttpCCodStar::StaticClass());
    list.Remove(THttpContentCoding::StaticClass()); // every class descends from the base
    EXPECT_EQ(list.Count(), 0);
}

TEST(ContentCoding, CodingComesFromTheClassName)
{
    // The coding is what follows the prefix THttpContentCoding in the class name, here "x-test".
    // The record is static because the registry is given its address.
    static const THttpContentCodingClassInfo named{"THttpContentCodingx-test", THttpContentCoding::StaticClass(),
                                                   nullptr, nullptr, nullptr};
    EXPECT_EQ(named.GetCoding(), "x-test");
    static const THttpContentCodingClassInfo other{"TMyCoding", THttpContentCoding::StaticClass(), nullptr, nullptr,
                                                   nullptr};
    try {
        // Without the prefix no coding can be derived from the name, so the call raises instead of
        // returning an empty text.
        other.GetCoding();
        FAIL() << "no coding";
    } catch (const EHttpContentCodingException& e) {
        EXPECT_EQ(e.Message(), "GetCoding must be overridden in TMyCoding");
    }

    // Registered codings reach new handlers until they are unregistered.
    THttpContCodHandler::RegisterContentCoding(0.25f, &named);
    {
        QIODevice* none = nullptr;
        THttpContCodHandler h(&none, nullptr);
        EXPECT_EQ(h.Count(), 4);
        // 0.25 has an exact binary form, so comparing floats for equality works here.
        EXPECT_EQ(h.GetCodingQuality("x-test"), 0.25f);
    }
    // The registry outlives this test: if the entry stayed, the tests that count three codings
    // would fail when run later.
    THttpContCodHandler::UnregisterAuthenticateClass(&named);
    EXPECT_EQ(ContCodingsList().Count(), 3);
}

TEST(ContentCoding, PrepareBuildsTheChainOrPassesTheBodyThrough)
{
    const QByteArray text = "plain body";
    const QByteArray gz = Deflate(text, 31);

    QByteArray out;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    QIODevice* target = &stream;
    THttpContCodHandler h(&target, [&](const void* b, int n) { out.append(static_cast<const char*>(b), n); });
    EXPECT_EQ(h.OutputStream(), &stream);

    // Not enabled: true, but nothing decodes.
    EXPECT_TRUE(h.Prepare("gzip"));
    h.WriteBuffer(gz.constData(), int(gz.size()));
    h.Complete();
    // The callback and the device both receive the body, and a handler that is not enabled hands
    // on the compressed bytes as they came.
    EXPECT_EQ(out, gz);
    EXPECT_EQ(stream.data(), gz);

    h.SetEnabled(true);
    EXPECT_FALSE(h.Prepare("br"));
    out.clear();
    // The length is given because the second byte is zero; taken as a C string the body would end
    // after one byte.
    h.WriteBuffer("\x1b\x00", 2);
    h.Complete();
    EXPECT_EQ(out, QByteArray("\x1b\x00", 2)); // an unknown coding passes undecoded

    for (const char* coding : {"gzip", "deflate", "x-gzip-not", "identity"}) {
        out.clear();
        const bool known = QByteArray(coding) != "x-gzip-not";
        EXPECT_EQ(h.Prepare(coding), known) << coding;
        // The zlib wrapper is used even for "gzip": the decoder goes by the first bytes of the
        // body and not by the name of the coding.
        const QByteArray body = QByteArray(coding) == "identity" ? text : Deflate(text, 15);
        h.WriteBuffer(body.constData(), int(body.size()));
        h.Complete();
        EXPECT_EQ(out, known ? text : body) << coding;
    }

    // Codings listed in the order applied: the last one is undone first.
    EXPECT_EQ(Decode(Deflate(Deflate(text, 15), 31), "deflate, gzip"), text);
}

TEST(ContentCoding, PythonBodiesInflateToTheSameBytes)
{
    const TPythonBodies& b = PythonBodies();
    ASSERT_GT(b.Text.size(), 100000);
    // Single bytes split the headers and trailers at every place, 777 puts borders at uneven
    // places, and 1 << 20 is larger than these bodies and sends each in one write.
    for (int piece : {1, 777, 1 << 20}) {
        EXPECT_EQ(Decode(b.Zlib, "deflate", piece), b.Text) << piece;
        EXPECT_EQ(Decode(b.Gzip, "gzip", piece), b.Text) << piece;
        // Raw deflate data sent as "deflate" has no header to recognise, and is still accepted.
        EXPECT_EQ(Decode(b.Raw, "deflate", piece), b.Text) << piece;
    }
}

TEST(ContentCoding, DamagedBodiesAreErrors)
{
    const TPythonBodies& b = PythonBodies();
    // A body of no bytes is an error too, not an empty result.
    EXPECT_EQ(DecodeError(QByteArray(), "gzip"), "Buffer error");

    // Cut anywhere: an error, never a short body reported as complete.
    for (const QByteArray* body : {&b.Zlib, &b.Gzip}) {
        for (qsizetype len = 0; len < body->size(); len += (len < 64 || len > body->size() - 64) ? 1 : 997) {
            // The length stays below the full size, so each body here lacks at least its last
            // byte. Which of the two errors appears depends on where the cut falls.
            const QString e = DecodeError(body->left(len), "gzip");
            EXPECT_TRUE(e == "Buffer error" || e == "Data error") << len << ' ' << e.toStdString();
        }
    }
    // A flipped bit: an error, or (in header fields without meaning) the right output.
    const QByteArray small = Deflate(QByteArray("a small body, a small body, a small body"), 31);
    for (const QByteArray& body : {small, Deflate(QByteArray("zlib header and trailer"), 15)}) {
        for (qsizetype i = 0; i < body.size(); ++i) {
            for (char bit : {char(0x01), char(0x80)}) {
                QByteArray damaged = body;
                damaged[i] = char(damaged[i] ^ bit);
                try {
                    // Both outcomes are allowed. A flip in the gzip time field, for instance, does
                    // not touch the data, so decoding succeeds and has to give the original text;
                    // what may not happen is wrong output without an error.
                    const QByteArray out = Decode(damaged, "gzip");
                    EXPECT_EQ(out, Decode(body, "gzip")) << i;
                } catch (const EDecompressionError&) {
                }
            }
        }
    }
    // Trailers: wrong CRC-32, wrong length, wrong Adler-32, missing.
    QByteArray crc = b.Gzip;
    // A gzip stream ends in four bytes of CRC-32 and four of length, so the eighth byte from the
    // end belongs to the CRC and the last one to the length.
    crc[crc.size() - 8] = char(crc[crc.size() - 8] ^ 1);
    QByteArray isize = b.Gzip;
    isize[isize.size() - 1] = char(isize[isize.size() - 1] ^ 1);
    QByteArray adler = b.Zlib;
    adler[adler.size() - 1] = char(adler[adler.size() - 1] ^ 1);
    EXPECT_EQ(DecodeError(crc, "gzip"), "Data error");
    EXPECT_EQ(DecodeError(isize, "gzip"), "Data error");
    EXPECT_EQ(DecodeError(adler, "deflate"), "Data error");
    // The deflate data itself is complete here and only the trailer is gone, yet the body must not
    // pass.
    EXPECT_EQ(DecodeError(b.Gzip.chopped(8), "gzip"), "Data error");
    EXPECT_EQ(DecodeError(b.Zlib.chopped(1), "deflate"), "Data error");
}

TEST(ContentCoding, OutputIsBoundedPerBody)
{
    const QByteArray text(5000, 'x');
    const QByteArray body = Deflate(text, 31);
    // The bound is inclusive: a text of 5000 bytes passes a bound of 5000.
    EXPECT_EQ(Decode(body, "gzip", 1000, 5000), text);
    QByteArray delivered;
    QIODevice* none = nullptr;
    THttpContCodHandler h(&none, [&](const void* b, int n) { delivered.append(static_cast<const char*>(b), n); });
    h.SetEnabled(true);
    h.SetMaxDecodedSize(1000);
    ASSERT_TRUE(h.Prepare("gzip"));
    h.WriteBuffer(body.constData(), int(body.size()));
    try {
        h.Complete();
        FAIL() << "past the bound";
    } catch (const EDecompressionError& e) {
        EXPECT_EQ(e.Message(), "Buffer error");
    }
    // What fits the bound has been handed out before the error is raised, so a receiver must be
    // ready to discard a partial body.
    EXPECT_EQ(delivered, text.left(1000));
}

// About 300 KB of deflated zeros stand for more than the default bound.
TEST(ContentCoding, DeflatedZerosStopAtTheDefaultBound)
{
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray body;
    QByteArray chunk(1 << 16, '\0');
    for (int i = 0; i < 300; ++i) {
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        s.avail_in = uInt(zeros.size());
        // A full output chunk may mean that more is waiting inside zlib, so deflate is called
        // again until it leaves room. Only the last of the 300 rounds finishes the stream.
        do {
            s.next_out = reinterpret_cast<Bytef*>(chunk.data());
            s.avail_out = uInt(chunk.size());
            deflate(&s, i == 299 ? Z_FINISH : Z_NO_FLUSH);
            body.append(chunk.constData(), chunk.size() - qsizetype(s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    ASSERT_LT(body.size(), 400 * 1024);

    int64_t total = 0;
    bool allZero = true;
    QIODevice* none = nullptr;
    // Counting the bytes instead of storing them keeps the output out of memory; the input stands
    // for 300 MiB. Only the first byte of each block is tested for zero.
    THttpContCodHandler h(&none, [&](const void* b, int n) {
        total += n;
        allZero = allZero && static_cast<const char*>(b)[0] == 0;
    });
    h.SetEnabled(true);
    ASSERT_TRUE(h.Prepare("gzip"));
    h.WriteBuffer(body.constData(), int(body.size()));
    try {
        h.Complete();
        FAIL() << "past the bound";
    } catch (const EDecompressionError& e) {
        EXPECT_EQ(e.Message(), "Buffer error");
    }
    // Exactly the bound is delivered, no byte more, although the data would go on.
    EXPECT_EQ(total, DefaultMaxDecodedSize);
    EXPECT_TRUE(allZero);
}

TEST(ZlibHelpers, ErrorTexts)
{
    const struct { int code; const char* text; } cases[] = {
        {0, "No error"}, {1, "Stream end"}, {2, "Need dictionary"}, {-1, "Errno"}, {-2, "Stream error"},
        {-3, "Data error"}, {-4, "Memory error"}, {-5, "Buffer error"}, {-6, "Version error"},
        {-7, "Unknown error -7"}, {3, "Unknown error 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZlibErrorText(c.code), c.text) << c.code;
    // Codes that are not errors are returned, so the call can wrap an inflate call whose result is
    // still needed, such as 1 for the stream's end.
    EXPECT_EQ(CheckInflateResult(1), 1);
    EXPECT_THROW(CheckInflateResult(-3), EDecompressionError);
    EXPECT_TRUE(THttpCCodzlib::GetActive());
}

TEST(ZlibHelpers, DetectStreamType)
{
    const QByteArray text = "detect me";
    // header is the number of bytes DetectStreamType takes from the input: 2 for zlib, 10 for gzip
    // without optional fields, none for raw. Input too short to hold a signature counts as raw.
    const struct { QByteArray body; TZStreamType type; qsizetype header; } cases[] = {
        {Deflate(text, 15), zsZLib, 2}, {Deflate(text, 31), zsGZip, 10}, {Deflate(text, -15), zsRaw, 0},
        {QByteArray(), zsRaw, 0}, {QByteArray("\x1f", 1), zsRaw, 0},
    };
    for (const auto& c : cases) {
        z_stream s{};
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.body.constData()));
        s.avail_in = uInt(c.body.size());
        EXPECT_EQ(DetectStreamType(s), c.type);
        // The bytes consumed are the size minus what is left in avail_in.
        EXPECT_EQ(c.body.size() - qsizetype(s.avail_in), c.header);
    }
    // The gzip header record is filled.
    char name[] = "body.txt";
    gz_header in{};
    in.name = reinterpret_cast<Bytef*>(name);
    QByteArray gz = Deflate(text, 31, 6, &in);
    z_stream r{};
    r.next_in = reinterpret_cast<Bytef*>(gz.data());
    r.avail_in = uInt(gz.size());
    char got[32] = {};
    gz_header out{};
    out.name = reinterpret_cast<Bytef*>(got);
    // zlib writes at most this many bytes of the name, so a longer one cannot run past the buffer.
    out.name_max = sizeof(got);
    EXPECT_EQ(DetectStreamType(r, &out), zsGZip);
    EXPECT_EQ(QByteArray(got), "body.txt");
}

TEST(ZlibHelpers, CancelStopsWithBufferError)
{
    QBuffer stream;
    stream.setData(Deflate(QByteArray(200000, 'c'), 15));
    stream.open(QIODevice::ReadOnly);
    int calls = 0;
    try {
        // The second call sets aCancel, and no third may follow. The 200000 bytes of output are
        // more than one piece, so there is a second call to cancel in.
        InflateStreamToProc(stream, [&](const uint8_t*, int, bool& aCancel) { aCancel = ++calls == 2; });
        FAIL() << "cancelled";
    } catch (const EDecompressionError& e) {
        EXPECT_EQ(e.Message(), "Buffer error");
    }
    EXPECT_EQ(calls, 2);
}

// A file is read in pieces of 512 KiB; the gzip trailer here straddles the
// first piece's end, and the file goes on after the compressed data.
TEST(ZlibHelpers, FileStreamsAreReadInPiecesAndLeftAfterTheData)
{
    QByteArray text(500000, '\0');
    // A fixed seed gives the same bytes on each run. The top byte of each state is used, as the
    // low bits of such a generator repeat quickly; the result hardly compresses, so raw stays
    // close to 500000 bytes.
    uint32_t x = 12345;
    for (char& c : text) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    const QByteArray raw = Deflate(text, -15);
    // Sizes the extra field so that the compressed data ends 3 bytes before the 524288 border; 12
    // is the fixed header of 10 plus the field's 2 length bytes. Of the 8 trailer bytes, 3 then
    // lie in the first piece and 5 in the second.
    const int extra = 524288 - 3 - 12 - int(raw.size());
    ASSERT_GT(extra, 0);
    // The gzip format stores the field's length in 16 bits, so it has to stay below 65536.
    ASSERT_LT(extra, 65536);
    QByteArray gz = QByteArray::fromHex("1f8b0804000000000003"); // FEXTRA set
    // The length goes in low byte first, like the numbers in the trailer.
    gz.append(char(extra & 0xFF));
    gz.append(char(extra >> 8));
    gz.append(QByteArray(extra, 'e'));
    gz.append(raw);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size())));
    for (uint32_t v : {crc, uint32_t(text.size())})
        for (int i = 0; i < 4; ++i)
            gz.append(char(v >> (8 * i)));
    ASSERT_EQ(gz.size(), 524288 + 5);

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(gz + "TAIL");
    // Writing has left the position at the end, and inflating starts from the current position.
    file.seek(0);
    QByteArray out;
    const int64_t total = InflateStreamToProc(file, [&](const uint8_t* d, int n, bool&) {
        out.append(reinterpret_cast<const char*>(d), n);
    });
    EXPECT_EQ(total, text.size());
    EXPECT_EQ(out, text);
    // The second piece has also read the "TAIL" bytes, so the helper must move the file back to
    // just behind the trailer for the next reader.
    EXPECT_EQ(file.pos(), gz.size());
    EXPECT_EQ(file.readAll(), "TAIL");

    // A memory stream likewise stands after the data.
    QBuffer memory;
    memory.setData(Deflate("abc", 15) + "rest");
    memory.open(QIODevice::ReadOnly);
    InflateStreamToProc(memory, [](const uint8_t*, int, bool&) {});
    EXPECT_EQ(memory.readAll(), "rest");
}
