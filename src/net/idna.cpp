/*
 * Converts domain names between Unicode and their ASCII form, in which a non-ASCII label becomes
 * "xn--" plus Punycode. The Idna functions split a name into labels, convert each one and report
 * trouble through aFailed instead of raising. Decoding a label ends with encoding it again, and
 * the result counts only when it matches the input. DomainToAscii and DomainToUnicode wrap this
 * for callers that want a usable text in any case.
 */
#include "net/idna.h"

#include "platform/code_pages.h"

#include <QList>
#include <QStringList>
#include <cstdint>

namespace {

// The Punycode parameters of RFC 3492. Encoder and decoder everywhere must agree on them, so
// changing one makes names unreadable to others.
constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;
constexpr uint32_t kMaxInt = 2147483647;
const QString kAcePrefix = QStringLiteral("xn--");

// Sets the bias for the next number from the size of the last one, so that similar distances take
// few digits. The first delta is usually far larger than later ones and is damped by 700 instead
// of 2.
uint32_t Adapt(uint32_t aDelta, uint32_t aNumPoints, bool aFirstTime)
{
    aDelta = aFirstTime ? aDelta / kDamp : aDelta / 2;
    aDelta += aDelta / aNumPoints;
    uint32_t k = 0;
    while (aDelta > ((kBase - kTMin) * kTMax) / 2) {
        aDelta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * aDelta / (aDelta + kSkew);
}

char16_t EncodeDigit(uint32_t d) { return char16_t(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Only digits and lower-case letters count as Punycode digits.
int DecodeDigit(char16_t c)
{
    if (c >= '0' && c <= '9') return int(c - '0' + 26);
    if (c >= 'a' && c <= 'z') return int(c - 'a');
    return -1;
}

uint32_t Threshold(uint32_t k, uint32_t bias)
{
    // k - bias held between 1 and 26: with bias 72, k = 36 and 72 give 1 and k = 108 gives 26.
    // Testing k <= bias first keeps the unsigned subtraction from wrapping.
    return k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
}

bool IsAllAscii(const QString& aText)
{
    for (QChar c : aText)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString Through8Bit(const QString& aText) { return CodePageToUnicode(UnicodeToCodePage(aText, 0), 0); }

bool IsLabelSeparator(char16_t c) { return c == u'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

} // namespace

QString PunycodeEncode(const QString& aText)
{
    // Works on whole code points, so a surrogate pair counts as one character.
    const QList<uint> input = aText.toUcs4();
    QString output;
    for (uint c : input)
        if (c < 0x80)
            output += QChar(char16_t(c));
    const uint32_t b = uint32_t(output.size());
    uint32_t h = b;
    if (b > 0)
        output += u'-';
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (h < uint32_t(input.size())) {
        // Finds the smallest code point not yet encoded; one exists as long as h is below the
        // input size.
        uint32_t m = UINT32_MAX;
        for (uint c : input)
            if (c >= n && c < m)
                m = c;
        if (uint64_t(m - n) * (h + 1) + delta > kMaxInt)
            return QString(); // overflow: such a label cannot be encoded
        // Moving n up by one costs a full pass over the h + 1 insert positions.
        delta += (m - n) * (h + 1);
        n = m;
        for (uint c : input) {
            if (c < n && ++delta > kMaxInt)
                return QString();
            if (c == n) {
                uint32_t q = delta;
                // Writes delta as a number of variable length; a digit below its threshold ends
                // it. For "bücher" delta is (252 - 128) * 6 + 1 = 745: digit 10 "k" leaves 21,
                // digit 21 "v" leaves 0, and "a" closes, which gives "bcher-kva".
                for (uint32_t k = kBase;; k += kBase) {
                    const uint32_t t = Threshold(k, bias);
                    if (q < t)
                        break;
                    output += EncodeDigit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                output += EncodeDigit(q);
                bias = Adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return output;
}

QString PunycodeDecode(const QString& aText, bool& aFailed)
{
    // Set first so that each early return reports failure; cleared only at the end.
    aFailed = true;
    QList<uint> output;
    // The last hyphen is the divider, since the plain characters before it may contain hyphens
    // themselves.
    const qsizetype last = aText.lastIndexOf(u'-');
    const qsizetype basicEnd = last < 0 ? 0 : last;
    for (qsizetype j = 0; j < basicEnd; ++j) {
        if (aText.at(j).unicode() >= 0x80)
            return QString();
        output.append(aText.at(j).unicode());
    }
    uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    qsizetype in = last < 0 ? 0 : last + 1;
    while (in < aText.size()) {
        const uint32_t oldi = i;
        uint32_t w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            if (in >= aText.size())
                return QString(); // ends inside a number
            const int digit = DecodeDigit(aText.at(in++).unicode());
            if (digit < 0)
                return QString();
            if (uint64_t(digit) * w + i > kMaxInt)
                return QString();
            i += uint32_t(digit) * w;
            const uint32_t t = Threshold(k, bias);
            if (uint32_t(digit) < t)
                break;
            if (uint64_t(w) * (kBase - t) > kMaxInt)
                return QString();
            w *= kBase - t;
        }
        // i holds code point and position in one number. For "bcher-kva" i is 10 + 21 * 35 = 745
        // and count is 6: 745 / 6 = 124 raises n from 128 to 252 (ü), and the remainder 1 puts it
        // after the "b".
        const uint32_t count = uint32_t(output.size()) + 1;
        bias = Adapt(i - oldi, count, oldi == 0);
        if (i / count > kMaxInt - n)
            return QString();
        n += i / count;
        i %= count;
        // Not a character: surrogate halves and values beyond Unicode.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return QString();
        output.insert(i, n);
        // The next distance counts from behind the character just inserted.
        ++i;
    }
    aFailed = false;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(output.constData()), output.size());
}

bool IsStd3Char(QChar aChar)
{
    const char16_t c = aChar.unicode();
    // Non-ASCII characters pass because Punycode will replace them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c >= 0x80;
}

QString IdnaLabelToAscii(const QString& aLabel, bool aUseStd3, bool& aFailed)
{
    aFailed = true;
    // The text handed back by the early returns, including success for a plain ASCII label.
    const QString passed = Through8Bit(aLabel);
    if (aUseStd3) {
        for (QChar c : aLabel)
            if (!IsStd3Char(c))
                return passed;
        if (aLabel.startsWith(u'-') || aLabel.endsWith(u'-'))
            return passed;
    }
    if (IsAllAscii(aLabel)) {
        aFailed = aLabel.isEmpty() || aLabel.size() > 63;
        return passed;
    }
    // A non-ASCII label that already carries the prefix is refused, as it could not be told from
    // an encoded one.
    if (aLabel.startsWith(kAcePrefix, Qt::CaseInsensitive))
        return passed;
    const QString encoded = PunycodeEncode(aLabel);
    if (encoded.isEmpty())
        return passed;
    const QString result = kAcePrefix + encoded;
    // A DNS label holds at most 63 characters, prefix included. A longer one is still returned,
    // with the flag set.
    aFailed = result.size() > 63;
    return result;
}

QString IdnaToAscii(const QString& aDomain, bool aUseStd3, bool& aFailed)
{
    aFailed = false;
    // Pure ASCII names skip the label checks, so empty or overlong labels do not fail here.
    if (IsAllAscii(aDomain)) {
        if (aUseStd3) {
            for (QChar c : aDomain) {
                if (c != u'.' && !IsStd3Char(c)) {
                    aFailed = true;
                    return QString();
                }
            }
        }
        return Through8Bit(aDomain);
    }
    // Split at the full stop and its ideographic and full/half-width forms.
    QStringList labels;
    QString current;
    for (QChar c : aDomain) {
        if (IsLabelSeparator(c.unicode())) {
            labels.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    labels.append(current);
    // A trailing dot names the root; it stays and is not a label of its own.
    const bool rooted = labels.size() > 1 && labels.last().isEmpty();
    if (rooted)
        labels.removeLast();
    QString result;
    for (qsizetype k = 0; k < labels.size(); ++k) {
        const bool lastLabel = k == labels.size() - 1;
        bool failed = false;
        // The last label follows the strict rules even when aUseStd3 is off. On failure the text
        // built so far is returned.
        result += IdnaLabelToAscii(labels.at(k), lastLabel ? true : aUseStd3, failed);
        if (failed) {
            aFailed = true;
            return result;
        }
        // Whatever separator was typed, a plain "." is written, and a rooted name gets its final
        // dot back.
        if (!lastLabel || rooted)
            result += u'.';
    }
    return result;
}

QString DomainToAscii(const QString& aDomain)
{
    bool failed = false;
    const QString result = IdnaToAscii(aDomain, false, failed);
    return failed ? Through8Bit(aDomain) : result;
}

QString IdnaLabelToUnicode(const QString& aLabel, bool& aFailed)
{
    if (!aLabel.startsWith(kAcePrefix, Qt::CaseInsensitive)) {
        aFailed = false;
        return aLabel;
    }
    aFailed = true;
    bool decodeFailed = true;
    const QString decoded = PunycodeDecode(aLabel.mid(4), decodeFailed);
    if (decodeFailed)
        return aLabel;
    bool backFailed = true;
    const QString back = IdnaLabelToAscii(decoded, false, backFailed);
    // Rejects encodings that do not lead back to themselves: "xn--abc-" decodes to "abc", which
    // encodes as plain "abc", so the label stays as it was.
    if (backFailed || back.toUpper() != aLabel.toUpper())
        return aLabel;
    aFailed = false;
    return decoded;
}

QString IdnaToUnicode(const QString& aDomain, bool& aFailed)
{
    aFailed = false;
    if (!aDomain.contains(kAcePrefix, Qt::CaseInsensitive))
        return aDomain;
    QStringList labels = aDomain.split(u'.');
    for (QString& label : labels) {
        bool failed = false;
        // A label that fails keeps its encoded form while the others are still converted; one
        // failure is enough to set aFailed.
        label = IdnaLabelToUnicode(label, failed);
        aFailed = aFailed || failed;
    }
    return labels.join(u'.');
}

QString DomainToUnicode(const QString& aDomain)
{
    bool failed = false;
    return IdnaToUnicode(aDomain, failed);
}
