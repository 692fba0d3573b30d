// links: vesk_live Qt6::Core
// JSON paths over received payloads: the first line is the path, the rest the
// payload bytes. Read in its bytes a payload must give exactly what its
// decoded text gives, and reading must never crash.
#include "live/json_path.h"
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray input(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    const qsizetype newline = input.indexOf('\n');
    const QString path = QString::fromUtf8(newline < 0 ? QByteArray() : input.left(newline));
    const QByteArray payload = newline < 0 ? input : input.mid(newline + 1);
    const QString text = QString::fromUtf8(payload);
    QString fromText, fromBytes, again;
    const bool okText = VariableJSONToValue(text, path, fromText);
    const bool okBytes = VariableJSONToValue(text, path, fromBytes, &payload);
    // The same payload again is served from the one parse.
    const bool okAgain = VariableJSONToValue(text, path, again, &payload);
    if (okText != okBytes || fromText != fromBytes || okAgain != okBytes || again != fromBytes)
        std::abort();
    return 0;
}
