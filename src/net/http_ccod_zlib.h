#pragma once
// The "gzip, deflate" content coding and the zlib stream helpers under it:
// recognising a zlib header, a gzip header or raw deflate data, and inflating
// a whole stream through callbacks. Checksums in zlib and gzip trailers are
// verified: a damaged or cut stream is an error, never output reported as
// complete.
#include "net/http_content_coding.h"

#include <QBuffer>
#include <cstdint>
#include <functional>

class QIODevice;
struct z_stream_s;
struct gz_header_s;

class EZlibError : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class EDecompressionError : public EZlibError
{
public:
    using EZlibError::EZlibError;
};

// Stream types in the order DetectStreamType tries them, and their window bits.
enum TZStreamType : int { zsZLib = 0, zsGZip = 1, zsRaw = 2 };
constexpr int ZStreamWindowBits[3] = {15, 31, -15};

QString ZlibErrorText(int aCode);
// aCode when it is 0 or above; a negative code raises EDecompressionError.
int CheckInflateResult(int aCode);

// Reads a zlib or gzip header from the stream's input and leaves the input
// after it; raw deflate (not tested) when neither is there. The gzip header
// record, when given, is filled.
TZStreamType DetectStreamType(z_stream_s& aStream, gz_header_s* aHeader = nullptr);

// Receives a piece of inflated data; setting aCancel stops inflating, which
// then raises "Buffer error".
using TInflateWriteProc = std::function<void(const uint8_t* aData, int aLength, bool& aCancel)>;

// Inflates the rest of aStream and hands the output to aWriteProc. A memory
// stream (QBuffer) is read in place; any other in pieces of 512 KiB. The
// stream is left right after the compressed data. Returns the output size.
int64_t InflateStreamToProc(QIODevice& aStream, const TInflateWriteProc& aWriteProc);

// Collects a "gzip" or "deflate" coded body and inflates it on Complete.
class THttpCCodzlib : public THttpContentCoding
{
public:
    explicit THttpCCodzlib(const TWriteBufferProcedure& aWriteBufferProc);
    ~THttpCCodzlib() override;
    static THttpContentCodingClass StaticClass();
    // The zlib library answers version 1.2 or later.
    static bool GetActive();
    static QString GetCoding() { return QStringLiteral("gzip, deflate"); }

    void Complete() override;
    void WriteBuffer(const void* aBuffer, int aCount) override;

private:
    QBuffer FStream; // the coded body
};
