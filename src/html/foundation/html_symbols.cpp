/*
 * Turns the names an HTML tokenizer meets into symbols or character codes, and element symbols
 * back into tag names. Three constant arrays hold the data; on first use one shared, read-only
 * object sorts pointers to their rows, builds a hash index for each array and fills per-symbol
 * lookup arrays. Lookups by name hash the key and probe an index, while lookups by element symbol
 * go through an array to a position in the sorted element list. Results of the name lookups point
 * straight into the constant arrays, so nobody has to free them.
 */
#include "html/foundation/html_symbols.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using E = TElemSymb;
using A = TAttrSymb;

// One row ties an element's name to its start and end symbols, and CommandSy in the third column
// marks an element without an end tag. Row order is free, because users go through a sorted list
// of pointers. A name must be upper case ASCII, or the lookups will not match it.
const TResWord cResWords[] = {
    {"?XML", E::XmlSy, E::CommandSy},
    {"!DOCTYPE", E::DocTypeSy, E::CommandSy},
    {"HTML", E::HtmlSy, E::HtmlEndSy},
    {"TITLE", E::TitleElemSy, E::TitleEndSy},
    {"BODY", E::BodySy, E::BodyEndSy},
    {"HEAD", E::HeadSy, E::HeadEndSy},
    {"B", E::BSy, E::BEndSy},
    {"I", E::ISy, E::IEndSy},
    {"H1", E::H1Sy, E::H1EndSy},
    {"H2", E::H2Sy, E::H2EndSy},
    {"H3", E::H3Sy, E::H3EndSy},
    {"H4", E::H4Sy, E::H4EndSy},
    {"H5", E::H5Sy, E::H5EndSy},
    {"H6", E::H6Sy, E::H6EndSy},
    {"EM", E::EmSy, E::EmEndSy},
    {"STRONG", E::StrongSy, E::StrongEndSy},
    {"U", E::USy, E::UEndSy},
    {"INS", E::InsSy, E::InsEndSy},
    {"DEL", E::DelSy, E::DelEndSy},
    {"CITE", E::CiteSy, E::CiteEndSy},
    {"VAR", E::VarSy, E::VarEndSy},
    {"ABBR", E::AbbrSy, E::AbbrEndSy},
    {"ACRONYM", E::AcronymSy, E::AcronymEndSy},
    {"DFN", E::DfnSy, E::DfnEndSy},
    {"TT", E::TTSy, E::TTEndSy},
    {"CODE", E::CodeSy, E::CodeEndSy},
    {"KBD", E::KbdSy, E::KbdEndSy},
    {"SAMP", E::SampSy, E::SampEndSy},
    {"OL", E::OLSy, E::OLEndSy},
    {"UL", E::ULSy, E::ULEndSy},
    {"DIR", E::DirSy, E::DirEndSy},
    {"MENU", E::MenuSy, E::MenuEndSy},
    {"DL", E::DLSy, E::DLEndSy},
    {"A", E::ASy, E::AEndSy},
    {"ADDRESS", E::AddressSy, E::AddressEndSy},
    {"BLOCKQUOTE", E::BlockQuoteSy, E::BlockQuoteEndSy},
    {"PRE", E::PreSy, E::PreEndSy},
    {"CENTER", E::CenterSy, E::CenterEndSy},
    {"TABLE", E::TableSy, E::TableEndSy},
    {"TD", E::TDSy, E::TDEndSy},
    {"TH", E::THSy, E::THEndSy},
    {"CAPTION", E::CaptionSy, E::CaptionEndSy},
    {"FORM", E::FormSy, E::FormEndSy},
    {"TEXTAREA", E::TextAreaSy, E::TextAreaEndSy},
    {"SELECT", E::SelectSy, E::SelectEndSy},
    {"OPTION", E::OptionSy, E::OptionEndSy},
    {"FONT", E::FontSy, E::FontEndSy},
    {"SUB", E::SubSy, E::SubEndSy},
    {"SUP", E::SupSy, E::SupEndSy},
    {"BIG", E::BigSy, E::BigEndSy},
    {"SMALL", E::SmallSy, E::SmallEndSy},
    {"P", E::PSy, E::PEndSy},
    {"MAP", E::MapSy, E::MapEndSy},
    {"FRAMESET", E::FrameSetSy, E::FrameSetEndSy},
    {"NOFRAMES", E::NoFramesSy, E::NoFramesEndSy},
    {"SCRIPT", E::ScriptSy, E::ScriptEndSy},
    {"DIV", E::DivSy, E::DivEndSy},
    {"S", E::SSy, E::SEndSy},
    {"STRIKE", E::StrikeSy, E::StrikeEndSy},
    {"TR", E::TRSy, E::TREndSy},
    {"NOBR", E::NoBrSy, E::NoBrEndSy},
    {"STYLE", E::StyleSy, E::StyleEndSy},
    {"SPAN", E::SpanSy, E::SpanEndSy},
    {"COLGROUP", E::ColGroupSy, E::ColGroupEndSy},
    {"LABEL", E::LabelSy, E::LabelEndSy},
    {"THEAD", E::THeadSy, E::THeadEndSy},
    {"TBODY", E::TBodySy, E::TBodyEndSy},
    {"TFOOT", E::TFootSy, E::TFootEndSy},
    {"OBJECT", E::ObjectSy, E::ObjectEndSy},
    {"DD", E::DDSy, E::DDEndSy},
    {"DT", E::DTSy, E::DTEndSy},
    {"LI", E::LISy, E::LIEndSy},
    {"FIELDSET", E::FieldsetSy, E::FieldsetEndSy},
    {"LEGEND", E::LegendSy, E::LegendEndSy},
    {"BR", E::BRSy, E::CommandSy},
    {"HR", E::HRSy, E::CommandSy},
    {"IMG", E::ImageSy, E::CommandSy},
    {"IFRAME", E::IFrameSy, E::IFrameEndSy},
    {"BASE", E::BaseSy, E::CommandSy},
    {"BUTTON", E::ButtonSy, E::ButtonEndSy},
    {"INPUT", E::InputSy, E::CommandSy},
    {"BASEFONT", E::BaseFontSy, E::CommandSy},
    {"AREA", E::AreaSy, E::CommandSy},
    {"FRAME", E::FrameSy, E::CommandSy},
    {"PAGE", E::PageSy, E::CommandSy},
    {"BGSOUND", E::BgSoundSy, E::CommandSy},
    {"META", E::MetaSy, E::CommandSy},
    {"PANEL", E::PanelSy, E::CommandSy},
    {"WBR", E::WbrSy, E::CommandSy},
    {"LINK", E::LinkElemSy, E::CommandSy},
    {"COL", E::ColSy, E::CommandSy},
    {"PARAM", E::ParamSy, E::CommandSy},
    {"MAIN", E::MainSy, E::MainEndSy},
    {"HEADER", E::HeaderSy, E::HeaderEndSy},
    {"SECTION", E::SectionSy, E::SectionEndSy},
    {"NAV", E::NavSy, E::NavEndSy},
    {"ARTICLE", E::ArticleSy, E::ArticleEndSy},
    {"ASIDE", E::AsideSy, E::AsideEndSy},
    {"FOOTER", E::FooterSy, E::FooterEndSy},
    {"HGROUP", E::HGroupSy, E::HGroupEndSy},
    {"MARK", E::MarkSy, E::MarkEndSy},
    {"TIME", E::TimeSy, E::TimeEndSy},
    {"PROGRESS", E::ProgressSy, E::ProgressEndSy},
    {"METER", E::MeterSy, E::MeterEndSy},
};

