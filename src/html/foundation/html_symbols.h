#pragma once
// Element, attribute and entity symbols of the HTML parser and the sorted
// name lists that turn names into symbols.

#include <QString>
#include <cstdint>
#include <initializer_list>

enum class TElemSymb : uint8_t {
    OtherChar, CommandSy, StringSy, EolSy, EofSy, XmlSy, DocTypeSy, HtmlSy,
    HeadSy, HtmlEndSy, HeadEndSy, FrameSetSy, FrameSetEndSy, FrameSy, NoFramesSy, NoFramesEndSy,
    TitleElemSy, TitleEndSy, BaseSy, LinkElemSy, MetaSy, StyleSy, StyleEndSy, ScriptSy,
    ScriptEndSy, BaseFontSy, BgSoundSy, HRSy, BRSy, ImageSy, PanelSy, IFrameSy,
    IFrameEndSy, ProgressSy, ProgressEndSy, MeterSy, MeterEndSy, MapSy, MapEndSy, AreaSy,
    PageSy, ObjectSy, ObjectEndSy, ParamSy, SpanSy, NoBrSy, SpanEndSy, NoBrEndSy,
    WbrSy, FontSy, BSy, ISy, SSy, StrikeSy, USy, SubSy,
    SupSy, BigSy, SmallSy, TTSy, FontEndSy, BEndSy, IEndSy, SEndSy,
    StrikeEndSy, UEndSy, SubEndSy, SupEndSy, BigEndSy, SmallEndSy, TTEndSy, EmSy,
    StrongSy, CodeSy, KbdSy, SampSy, CiteSy, VarSy, AbbrSy, AcronymSy,
    DfnSy, EmEndSy, StrongEndSy, CodeEndSy, KbdEndSy, SampEndSy, CiteEndSy, VarEndSy,
    AbbrEndSy, AcronymEndSy, DfnEndSy, DelSy, InsSy, MarkSy, TimeSy, DelEndSy,
    InsEndSy, MarkEndSy, TimeEndSy, ASy, AEndSy, BodySy, PSy, DivSy,
    CenterSy, BodyEndSy, PEndSy, DivEndSy, CenterEndSy, ArticleSy, SectionSy, MainSy,
    NavSy, AsideSy, ArticleEndSy, SectionEndSy, MainEndSy, NavEndSy, AsideEndSy, H1Sy,
    H2Sy, H3Sy, H4Sy, H5Sy, H6Sy, H1EndSy, H2EndSy, H3EndSy,
    H4EndSy, H5EndSy, H6EndSy, HGroupSy, HeaderSy, FooterSy, AddressSy, BlockQuoteSy,
    PreSy, HGroupEndSy, HeaderEndSy, FooterEndSy, AddressEndSy, BlockQuoteEndSy, PreEndSy, OLSy,
    LISy, ULSy, DirSy, MenuSy, DLSy, DDSy, DTSy, OLEndSy,
    LIEndSy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy, DDEndSy, DTEndSy, liAloneSy,
    TableSy, TableEndSy, ColGroupSy, ColGroupEndSy, ColSy, CaptionSy, CaptionEndSy, THeadSy,
    TBodySy, TFootSy, THeadEndSy, TBodyEndSy, TFootEndSy, TRSy, TREndSy, THSy,
    TDSy, THEndSy, TDEndSy, FormSy, FormEndSy, FieldsetSy, FieldsetEndSy, LegendSy,
    LegendEndSy, LabelSy, LabelEndSy, TextAreaSy, SelectSy, OptionSy, ButtonSy, ButtonEndSy,
    InputSy, TextAreaEndSy, SelectEndSy, OptionEndSy
};
constexpr int cElemSymbCount = 196;

// A set of element symbols; bit N stands for the symbol of ordinal N, so the
// enumeration's order is the set's bit order. The block parsers end at the
// symbols of such a set.
class TElemSymbSet
{
public:
    constexpr TElemSymbSet() = default;
    constexpr TElemSymbSet(std::initializer_list<TElemSymb> aSymbols)
    {
        for (TElemSymb Sy : aSymbols)
            Include(Sy);
    }

    constexpr bool Contains(TElemSymb Sy) const { return (FBits[Word(Sy)] >> Bit(Sy)) & 1u; }
    constexpr void Include(TElemSymb Sy) { FBits[Word(Sy)] |= uint64_t(1) << Bit(Sy); }
    constexpr void Exclude(TElemSymb Sy) { FBits[Word(Sy)] &= ~(uint64_t(1) << Bit(Sy)); }
    constexpr bool IsEmpty() const { return (FBits[0] | FBits[1] | FBits[2] | FBits[3]) == 0; }

