/*
 * Inflates gzip, zlib or raw deflate data from a QIODevice and hands the output to a callback.
 * InflateStreamToProc lets DetectStreamType consume a header from the first piece, then runs
 * zlib's inflateBack, which reads through InFunc and writes through OutFunc. inflateBack knows raw
 * deflate only, so OutFunc keeps checksum and size itself and VerifyTrailer compares them
 * afterwards. THttpCCodzlib sits on top: it gathers a whole coded body in memory and decodes it in
 * Complete, under a size limit.
 */
#include "net/http_ccod_zlib.h"

#include <QBuffer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <zlib.h>

namespace {

constexpr int64_t kReadPiece = 512 * 1024;
// Must be 2 to the power of the window bits given to inflateBackInit: 32768 bytes for 15.
constexpr unsigned kWindowSize = 1u << 15;
// inflateBack counts its input in unsigned int.
constexpr int64_t kLargestPiece = int64_t(1) << 30;

// Hands out the stream's bytes: a memory stream at once and in place, any
// other through the work buffer.
class TInflateInput
{
public:
    explicit TInflateInput(QIODevice& aStream) : fStream(aStream), fMemory(qobject_cast<QBuffer*>(&aStream)) {}

    // The next piece; 0 at the end of the stream.
    int64_t Next(const uint8_t*& aData)
    {
        // Refills only when the last piece is used up, so a large memory stream goes out in steps:
        // 2.5 GiB leaves as 1, 1 and 0.5 GiB.
        if (fPendingLength == 0)
            Fill();
        const int64_t n = std::min(fPendingLength, kLargestPiece);
        aData = fPending;
        fPending += n;
        fPendingLength -= n;
        return n;
    }

    // Puts the stream back by the bytes of the pieces handed out but not used.
    void GiveBack(int64_t aUnused)
    {
        // The stream already stands behind everything Fill took, so bytes not yet handed out count
        // as unused too. With 100 bytes taken and the data ending at 80, it seeks back by 20.
        aUnused += fPendingLength;
        if (aUnused > 0 && !fStream.isSequential())
            fStream.seek(fStream.pos() - aUnused);
    }

private:
    void Fill()
    {
        if (fMemory) {
            const QByteArray& data = fMemory->buffer();
            const int64_t pos = fMemory->pos();
            fPending = reinterpret_cast<const uint8_t*>(data.constData()) + pos;
            fPendingLength = std::max<int64_t>(0, data.size() - pos);
            // Marks the whole buffer as taken: the next Fill finds nothing and reports the end,
            // and GiveBack counts back from here.
            fMemory->seek(data.size());
            return;
        }
        if (!fBuffer)
            fBuffer = std::make_unique<uint8_t[]>(size_t(kReadPiece));
        const int64_t n = fStream.read(reinterpret_cast<char*>(fBuffer.get()), kReadPiece);
        fPending = fBuffer.get();
        // A read error (-1) becomes 0 and so looks like the end of the stream.
        fPendingLength = std::max<int64_t>(0, n);
    }