// Rows may be added anywhere, but the cached name strings are built in this same order, and
// AttrSymbolName relies on a record's offset in this array to find its string.
const TSymbolRec cAttrWords[] = {
    {"ACTION", A::ActionSy},
    {"ACTIVE", A::ActiveSy},
    {"ALIGN", A::AlignSy},
    {"ALT", A::AltSy},
    {"BACKGROUND", A::BackgroundSy},
    {"BGCOLOR", A::BGColorSy},
    {"BGPROPERTIES", A::BGPropertiesSy},
    {"BORDER", A::BorderSy},
    {"BORDERCOLOR", A::BorderColorSy},
    {"BORDERCOLORDARK", A::BorderColorDarkSy},
    {"BORDERCOLORLIGHT", A::BorderColorLightSy},
    {"CELLPADDING", A::CellPaddingSy},
    {"CELLSPACING", A::CellSpacingSy},
    {"CHARSET", A::CharSetSy},
    {"CHECKBOX", A::CheckBoxSy},
    {"CHECKED", A::CheckedSy},
    {"CLASS", A::ClassSy},
    {"CLEAR", A::ClearSy},
    {"COLOR", A::ColorSy},
    {"COLS", A::ColsSy},
    {"COLSPAN", A::ColSpanSy},
    {"CONTENT", A::ContentSy},
    {"COORDS", A::CoordsSy},
    {"DISABLED", A::DisabledSy},
    {"ENCODING", A::EncodingSy},
    {"ENCTYPE", A::EncTypeSy},
    {"FACE", A::FaceSy},
    {"FRAME", A::FrameAttrSy},
    {"FRAMEBORDER", A::FrameBorderSy},
    {"HEIGHT", A::HeightSy},
    {"HIGH", A::HighSy},
    {"HREF", A::HrefSy},
    {"HSPACE", A::HSpaceSy},
    {"HTTP-EQUIV", A::HttpEqSy},
    {"ID", A::IDSy},
    {"ISMAP", A::IsMapSy},
    {"LABEL", A::LabelAttrSy},
    {"LANGUAGE", A::LanguageSy},
    {"LEFTMARGIN", A::LeftMarginSy},
    {"LINK", A::LinkSy},
    {"LOOP", A::LoopSy},
    {"LOW", A::LowSy},
    {"MARGINHEIGHT", A::MarginHeightSy},
    {"MARGINWIDTH", A::MarginWidthSy},
    {"MAX", A::MaxSy},
    {"MAXLENGTH", A::MaxLengthSy},
    {"MEDIA", A::MediaSy},
    {"METHOD", A::MethodSy},
    {"MIN", A::MinSy},
    {"MULTIPLE", A::MultipleSy},
    {"NAME", A::NameSy},
    {"NOHREF", A::NoHrefSy},
    {"NORESIZE", A::NoResizeSy},
    {"NOSHADE", A::NoShadeSy},
    {"NOWRAP", A::NoWrapSy},
    {"OLINK", A::OLinkSy},
    {"ONBLUR", A::OnBlurSy},
    {"ONCHANGE", A::OnChangeSy},
    {"ONCLICK", A::OnClickSy},
    {"ONFOCUS", A::OnFocusSy},
    {"OPTIMUM", A::OptimumSy},
    {"PLACEHOLDER", A::PlaceholderSy},
    {"PLAIN", A::PlainSy},
    {"RADIO", A::RadioSy},
    {"RATIO", A::RatioSy},
    {"READONLY", A::ReadonlySy},
    {"REL", A::RelSy},
    {"REV", A::RevSy},
    {"ROWS", A::RowsSy},
    {"ROWSPAN", A::RowSpanSy},
    {"RULES", A::RulesSy},
    {"SCROLLING", A::ScrollingSy},
    {"SELECTED", A::SelectedSy},
    {"SHAPE", A::ShapeSy},
    {"SIZE", A::SizeSy},
    {"SPAN", A::SpanAttrSy},
    {"SPELLCHECK", A::SpellCheckSy},
    {"SRC", A::SrcSy},
    {"START", A::StartSy},
    {"STYLE", A::StyleAttrSy},
    {"TABINDEX", A::TabIndexSy},
    {"TARGET", A::TargetSy},
    {"TEXT", A::TextSy},
    {"TITLE", A::TitleSy},
    {"TOPMARGIN", A::TopMarginSy},
    {"TRANSP", A::TranspSy},
    {"TYPE", A::TypeSy},
    {"USEMAP", A::UseMapSy},
    {"VALIGN", A::VAlignSy},
    {"VALUE", A::ValueSy},
    {"VERSION", A::VersionSy},
    {"VLINK", A::VLinkSy},
    {"VSPACE", A::VSpaceSy},
    {"WIDTH", A::WidthSy},
    {"WRAP", A::WrapSy},
};

