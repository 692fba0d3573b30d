#include "html/foundation/charset_declaration.h"

#include "html/foundation/charset_names.h"

#include <QString>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Declarations in the first 1024 bytes count wherever they stand; beyond
// them only while no element of the body has appeared.
constexpr size_t cUnconditionalBytes = 1024;

// Tag names are compared up to this length; longer ones name no element
// the search knows.
constexpr size_t cLongestKnownName = 16;

bool IsBlank(uint8_t aByte) { return aByte == 0x09 || aByte == 0x0A || aByte == 0x0C || aByte == 0x0D || aByte == 0x20; }
bool IsLetter(uint8_t aByte) { return (aByte >= 'a' && aByte <= 'z') || (aByte >= 'A' && aByte <= 'Z'); }
char Lower(uint8_t aByte) { return static_cast<char>(aByte >= 'A' && aByte <= 'Z' ? aByte + 32 : aByte); }

std::string_view Trimmed(std::string_view aText)
{
    while (!aText.empty() && IsBlank(static_cast<uint8_t>(aText.front())))
        aText.remove_prefix(1);
    while (!aText.empty() && IsBlank(static_cast<uint8_t>(aText.back())))
        aText.remove_suffix(1);
    return aText;
}

// The code page a charset label in a declaration stands for, -1 when it is
// none of the Encoding Standard's labels (then the declaration counts as
// none, and a later one may decide).
int32_t CodePageOfLabel(std::string_view aLabel)
{
    aLabel = Trimmed(aLabel);
    if (aLabel.empty())
        return -1;
    const int32_t codePage =
        CharSetLabelToCodePage(QString::fromLatin1(aLabel.data(), static_cast<qsizetype>(aLabel.size())));
    return codePage == 1200 || codePage == 1201 ? 65001 : codePage;
}

// The charset named in a content type such as "text/html; charset=utf-8".
int32_t CodePageOfContent(std::string_view aContent)
{
    size_t from = 0;
    for (;;) {
        const size_t at = aContent.find("charset", from);
        if (at == std::string_view::npos)
            return -1;
        from = at + 7;
        size_t p = from;
        while (p < aContent.size() && IsBlank(static_cast<uint8_t>(aContent[p])))
            ++p;
        if (p >= aContent.size() || aContent[p] != '=')
            continue;
        ++p;
        while (p < aContent.size() && IsBlank(static_cast<uint8_t>(aContent[p])))
            ++p;
        if (p >= aContent.size())
            return -1;
        const char quote = aContent[p];
        if (quote == '"' || quote == '\'') {
            const size_t close = aContent.find(quote, p + 1);
            return close == std::string_view::npos ? -1 : CodePageOfLabel(aContent.substr(p + 1, close - p - 1));
        }
        size_t end = p;
        while (end < aContent.size() && !IsBlank(static_cast<uint8_t>(aContent[end])) && aContent[end] != ';')
            ++end;
        return CodePageOfLabel(aContent.substr(p, end - p));
    }
}

// Start tags of these elements (and end tags of all but HTML and HEAD) belong
// to the head: they keep the search going.
bool IsHeadElement(std::string_view aName, bool aEndTag)
{
    for (const std::string_view head : {"base", "link", "meta", "noscript", "object", "script", "style", "title"})
        if (aName == head)
            return true;
    return !aEndTag && (aName == "html" || aName == "head");
}

// Elements whose content is text up to their own end tag: a META there is
// no declaration.
bool IsRawTextElement(std::string_view aName)
{
    for (const std::string_view raw : {"iframe", "noembed", "noframes", "script", "style", "textarea", "title", "xmp"})
        if (aName == raw)
            return true;
    return false;
}

class TDeclarationScanner
{
public:
    TDeclarationScanner(const uint8_t* aText, size_t aLength) : FText(aText), FLength(aLength) {}

    int32_t Scan()
    {
        const int32_t meta = ScanMetas();
        return meta != -1 ? meta : XmlDeclaration();
    }

private:
    enum class TAttrResult
    {
        None,  // the tag's ">" is reached
        Found,
        OutOfText,
    };

    uint8_t At(size_t aPos) const { return aPos < FLength ? FText[aPos] : 0; }

    bool Matches(size_t aPos, std::string_view aWord, bool aCaseBlind) const
    {
        if (aPos > FLength || FLength - aPos < aWord.size())
            return false;
        for (size_t i = 0; i < aWord.size(); ++i) {
            const uint8_t b = FText[aPos + i];
            if ((aCaseBlind ? Lower(b) : static_cast<char>(b)) != aWord[i])
                return false;
        }
        return true;
    }

