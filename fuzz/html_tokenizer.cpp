// links: vesk_html Qt6::Core
// Reads random pages through the HTML parser's character reader and
// tokenizer: comments, declarations, include directives (the handler hands
// the page back a few times), tags, attributes and character references. A
// page must end in a bounded number of symbols or with the parser's error
// for an open comment.
#include "html/foundation/attributes.h"
#include "html/foundation/char_collection.h"
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "html/style/style_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize > 8192)
        aSize = 8192;
    const int n = static_cast<int>(aSize);
    // The first byte picks the code page and whether the counting pass runs.
    const uint8_t mode = aSize ? aData[0] : 0;
    const int32_t codePages[] = {1252, 65001, 1200, 932, 28591};
    const int32_t cp = codePages[mode % 5];

    TBuffer doc(aData, n, cp, QStringLiteral("fuzz.htm"));
    THtmlParser parser(&doc);
    parser.LinkSearch = (mode & 0x08) != 0;
    parser.InScript = (mode & 0x10) != 0;
    int includes = 0;
    parser.IncludeEvent = [&](QObject*, const QString&, const QStringList&, std::unique_ptr<TBuffer>& aDoc) {
        if (++includes <= 4)
            aDoc = std::make_unique<TBuffer>(aData, n, cp, QStringLiteral("inc.htm"));
    };

    // Every symbol takes at least one character (a control character takes
    // two symbols), included pages add at most four copies of the page.
    const size_t limit = (aSize + 1) * 2 * 6 + 16;
    try {
        parser.GetCh();
        size_t symbols = 0;
        for (;;) {
            parser.Next();
            if (parser.Sy == TElemSymb::EofSy)
                break;
            if (++symbols > limit)
                __builtin_trap();  // the tokenizer stopped advancing
            if (parser.Sy == TElemSymb::StringSy && !parser.LinkSearch)
                (void)parser.LCToken->S();
        }
    } catch (const EParseError&) {
        // An open comment at the end of the page: the builder keeps what it
        // has.
    }

    (void)THtmlParser::DecodeEntities(QString::fromLatin1(reinterpret_cast<const char*>(aData), n), cp);
    return 0;
}
