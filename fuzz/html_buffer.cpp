// links: vesk_html Qt6::Core
// Feeds random bytes through the converters of the input buffer: detection,
// reading, look-ahead, code-page switches in the middle, AsString and
// GetString with positions inside and outside the data. One decode per input:
//   byte 0: the code page (by its place in the list; one past the end reads
//           through a stream with detection)
//   byte 1: the initial page (the code page itself, UTF-16 LE or BE: value % 3)
//           and the page switched to halfway (value / 3, by its place)
//   then the bytes to decode.
#include "html/foundation/charset_names.h"
#include "html/foundation/input_buffer.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void Drain(TBuffer& aBuf, size_t aLimit)
{
    for (size_t i = 0; i < aLimit; ++i) {
        const int before = aBuf.Position();
        const char16_t peek = aBuf.PeekChar();
        const char16_t ch = aBuf.NextChar();
        if (peek != ch)
            __builtin_trap();  // look-ahead must predict the next read
        if (ch == 0 && aBuf.Position() == before)
            break;
        if (aBuf.Position() > aBuf.Size())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize < 2)
        return 0;
    TBuffConvInfoList* list = ConvInfoList();
    if (!list || list->Count() == 0)
        return 0;
    const int page = aData[0] % (list->Count() + 1);
    const int initialChoice = aData[1] % 3;
    const int other = (aData[1] / 3) % list->Count();
    aData += 2;
    aSize -= 2;
    if (aSize > 4096)
        aSize = 4096;
    const int n = static_cast<int>(aSize);
    const size_t limit = aSize * 2 + 8;

    if (page == list->Count()) {
        QByteArray bytes(reinterpret_cast<const char*>(aData), n);
        QBuffer dev(&bytes);
        dev.open(QIODevice::ReadOnly);
        TBuffer doc(dev, QStringLiteral("fuzz"));
        Drain(doc, limit);
        (void)doc.AsString();
        return 0;
    }

    const int cp = list->GetItem(page)->CodePage();
    const int initial = initialChoice == 0 ? cp : initialChoice == 1 ? 1200 : 1201;
    TBuffer buf(aData, n, cp, initial, QString());
    (void)buf.AsString();
    Drain(buf, limit / 2);
    buf.SwitchCodePage(list->GetItem(other)->CodePage(), initial);
    Drain(buf, limit);
    (void)buf.GetString(0, n);
    (void)buf.GetString(n / 3, n + 7);
    buf.SetPosition(n / 2 + 1);
    (void)buf.AsString();
    TBuffer copy(buf);
    Drain(copy, limit);
    return 0;
}