// HTML 4.01 character references; "apos" is the typographic apostrophe.
const TEntity cEntities[] = {
    {"AElig", 0x00C6},
    {"Aacute", 0x00C1},
    {"Acirc", 0x00C2},
    {"Agrave", 0x00C0},
    {"Alpha", 0x0391},
    {"Aring", 0x00C5},
    {"Atilde", 0x00C3},
    {"Auml", 0x00C4},
    {"Beta", 0x0392},
    {"Ccedil", 0x00C7},
    {"Chi", 0x03A7},
    {"Dagger", 0x2021},
    {"Delta", 0x0394},
    {"ETH", 0x00D0},
    {"Eacute", 0x00C9},
    {"Ecirc", 0x00CA},
    {"Egrave", 0x00C8},
    {"Epsilon", 0x0395},
    {"Eta", 0x0397},
    {"Euml", 0x00CB},
    {"Gamma", 0x0393},
    {"Iacute", 0x00CD},
    {"Icirc", 0x00CE},
    {"Igrave", 0x00CC},
    {"Iota", 0x0399},
    {"Iuml", 0x00CF},
    {"Kappa", 0x039A},
    {"Lambda", 0x039B},
    {"Mu", 0x039C},
    {"Ntilde", 0x00D1},
    {"Nu", 0x039D},
    {"OElig", 0x0152},
    {"Oacute", 0x00D3},
    {"Ocirc", 0x00D4},
    {"Ograve", 0x00D2},
    {"Omega", 0x03A9},
    {"Omicron", 0x039F},
    {"Oslash", 0x00D8},
    {"Otilde", 0x00D5},
    {"Ouml", 0x00D6},
    {"Phi", 0x03A6},
    {"Pi", 0x03A0},
    {"Prime", 0x2033},
    {"Psi", 0x03A8},
    {"Rho", 0x03A1},
    {"Scaron", 0x0160},
    {"Sigma", 0x03A3},
    {"THORN", 0x00DE},
    {"Tau", 0x03A4},
    {"Theta", 0x0398},
    {"Uacute", 0x00DA},
    {"Ucirc", 0x00DB},
    {"Ugrave", 0x00D9},
    {"Upsilon", 0x03A5},
    {"Uuml", 0x00DC},
    {"Xi", 0x039E},
    {"Yacute", 0x00DD},
    {"Yuml", 0x0178},
    {"Zeta", 0x0396},
    {"aacute", 0x00E1},
    {"acirc", 0x00E2},
    {"acute", 0x00B4},
    {"aelig", 0x00E6},
    {"agrave", 0x00E0},
    {"alefsym", 0x2135},
    {"alpha", 0x03B1},
    {"amp", 0x0026},
    {"and", 0x2227},
    {"ang", 0x2220},
    {"aring", 0x00E5},
    {"asymp", 0x2248},
    {"atilde", 0x00E3},
    {"auml", 0x00E4},
    {"bdquo", 0x201E},
    {"beta", 0x03B2},
    {"brvbar", 0x00A6},
    {"bull", 0x2022},
    {"cap", 0x2229},
    {"ccedil", 0x00E7},
    {"cedil", 0x00B8},
    {"cent", 0x00A2},
    {"chi", 0x03C7},
    {"circ", 0x02C6},
    {"clubs", 0x2663},
    {"cong", 0x2245},
    {"copy", 0x00A9},
    {"crarr", 0x21B5},
    {"cup", 0x222A},
    {"curren", 0x00A4},
    {"dArr", 0x21D3},
    {"dagger", 0x2020},
    {"darr", 0x2193},
    {"deg", 0x00B0},
    {"delta", 0x03B4},
    {"diams", 0x2666},
    {"divide", 0x00F7},
    {"eacute", 0x00E9},
    {"ecirc", 0x00EA},
    {"egrave", 0x00E8},
    {"empty", 0x2205},
    {"emsp", 0x2003},
    {"ensp", 0x2002},
    {"epsilon", 0x03B5},
    {"equiv", 0x2261},
    {"eta", 0x03B7},
    {"eth", 0x00F0},
    {"euml", 0x00EB},
    {"euro", 0x20AC},
    {"exist", 0x2203},
    {"fnof", 0x0192},
    {"forall", 0x2200},
    {"frac12", 0x00BD},
    {"frac14", 0x00BC},
    {"frac34", 0x00BE},
    {"frasl", 0x2044},
    {"gamma", 0x03B3},
    {"ge", 0x2265},
    {"gt", 0x003E},
    {"hArr", 0x21D4},
    {"harr", 0x2194},
    {"hearts", 0x2665},
    {"hellip", 0x2026},
    {"iacute", 0x00ED},
    {"icirc", 0x00EE},
    {"iexcl", 0x00A1},
    {"igrave", 0x00EC},
    {"image", 0x2111},
    {"infin", 0x221E},
    {"int", 0x222B},
    {"iota", 0x03B9},
    {"iquest", 0x00BF},
    {"isin", 0x2208},
    {"iuml", 0x00EF},
    {"kappa", 0x03BA},
    {"lArr", 0x21D0},
    {"lambda", 0x03BB},
    {"lang", 0x2329},
    {"laquo", 0x00AB},
    {"larr", 0x2190},
    {"lceil", 0x2308},
    {"ldquo", 0x201C},
    {"le", 0x2264},
    {"lfloor", 0x230A},
    {"lowast", 0x2217},
    {"loz", 0x25CA},
    {"lrm", 0x200E},
    {"lsaquo", 0x2039},
    {"lsquo", 0x2018},
    {"lt", 0x003C},
    {"macr", 0x00AF},
    {"mdash", 0x2014},
    {"micro", 0x00B5},
    {"middot", 0x00B7},
    {"minus", 0x2212},
    {"mu", 0x03BC},
    {"nabla", 0x2207},
    {"nbsp", 0x00A0},
    {"ndash", 0x2013},
    {"ne", 0x2260},
    {"ni", 0x220B},
    {"not", 0x00AC},
    {"notin", 0x2209},
    {"nsub", 0x2284},
    {"ntilde", 0x00F1},
    {"nu", 0x03BD},
    {"oacute", 0x00F3},
    {"ocirc", 0x00F4},
    {"oelig", 0x0153},
    {"ograve", 0x00F2},
    {"oline", 0x203E},
    {"omega", 0x03C9},
    {"omicron", 0x03BF},
    {"oplus", 0x2295},
    {"or", 0x2228},
    {"ordf", 0x00AA},
    {"ordm", 0x00BA},
    {"oslash", 0x00F8},
    {"otilde", 0x00F5},
    {"otimes", 0x2297},
    {"ouml", 0x00F6},
    {"para", 0x00B6},
    {"part", 0x2202},
    {"permil", 0x2030},
    {"perp", 0x22A5},
    {"phi", 0x03C6},
    {"pi", 0x03C0},
    {"piv", 0x03D6},
    {"plusmn", 0x00B1},
    {"pound", 0x00A3},
    {"prime", 0x2032},
    {"prod", 0x220F},
    {"prop", 0x221D},
    {"psi", 0x03C8},
    {"quot", 0x0022},
    {"rArr", 0x21D2},
    {"radic", 0x221A},
    {"rang", 0x232A},
    {"raquo", 0x00BB},
    {"rarr", 0x2192},
    {"rceil", 0x2309},
    {"rdquo", 0x201D},
    {"real", 0x211C},
    {"reg", 0x00AE},
    {"rfloor", 0x230B},
    {"rho", 0x03C1},
    {"rlm", 0x200F},
    {"rsaquo", 0x203A},
    {"rsquo", 0x2019},
    {"sbquo", 0x201A},
    {"scaron", 0x0161},
    {"sdot", 0x22C5},
    {"sect", 0x00A7},
    {"shy", 0x00AD},
    {"sigma", 0x03C3},
    {"sigmaf", 0x03C2},
    {"sim", 0x223C},
    {"spades", 0x2660},
    {"sub", 0x2282},
    {"sube", 0x2286},
    {"sum", 0x2211},
    {"sup", 0x2283},
    {"sup1", 0x00B9},
    {"sup2", 0x00B2},
    {"sup3", 0x00B3},
    {"supe", 0x2287},
    {"szlig", 0x00DF},
    {"tau", 0x03C4},
    {"there4", 0x2234},
    {"theta", 0x03B8},
    {"thetasym", 0x03D1},
    {"thinsp", 0x2009},
    {"thorn", 0x00FE},
    {"tilde", 0x02DC},
    {"times", 0x00D7},
    {"trade", 0x2122},
    {"uArr", 0x21D1},
    {"uacute", 0x00FA},
    {"uarr", 0x2191},
    {"ucirc", 0x00FB},
    {"ugrave", 0x00F9},
    {"uml", 0x00A8},
    {"upsih", 0x03D2},
    {"upsilon", 0x03C5},
    {"uuml", 0x00FC},
    {"weierp", 0x2118},
    {"xi", 0x03BE},
    {"yacute", 0x00FD},
    {"yen", 0x00A5},
    {"yuml", 0x00FF},
    {"zeta", 0x03B6},
    {"zwj", 0x200D},
    {"zwnj", 0x200C},
    {"apos", 0x2019},
};