    QIODevice& fStream;
    QBuffer* fMemory;
    std::unique_ptr<uint8_t[]> fBuffer;
    const uint8_t* fPending = nullptr;
    int64_t fPendingLength = 0;
};

struct TInflateWork
{
    TInflateInput* Input = nullptr;
    const TInflateWriteProc* Write = nullptr;
    TZStreamType Type = zsRaw;
    uLong Check = 0;
    int64_t Total = 0;
    std::exception_ptr Failure; // raised by the output procedure; kept until zlib is left
    std::unique_ptr<unsigned char[]> Window = std::make_unique<unsigned char[]>(kWindowSize);
};

// Returning 0 tells inflateBack that the input has ended, and it stops with Z_BUF_ERROR.
unsigned InFunc(void* aDesc, z_const unsigned char** aBuffer)
{
    auto* work = static_cast<TInflateWork*>(aDesc);
    const uint8_t* data = nullptr;
    const int64_t n = work->Input->Next(data);
    *aBuffer = const_cast<unsigned char*>(data);
    return unsigned(n);
}

// A non-zero return stops inflateBack with Z_BUF_ERROR, whether the receiver cancelled or threw.
// Exceptions are caught because they must not unwind through zlib's C code.
int OutFunc(void* aDesc, unsigned char* aBuffer, unsigned aLength)
{
    auto* work = static_cast<TInflateWork*>(aDesc);
    if (work->Type == zsGZip)
        work->Check = crc32(work->Check, aBuffer, aLength);
    else if (work->Type == zsZLib)
        work->Check = adler32(work->Check, aBuffer, aLength);
    work->Total += aLength;
    bool cancel = false;
    try {
        (*work->Write)(aBuffer, int(aLength), cancel);
    } catch (...) {
        work->Failure = std::current_exception(); // raised again once inflateBack has returned
        return 1;
    }
    return cancel ? 1 : 0;
}

[[noreturn]] void RaiseDataError() { throw EDecompressionError(ZlibErrorText(Z_DATA_ERROR)); }

// The trailer follows the deflate data: the bytes inflateBack left over, then more input.
void ReadTrailer(TInflateWork& aWork, z_stream& aStream, uint8_t* aOut, int aCount, int64_t& aUnused)
{
    int have = 0;
    const uint8_t* next = aStream.next_in;
    int64_t avail = next ? aStream.avail_in : 0;
    // The trailer may straddle pieces: with 3 of 8 bytes left over, the first pass copies 3 and
    // the next piece supplies 5.
    while (have < aCount) {
        if (avail == 0) {
            avail = aWork.Input->Next(next);
            if (avail == 0)
                RaiseDataError(); // cut off inside the trailer
        }
        const int take = int(std::min<int64_t>(avail, aCount - have));
        std::memcpy(aOut + have, next, size_t(take));
        have += take;
        next += take;
        avail -= take;
    }
    aUnused = avail;
}

void VerifyTrailer(TInflateWork& aWork, z_stream& aStream, int64_t& aUnused)
{
    aUnused = aStream.next_in ? aStream.avail_in : 0;
    if (aWork.Type == zsGZip) {
        uint8_t t[8];
        ReadTrailer(aWork, aStream, t, 8, aUnused);
        // gzip stores its CRC and size low byte first; the zlib branch below reads its Adler-32
        // high byte first.
        const uint32_t crc = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        const uint32_t size = uint32_t(t[4]) | uint32_t(t[5]) << 8 | uint32_t(t[6]) << 16 | uint32_t(t[7]) << 24;
        // The size field is the output length modulo 2^32, so Total is cut the same way: 4 GiB + 5
        // bytes compares as 5.
        if (crc != uint32_t(aWork.Check) || size != uint32_t(aWork.Total))
            RaiseDataError();
    } else if (aWork.Type == zsZLib) {
        uint8_t t[4];
        ReadTrailer(aWork, aStream, t, 4, aUnused);
        const uint32_t adler = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
        if (adler != uint32_t(aWork.Check))
            RaiseDataError();
    }
}

} // namespace

QString ZlibErrorText(int aCode)
{
    switch (aCode) {
    case Z_OK: return QStringLiteral("No error");
    case Z_STREAM_END: return QStringLiteral("Stream end");
    case Z_NEED_DICT: return QStringLiteral("Need dictionary");
    case Z_ERRNO: return QStringLiteral("Errno");
    case Z_STREAM_ERROR: return QStringLiteral("Stream error");
    case Z_DATA_ERROR: return QStringLiteral("Data error");
    case Z_MEM_ERROR: return QStringLiteral("Memory error");
    case Z_BUF_ERROR: return QStringLiteral("Buffer error");
    case Z_VERSION_ERROR: return QStringLiteral("Version error");
    default: return QStringLiteral("Unknown error %1").arg(aCode);
    }
}

int CheckInflateResult(int aCode)
{
    if (aCode < 0)
        throw EDecompressionError(ZlibErrorText(aCode));
    return aCode;
}

// Tries each header with a fresh inflate state on the same input. Z_BLOCK stops inflate after the
// header, so on a match next_in already points at the deflate data. The header must lie whole in
// the input given; a partial one counts as no match.
TZStreamType DetectStreamType(z_stream_s& aStream, gz_header_s* aHeader)
{
    // Only headers are read: nothing is written, but inflate wants an output pointer.
    static Bytef noOutput;
    if (!aStream.next_out) {
        aStream.next_out = aStream.next_in ? const_cast<Bytef*>(aStream.next_in) : &noOutput;
        aStream.avail_out = 0;
    }
    z_const Bytef* const in = aStream.next_in;
    const uInt avail = aStream.avail_in;
    for (TZStreamType type : {zsZLib, zsGZip}) {
        aStream.next_in = in;
        aStream.avail_in = avail;
        CheckInflateResult(inflateInit2(&aStream, ZStreamWindowBits[type]));
        if (type == zsGZip && aHeader)
            CheckInflateResult(inflateGetHeader(&aStream, aHeader));
        // An error here only means that the format is a different one, so ret is not passed to
        // CheckInflateResult.
        const int ret = inflate(&aStream, Z_BLOCK);
        // Bit 128: the whole header was read, the input stands before the first block.
        const bool header = ret == Z_OK && (aStream.data_type & 128) != 0;
        CheckInflateResult(inflateEnd(&aStream));
        if (header)
            return type;
    }
    aStream.next_in = in;
    aStream.avail_in = avail;
    return zsRaw;
}

