// Every byte of each single-byte charset label and every lead/trail pair of
// each multi-byte one, decoded the way a page declared in that label is read,
// against the text headless Chromium shows for the same bytes (captured once
// by scripts/capture_browser_charsets.py into tests/data/charset/browser).
#include "html/foundation/charset_names.h"
#include "html/foundation/input_buffer.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const QString kDir = QStringLiteral(VESK_TEST_DATA_DIR "/charset/browser/");

struct TProbe
{
    QByteArray Bytes;
    std::u32string Shown;  // Chromium's code points
};

// The probes whose captured text the tables do not follow, with what they
// give instead (made by scripts/gen_codepages.py): file and probe bytes in hex.
std::map<std::pair<QString, QByteArray>, std::u32string> LoadFaults()
{
    std::map<std::pair<QString, QByteArray>, std::u32string> out;
    QFile f(QStringLiteral(VESK_TEST_DATA_DIR "/charset/browser_faults.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        std::u32string text;
        for (const QByteArray& cp : fields[2].split(','))
            text.push_back(char32_t(cp.toUInt(nullptr, 16)));
        out[{QString::fromLatin1(fields[0]), fields[1]}] = text;
    }
    return out;
}

std::vector<TProbe> LoadProbes(const QString& aFile)
{
    QFile f(kDir + aFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = qUncompress(f.readAll());
    std::vector<TProbe> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        TProbe p;
        p.Bytes = QByteArray::fromHex(fields[0]);
        for (qsizetype i = 1; i < fields.size(); ++i)
            p.Shown.push_back(char32_t(fields[i].toUInt(nullptr, 16)));
        out.push_back(std::move(p));
    }
    return out;
}

// The text a page in code page aCodePage shows for aBytes, as code points.
std::u32string Shown(int32_t aCodePage, const QByteArray& aBytes)
{
    TBuffer b(aBytes.constData(), int32_t(aBytes.size()), aCodePage, QString());
    QString s;
    for (char16_t ch = b.NextChar(); ch != 0; ch = b.NextChar())
        s.append(QChar(ch));
    return s.toStdU32String();
}

std::string Hex(const std::u32string& aText)
{
    std::string s;
    char buf[16];
    for (const char32_t c : aText) {
        std::snprintf(buf, sizeof buf, "%s%X", s.empty() ? "" : " ", unsigned(c));
        s += buf;
    }
    return s;
}

} // namespace

TEST(CharsetBrowserTables, EveryLabelDecodesAsChromium)
{
    QFile index(kDir + QStringLiteral("labels.txt"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly | QIODevice::Text));
    std::map<QString, std::vector<TProbe>> files;
    const auto faults = LoadFaults();
    EXPECT_LE(faults.size(), 8u);  // a handful, each explained in the file
    int labels = 0;
    while (!index.atEnd()) {
        const QString line = QString::fromUtf8(index.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        const QString& label = fields[0];
        const QString& kind = fields[1];
        SCOPED_TRACE("label " + label.toStdString());
        auto [it, added] = files.try_emplace(fields[2]);
        if (added) {
            it->second = LoadProbes(fields[2]);
            for (TProbe& p : it->second) {
                const auto fault = faults.find({fields[2], p.Bytes.toHex().toUpper()});
                if (fault != faults.end())
                    p.Shown = fault->second;
            }
        }
        const std::vector<TProbe>& probes = it->second;
        ASSERT_FALSE(probes.empty()) << fields[2].toStdString();
        ++labels;

        int32_t codePage = CharSetNameToCodePage(label);
        ASSERT_NE(codePage, -1);
        // A page of bytes that names UTF-16 is read as UTF-8, as the parser does.
        if (codePage == 1200 || codePage == 1201)
            codePage = 65001;

        if (kind == QLatin1String("replacement")) {
            // The whole page is one U+FFFD, whatever it holds.
            EXPECT_EQ(Shown(codePage, "<p>text \x1B$)C\x0E!!\x0F</p>"), probes[0].Shown);
            continue;
        }
        // All probes in one text, a line each, as the captured page held them.
        QByteArray all;
        for (const TProbe& p : probes)
            all += p.Bytes + '\n';
        const std::u32string text = Shown(codePage, all);
        std::vector<std::u32string> lines(1);
        for (const char32_t c : text) {
            if (c == U'\n')
                lines.emplace_back();
            else
                lines.back().push_back(c);
        }
        lines.pop_back();  // after the last line break
        if (lines.size() != probes.size()) {
            // Some probe ran into the next: each alone tells which.
            ADD_FAILURE() << "code page " << codePage << ": " << lines.size() << " lines for " << probes.size()
                          << " probes";
            lines.clear();
            for (const TProbe& p : probes) {
                std::u32string one = Shown(codePage, p.Bytes + '\n');
                if (!one.empty() && one.back() == U'\n')
                    one.pop_back();
                lines.push_back(one);
            }
        }
        int mismatches = 0;
        for (size_t i = 0; i < probes.size(); ++i) {
            if (lines[i] == probes[i].Shown)
                continue;
            if (++mismatches <= 12)
                ADD_FAILURE() << "code page " << codePage << " bytes " << probes[i].Bytes.toHex(' ').toStdString()
                              << ": " << Hex(lines[i]) << ", Chromium " << Hex(probes[i].Shown);
        }
        EXPECT_EQ(mismatches, 0) << "code page " << codePage << ", " << probes.size() << " probes";
    }
    EXPECT_GE(labels, 220);
}