// Sorts pointers rather than rows, so the constant table stays untouched and each result still
// identifies its original row. The table must outlive the list, which holds for the static arrays
// here.
template <typename T>
std::vector<const T*> SortedList(const T* Table, size_t N)
{
    std::vector<const T*> L;
    for (size_t I = 0; I < N; ++I)
        L.push_back(&Table[I]);
    // The order is by byte value, so capitals come before small letters: "AElig" precedes "Aacute"
    // because 'E' is below 'a'. Stability keeps rows of equal name in table order, which decides
    // the winner when the index meets a duplicate.
    std::stable_sort(L.begin(), L.end(), [](const T* X, const T* Y) { return std::strcmp(X->Name, Y->Name) < 0; });
    return L;
}

// Hash index of a table's names (all ASCII). The tokenizer looks a word up
// for every tag and attribute: one probe beats a bisection of string
// compares. A key stops at a zero unit, as the C string it once became.
template <typename T>
class TNameIndex
{
public:
    // aSorted is sorted stably: of equal names the first wins, as with a
    // bisection.
    explicit TNameIndex(const std::vector<const T*>& aSorted)
    {
        // The size stays a power of two so that masking can replace a division, and at least twice
        // the number of names so that half the slots or more remain empty. For the 253 entities
        // the target is 506, so 16 doubles up to 512; the 95 attribute words need 190 and get 256.
        size_t Size = 16;
        while (Size < aSorted.size() * 2)
            Size *= 2;
        FSlots.assign(Size, nullptr);
        FMask = Size - 1;
        for (const T* X : aSorted) {
            const size_t Len = std::strlen(X->Name);
            uint32_t H = cSeed;
            // The cast keeps a plain char from being sign-extended. Each name must hash exactly as
            // Find hashes the UTF-16 units of the same word, or it would be stored where Find does
            // not look.
            for (size_t I = 0; I < Len; ++I)
                H = Step(H, uint8_t(X->Name[I]));
            size_t Slot = H & FMask;
            bool Known = false;
            // Linear probing: a taken slot sends the search to the next one, and the mask wraps it
            // from the last slot to slot 0. It ends because free slots always remain.
            for (; FSlots[Slot]; Slot = (Slot + 1) & FMask)
                if (std::strcmp(FSlots[Slot]->Name, X->Name) == 0) {
                    // An equal name is already stored, so the later row is dropped and the earlier
                    // one keeps its slot.
                    Known = true;
                    break;
                }
            // With no duplicate found, the loop above stopped at a free slot, and Slot is that
            // place.
            if (!Known)
                FSlots[Slot] = X;
        }
    }