// Output reaches aWriteProc before the trailer is checked, so the receiver may already hold data
// when this raises. An empty stream raises too, as inflateBack gets no input.
int64_t InflateStreamToProc(QIODevice& aStream, const TInflateWriteProc& aWriteProc)
{
    TInflateInput input(aStream);
    TInflateWork work;
    work.Input = &input;
    work.Write = &aWriteProc;

    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    const uint8_t* first = nullptr;
    const int64_t firstLength = input.Next(first);
    strm.next_in = const_cast<Bytef*>(first);
    strm.avail_in = uInt(firstLength);
    work.Type = DetectStreamType(strm);
    // The library's start values: 0 for CRC-32, 1 for Adler-32.
    work.Check = work.Type == zsGZip ? crc32(0, nullptr, 0) : adler32(0, nullptr, 0);

    strm.next_out = nullptr;
    strm.avail_out = 0;
    if (strm.avail_in == 0)
        strm.next_in = nullptr; // inflateBack asks for input first
    CheckInflateResult(inflateBackInit(&strm, 15, work.Window.get()));
    const int ret = inflateBack(&strm, InFunc, &work, OutFunc, &work);
    // Comes before the checks below, which can throw, so zlib's state is freed on failure as well.
    const int endRet = inflateBackEnd(&strm);
    // The receiver's own exception goes first; ret then holds just the Z_BUF_ERROR caused by
    // OutFunc returning 1.
    if (work.Failure)
        std::rethrow_exception(work.Failure);
    CheckInflateResult(ret);
    CheckInflateResult(endRet);

    int64_t unused = 0;
    VerifyTrailer(work, strm, unused);
    input.GiveBack(unused);
    return work.Total;
}

// ---- the coding

THttpCCodzlib::THttpCCodzlib(const TWriteBufferProcedure& aWriteBufferProc)
    : THttpContentCoding(aWriteBufferProc)
{
    FStream.open(QIODevice::ReadWrite);
}

THttpCCodzlib::~THttpCCodzlib() = default;

THttpContentCodingClass THttpCCodzlib::StaticClass()
{
    static const THttpContentCodingClassInfo info{
        "THttpCCodzlib", THttpContentCoding::StaticClass(), &THttpCCodzlib::GetActive, &THttpCCodzlib::GetCoding,
        [](const TWriteBufferProcedure& aProc) -> std::unique_ptr<THttpContentCoding> {
            return std::make_unique<THttpCCodzlib>(aProc);
        }};
    return &info;
}

bool THttpCCodzlib::GetActive()
{
    // Asks the library loaded at run time: "1.3.1" gives 1 and 3 and passes, "1.1.4" does not.
    const char* version = zlibVersion();
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 1 || (major == 1 && minor >= 2);
}

void THttpCCodzlib::WriteBuffer(const void* aBuffer, int aCount)
{
    if (aCount > 0)
        FStream.write(static_cast<const char*>(aBuffer), aCount);
}

void THttpCCodzlib::Complete()
{
    FStream.seek(0);
    int64_t delivered = 0;
    const int64_t limit = FMaxDecodedSize;
    const TInflateWriteProc write = [&](const uint8_t* aData, int aLength, bool& aCancel) {
        int n = aLength;
        // With a limit of 100 and 90 delivered, a piece of 32 is cut to 10 and cancelled, which
        // ends in a "Buffer error" exception. Output of exactly 100 passes, and a negative limit
        // switches the check off.
        if (limit >= 0 && delivered + n > limit) {
            n = int(limit - delivered); // the bound: hand over what fits, then stop
            aCancel = true;
        }
        delivered += n;
        if (n > 0 && FOutputWriteBuffer)
            FOutputWriteBuffer(aData, n);
    };
    // The body's memory goes back whether it decoded or not.
    struct TRelease
    {
        QBuffer& Stream;
        ~TRelease()
        {
            // Runs during exception unwinding as well. Clearing leaves the position past the end,
            // hence the seek: the next WriteBuffer must start at 0.
            Stream.buffer().clear();
            Stream.seek(0);
        }
    } release{FStream};
    InflateStreamToProc(FStream, write);
}
