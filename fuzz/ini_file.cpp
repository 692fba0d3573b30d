// links: vesk_controls Qt6::Core
// INI files as the settings store reads them: any bytes give sections or none,
// never a crash, and what is read survives being written and read again.
#include "controls/vc_ini_file.h"

#include <cstddef>
#include <cstdint>

using namespace Vc;

namespace {

QStringList Contents(const TVcMemIniFile& aIni)
{
    QStringList all, sections, values;
    aIni.ReadSections(sections);
    for (const QString& s : sections) {
        all.append(QLatin1Char('[') + s + QLatin1Char(']'));
        aIni.ReadSectionValues(s, values);
        all += values;
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    for (const TVcFileEncoding encoding : {feDefault, feUTF8, feUnicode}) {
        TVcMemIniFile ini(QString(), encoding);
        ini.SetBytes(bytes);
        const QStringList read = Contents(ini);
        ini.ReadInteger(QStringLiteral("a"), QStringLiteral("b"), 0);
        QByteArray binary;
        ini.ReadBinaryStream(QStringLiteral("a"), QStringLiteral("b"), binary);
        ini.ReadDateTime(QStringLiteral("a"), QStringLiteral("b"), 0);

        ini.SetEncoding(feUTF8);
        TVcMemIniFile again(QString(), feUTF8);
        again.SetBytes(ini.Bytes());
        if (Contents(again) != read)
            __builtin_trap();
    }
    return 0;
}