    // Hashes the key, then follows the same probe path as the constructor until it meets the name
    // or an empty slot. The match is case-sensitive. An empty key hashes to the seed and matches
    // nothing, since no table name is empty.
    const T* Find(QStringView aName) const
    {
        const char16_t* Key = aName.utf16();
        qsizetype Len = 0;
        uint32_t H = cSeed;
        // The length test comes first, so an empty view is never dereferenced. Len ends as the
        // count of units before the first zero, and only those units take part in the comparison
        // below.
        for (; Len < aName.size() && Key[Len] != 0; ++Len) {
            // Table names are pure ASCII, so one unit outside that range already rules out a match
            // and no slot needs to be probed.
            if (Key[Len] >= 0x80)
                return nullptr;
            H = Step(H, Key[Len]);
        }
        // An empty slot proves the name absent: the constructor would have put it there or earlier
        // on this path. This holds only because entries are never removed.
        for (size_t Slot = H & FMask; FSlots[Slot]; Slot = (Slot + 1) & FMask)
            if (Equal(FSlots[Slot]->Name, Key, Len))
                return FSlots[Slot];
        return nullptr;
    }

private:
    static constexpr uint32_t cSeed = 2166136261u;
    // Unsigned arithmetic wraps modulo 2^32, which is well defined and intended here. The
    // constructor and Find must both use this step and the same seed.
    static uint32_t Step(uint32_t aHash, uint32_t aUnit) { return (aHash ^ aUnit) * 16777619u; }
    // Compares a zero-terminated table name with aLen key units. The key must hold no zero among
    // those units, which Find ensures: a shorter table name then differs at its terminator, and
    // the loop returns before reading past it.
    static bool Equal(const char* aName, const char16_t* aKey, qsizetype aLen)
    {
        for (qsizetype I = 0; I < aLen; ++I)
            if (char16_t(uint8_t(aName[I])) != aKey[I])
                return false;
        // The table name must end where the key does. Key "TH" agrees with the first two letters
        // of "THEAD", but the next character is 'E' and not zero, so the match is refused.
        return aName[aLen] == 0;
    }