    // The first aPattern from aFrom on: the position after it, or npos.
    size_t After(size_t aFrom, std::string_view aPattern) const
    {
        while (aFrom < FLength) {
            const void* hit = std::memchr(FText + aFrom, aPattern[0], FLength - aFrom);
            if (!hit)
                return std::string_view::npos;
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - FText);
            if (Matches(at, aPattern, false))
                return at + aPattern.size();
            aFrom = at + 1;
        }
        return std::string_view::npos;
    }

    int32_t ScanMetas()
    {
        bool bodySeen = false;
        std::string tag;
        while (FPos < FLength) {
            const void* lt = std::memchr(FText + FPos, '<', FLength - FPos);
            if (!lt)
                return -1;
            FPos = static_cast<size_t>(static_cast<const uint8_t*>(lt) - FText);
            if (bodySeen && FPos >= cUnconditionalBytes)
                return -1;
            if (Matches(FPos, "<!--", false)) {
                FPos = After(FPos + 2, "-->");
                if (FPos == std::string_view::npos)
                    return -1;
                continue;
            }
            if (Matches(FPos, "<meta", true) && (IsBlank(At(FPos + 5)) || At(FPos + 5) == '/')) {
                FPos += 6;
                int32_t codePage = -1;
                if (!ReadMeta(codePage))
                    return -1;
                if (codePage != -1)
                    return codePage;
                continue;
            }
            const bool endTag = At(FPos + 1) == '/';
            const size_t nameAt = FPos + (endTag ? 2 : 1);
            if (IsLetter(At(nameAt))) {
                FPos = nameAt;
                tag.clear();
                bool longName = false;
                while (FPos < FLength && !IsBlank(FText[FPos]) && FText[FPos] != '>' && FText[FPos] != '/') {
                    if (tag.size() < cLongestKnownName)
                        tag += Lower(FText[FPos]);
                    else
                        longName = true;
                    ++FPos;
                }
                if (longName)
                    tag.clear();
                if (!SkipAttributes())
                    return -1;
                if (!IsHeadElement(tag, endTag))
                    bodySeen = true;
                if (!endTag && tag == "plaintext")
                    return -1;
                if (!endTag && IsRawTextElement(tag) && !SkipRawText(tag))
                    return -1;
                continue;
            }
            if (At(FPos + 1) == '!' || At(FPos + 1) == '/' || At(FPos + 1) == '?') {
                const void* gt = FPos + 2 < FLength ? std::memchr(FText + FPos + 2, '>', FLength - FPos - 2) : nullptr;
                if (!gt)
                    return -1;
                FPos = static_cast<size_t>(static_cast<const uint8_t*>(gt) - FText) + 1;
                continue;
            }
            ++FPos;
        }
        return -1;
    }

    // One attribute of a tag, its name and value in lower case; leaves the
    // position after it, or on the tag's ">".
    TAttrResult ReadAttribute(std::string& aName, std::string& aValue)
    {
        aName.clear();
        aValue.clear();
        while (FPos < FLength && (IsBlank(FText[FPos]) || FText[FPos] == '/'))
            ++FPos;
        if (FPos >= FLength)
            return TAttrResult::OutOfText;
        if (FText[FPos] == '>')
            return TAttrResult::None;
        bool hasValue = false;
        for (;;) {
            if (FPos >= FLength)
                return TAttrResult::OutOfText;
            const uint8_t b = FText[FPos];
            if (b == '=' && !aName.empty()) {
                ++FPos;
                hasValue = true;
                break;
            }
            if (IsBlank(b))
                break;
            if (b == '/' || b == '>')
                return TAttrResult::Found;
            aName += Lower(b);
            ++FPos;
        }
        if (!hasValue) {
            while (FPos < FLength && IsBlank(FText[FPos]))
                ++FPos;
            if (FPos >= FLength)
                return TAttrResult::OutOfText;
            if (FText[FPos] != '=')
                return TAttrResult::Found;
            ++FPos;
        }
        while (FPos < FLength && IsBlank(FText[FPos]))
            ++FPos;
        if (FPos >= FLength)
            return TAttrResult::OutOfText;
        const uint8_t first = FText[FPos];
        if (first == '"' || first == '\'') {
            for (++FPos; FPos < FLength; ++FPos) {
                if (FText[FPos] == first) {
                    ++FPos;
                    return TAttrResult::Found;
                }
                aValue += Lower(FText[FPos]);
            }
            return TAttrResult::OutOfText;
        }
        if (first == '>')
            return TAttrResult::Found;
        for (; FPos < FLength; ++FPos) {
            if (IsBlank(FText[FPos]) || FText[FPos] == '>')
                return TAttrResult::Found;
            aValue += Lower(FText[FPos]);
        }
        return TAttrResult::OutOfText;
    }

    // Past the rest of a tag; false when the text ends inside it.
    bool SkipAttributes()
    {
        for (;;) {
            switch (ReadAttribute(FName, FValue)) {
            case TAttrResult::OutOfText:
                return false;
            case TAttrResult::None:
                ++FPos;
                return true;
            case TAttrResult::Found:
                break;
            }
        }
    }

    // The attributes of a META tag: aCodePage is the charset it declares, -1
    // for none. A repeated attribute counts the first time only; a charset
    // from a content type counts only beside http-equiv="content-type".
    bool ReadMeta(int32_t& aCodePage)
    {
        // Only these three names matter; a repeat of another is harmless.
        bool seenHttpEquiv = false;
        bool seenContent = false;
        bool seenCharset = false;
        bool gotPragma = false;
        bool charsetSet = false;
        bool needPragma = false;
        int32_t codePage = -1;
        for (;;) {
            const TAttrResult r = ReadAttribute(FName, FValue);
            if (r == TAttrResult::OutOfText)
                return false;
            if (r == TAttrResult::None) {
                ++FPos;
                break;
            }
            if (FName == "http-equiv" && !seenHttpEquiv) {
                seenHttpEquiv = true;
                gotPragma = FValue == "content-type";
            } else if (FName == "content" && !seenContent) {
                seenContent = true;
                const int32_t fromContent = CodePageOfContent(FValue);
                if (fromContent != -1 && !charsetSet) {
                    codePage = fromContent;
                    charsetSet = true;
                    needPragma = true;
                }
            } else if (FName == "charset" && !seenCharset) {
                seenCharset = true;
                codePage = CodePageOfLabel(FValue);
                charsetSet = true;
                needPragma = false;
            }
        }
        aCodePage = charsetSet && (!needPragma || gotPragma) ? codePage : -1;
        return true;
    }

    // From the end of a start tag to its element's end tag, which is left
    // to be read as a tag; false when there is none.
    bool SkipRawText(std::string_view aName)
    {
        for (size_t from = FPos; from < FLength;) {
            const void* lt = std::memchr(FText + from, '<', FLength - from);
            if (!lt)
                return false;
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(lt) - FText);
            const uint8_t after = At(at + 2 + aName.size());
            if (At(at + 1) == '/' && Matches(at + 2, aName, true) &&
                (IsBlank(after) || after == '/' || after == '>' || at + 2 + aName.size() >= FLength)) {
                FPos = at;
                return true;
            }
            from = at + 1;
        }
        return false;
    }

    // The encoding of an XML declaration that opens the text.
    int32_t XmlDeclaration() const
    {
        if (!Matches(0, "<?xml", false))
            return -1;
        const void* gt = std::memchr(FText, '>', FLength);
        const std::string_view declaration(reinterpret_cast<const char*>(FText),
                                           gt ? static_cast<size_t>(static_cast<const uint8_t*>(gt) - FText) : FLength);
        const size_t at = declaration.find("encoding");
        if (at == std::string_view::npos)
            return -1;
        size_t p = at + 8;
        while (p < declaration.size() && IsBlank(static_cast<uint8_t>(declaration[p])))
            ++p;
        if (p >= declaration.size() || declaration[p] != '=')
            return -1;
        ++p;
        while (p < declaration.size() && IsBlank(static_cast<uint8_t>(declaration[p])))
            ++p;
        if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
            return -1;
        const size_t close = declaration.find(declaration[p], p + 1);
        if (close == std::string_view::npos)
            return -1;
        return CodePageOfLabel(declaration.substr(p + 1, close - p - 1));
    }

    const uint8_t* FText;
    size_t FLength;
    size_t FPos = 0;
    // Room for the attribute read last, kept from tag to tag.
    std::string FName;
    std::string FValue;
};

} // namespace

int32_t FindDeclaredCodePage(const uint8_t* aText, size_t aLength)
{
    if (!aText)
        return -1;
    return TDeclarationScanner(aText, aLength).Scan();
}