    constexpr TElemSymbSet operator+(const TElemSymbSet& aOther) const
    {
        TElemSymbSet R;
        for (int I = 0; I < 4; ++I)
            R.FBits[I] = FBits[I] | aOther.FBits[I];
        return R;
    }
    constexpr TElemSymbSet operator-(const TElemSymbSet& aOther) const
    {
        TElemSymbSet R;
        for (int I = 0; I < 4; ++I)
            R.FBits[I] = FBits[I] & ~aOther.FBits[I];
        return R;
    }
    constexpr TElemSymbSet operator*(const TElemSymbSet& aOther) const
    {
        TElemSymbSet R;
        for (int I = 0; I < 4; ++I)
            R.FBits[I] = FBits[I] & aOther.FBits[I];
        return R;
    }
    constexpr bool operator==(const TElemSymbSet&) const = default;

private:
    static constexpr int Word(TElemSymb Sy) { return int(Sy) >> 6; }
    static constexpr int Bit(TElemSymb Sy) { return int(Sy) & 63; }
    uint64_t FBits[4] = {0, 0, 0, 0};
};

enum class TAttrSymb : uint8_t {
    OtherAttribute, ActionSy, ActiveSy, AlignSy, AltSy, BackgroundSy, BGColorSy, BGPropertiesSy,
    BorderSy, BorderColorSy, BorderColorDarkSy, BorderColorLightSy, CellPaddingSy, CellSpacingSy, CharSetSy, CheckBoxSy,
    CheckedSy, ClassSy, ClearSy, ColorSy, ColsSy, ColSpanSy, ContentSy, CoordsSy,
    DisabledSy, EncodingSy, EncTypeSy, FaceSy, FrameAttrSy, FrameBorderSy, HeightSy, HighSy,
    HrefSy, HSpaceSy, HttpEqSy, IDSy, IsMapSy, LabelAttrSy, LanguageSy, LeftMarginSy,
    LinkSy, LoopSy, LowSy, MarginHeightSy, MarginWidthSy, MaxSy, MaxLengthSy, MediaSy,
    MethodSy, MinSy, MultipleSy, NameSy, NoHrefSy, NoResizeSy, NoShadeSy, NoWrapSy,
    OLinkSy, OnBlurSy, OnChangeSy, OnClickSy, OnFocusSy, OptimumSy, PlaceholderSy, PlainSy,
    RadioSy, RatioSy, ReadonlySy, RelSy, RevSy, RowsSy, RowSpanSy, RulesSy,
    ScrollingSy, SelectedSy, ShapeSy, SizeSy, SpanAttrSy, SpellCheckSy, SrcSy, StartSy,
    StyleAttrSy, TabIndexSy, TargetSy, TextSy, TitleSy, TopMarginSy, TranspSy, TypeSy,
    UseMapSy, VAlignSy, ValueSy, VersionSy, VLinkSy, VSpaceSy, WidthSy, WrapSy
};
constexpr int cAttrSymbCount = 96;

struct TResWord
{
    const char* Name;  // upper case
    TElemSymb Symbol;
    TElemSymb EndSym;  // CommandSy when the element has no end tag
};

struct TSymbolRec
{
    const char* Name;  // upper case
    TAttrSymb Value;
};

struct TEntity
{
    const char* Name;  // as written in HTML
    int32_t Value;
};

// Lookups by name; the caller upper-cases element and attribute
// names, entity names are matched exactly. Null when absent.
const TResWord* FindResWord(const QString& UpperName);
const TSymbolRec* FindAttrSymbol(const QString& UpperName);
const TEntity* FindEntity(const QString& Name);
const TResWord* FindResWord(QStringView UpperName);
const TSymbolRec* FindAttrSymbol(QStringView UpperName);
// The name of an attribute word as a string that every use shares.
const QString& AttrSymbolName(const TSymbolRec& Rec);

// Position of a symbol's word in the sorted element list, or -1.
int ElemSymbIndex(TElemSymb Sy);
QString ElemSymbToTagName(TElemSymb Sy);
TElemSymb ElemSymbToStartSymb(TElemSymb Sy);
TElemSymb ElemSymbToEndSymb(TElemSymb Sy);

// Counts of the constant tables.
int ResWordCount();
int AttrSymbolCount();
int EntityCount();