    // Null marks a free slot; the other entries point into a constant table and are not owned.
    std::vector<const T*> FSlots;
    // The slot count minus one, for example 255 for 256 slots, so that an AND keeps any hash
    // within range.
    size_t FMask = 0;
};

// Holds everything derived from the three arrays. It is filled once by its constructor and then
// only read, so references to its strings stay valid as long as the object lives.
struct TSymbolTables
{
    // Must stay declared before ResWordIndex: members are initialised in declaration order, and
    // that index is built from this list. Positions in it are the values stored in Index.
    std::vector<const TResWord*> ResWordList;
    TNameIndex<TEntity> EntityIndex;
    TNameIndex<TSymbolRec> SymbolIndex;
    TNameIndex<TResWord> ResWordIndex;
    std::vector<QString> SymbolNames;  // in the order of cAttrWords
    // Maps a symbol's ordinal to the position of its word in ResWordList, or -1 when no word has
    // that symbol. A start symbol and its end symbol share one position.
    std::array<int, cElemSymbCount> Index;
    // Lower-case tag names by symbol ordinal; an entry stays a null string for a symbol without a
    // word.
    std::array<QString, cElemSymbCount> Names;

    TSymbolTables()
        : ResWordList(SortedList(cResWords, std::size(cResWords))),
          EntityIndex(SortedList(cEntities, std::size(cEntities))),
          SymbolIndex(SortedList(cAttrWords, std::size(cAttrWords))),
          ResWordIndex(ResWordList)
    {
        for (const TSymbolRec& R : cAttrWords)
            SymbolNames.push_back(QString::fromLatin1(R.Name));
        // Has to come before the loop, because 0 is a real position: "!DOCTYPE" sorts first and
        // takes it. Symbols such as EofSy or liAloneSy, which no row names, keep -1.
        Index.fill(-1);
        // Sorted, the list begins "!DOCTYPE", "?XML", "A", so P is 2 for "A", and both ASy and
        // AEndSy receive index 2 and the name "a".
        for (size_t P = 0; P < ResWordList.size(); ++P) {
            const TResWord* W = ResWordList[P];
            const QString Name = QString::fromLatin1(W->Name).toLower();
            Index[size_t(W->Symbol)] = int(P);
            Names[size_t(W->Symbol)] = Name;
            // Many elements share CommandSy as their missing end symbol. Without this test
            // CommandSy would take the position and name of the last such element, instead of
            // staying at -1 with no name.
            if (W->EndSym != E::CommandSy) {
                Index[size_t(W->EndSym)] = int(P);
                Names[size_t(W->EndSym)] = Name;
            }
        }
    }
};

// A function-local static is built on the first call, and the language makes that initialisation
// thread-safe. Later calls return the same object, so the sorting and hashing cost is paid once.
const TSymbolTables& Tables()
{
    static const TSymbolTables cTables;
    return cTables;
}

} // namespace

// The QString overloads convert to a view and give the same results as the QStringView ones. A
// lower-case key such as "td" finds nothing, because case is not folded here.
const TResWord* FindResWord(const QString& UpperName) { return Tables().ResWordIndex.Find(UpperName); }
const TSymbolRec* FindAttrSymbol(const QString& UpperName) { return Tables().SymbolIndex.Find(UpperName); }
// Case tells entities apart: "Dagger" gives 0x2021 and "dagger" 0x2020. The key is the bare name,
// without the ampersand or semicolon.
const TEntity* FindEntity(const QString& Name) { return Tables().EntityIndex.Find(Name); }
const TResWord* FindResWord(QStringView UpperName) { return Tables().ResWordIndex.Find(UpperName); }
const TSymbolRec* FindAttrSymbol(QStringView UpperName) { return Tables().SymbolIndex.Find(UpperName); }

// Rec must be an element of cAttrWords itself, such as one returned by FindAttrSymbol, because its
// address gives the position: the record for "ACTIVE" lies at offset 1 and selects SymbolNames[1].
// With a copy of a record the subtraction would be meaningless.
const QString& AttrSymbolName(const TSymbolRec& Rec) { return Tables().SymbolNames[size_t(&Rec - cAttrWords)]; }

int ElemSymbIndex(TElemSymb Sy)
{
    // The enumeration's underlying byte can hold values up to 255 while the array has 196 entries,
    // so the range test has to precede the access.
    return size_t(Sy) < cElemSymbCount ? Tables().Index[size_t(Sy)] : -1;
}

// An end symbol gives the same name as its start symbol, without a slash: TDSy and TDEndSy both
// return "td". A symbol without a word, or one out of range, gives a null string.
QString ElemSymbToTagName(TElemSymb Sy)
{
    return size_t(Sy) < cElemSymbCount ? Tables().Names[size_t(Sy)] : QString();
}

// Goes through the element's row, so either symbol of a pair works: TDEndSy gives TDSy, and TDSy
// gives itself. CommandSy is the answer for a symbol that belongs to no element.
TElemSymb ElemSymbToStartSymb(TElemSymb Sy)
{
    const int I = ElemSymbIndex(Sy);
    return I < 0 ? E::CommandSy : Tables().ResWordList[size_t(I)]->Symbol;
}

// CommandSy has two meanings here: the symbol belongs to no element, or its element has no end
// tag, as with BRSy. A caller that must tell these apart can check ElemSymbIndex for -1.
TElemSymb ElemSymbToEndSymb(TElemSymb Sy)
{
    const int I = ElemSymbIndex(Sy);
    return I < 0 ? E::CommandSy : Tables().ResWordList[size_t(I)]->EndSym;
}

// The counts come from the array sizes at compile time, so asking for them does not trigger the
// building of the tables.
int ResWordCount() { return int(std::size(cResWords)); }
int AttrSymbolCount() { return int(std::size(cAttrWords)); }
int EntityCount() { return int(std::size(cEntities)); }
