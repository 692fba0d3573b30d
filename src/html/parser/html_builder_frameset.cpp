// Frameset documents: whether a page is one, and reading its head elements
// and FRAMESET structure into a frame viewer. No document tree is built; the
// frame viewer makes the frame sets and frames.
#include "html/foundation/attributes.h"
#include "html/foundation/html_log.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/html_prop_stack.h"
#include "html/parser/html_builder_nodes.h"
#include "html/parser/html_parser.h"
#include "html/style/style_properties.h"

#include <exception>

namespace {

using E = TElemSymb;

bool InRange(TElemSymb aSy, TElemSymb aFirst, TElemSymb aLast) { return aSy >= aFirst && aSy <= aLast; }

// Symbols that start the body of an ordinary page: a frameset page has none
// before its FRAMESET.
bool StartsBodyContent(TElemSymb S)
{
    return S == E::HRSy || S == E::ImageSy || S == E::BodySy || S == E::PSy || InRange(S, E::H1Sy, E::H6Sy) ||
           S == E::AddressSy || S == E::BlockQuoteSy || S == E::PreSy || S == E::OLSy ||
           InRange(S, E::ULSy, E::DLSy) || S == E::TableSy || S == E::FormSy;
}

void SkipNoFrames(THtmlParser& P)
{
    do
        P.Next();
    while (P.Sy != E::NoFramesEndSy && P.Sy != E::EofSy);
}

// Frame sets nested deeper than this are skipped with their content: a
// hostile page would otherwise run the reader out of stack.
constexpr int cMaxFrameSetDepth = 64;

// Skips a FRAMESET element whose start tag is the current symbol, nested
// sets included; stops on its end tag or the end of input.
void SkipFrameSet(THtmlParser& P)
{
    int Open = 1;
    for (;;) {
        P.Next();
        if (P.Sy == E::EofSy)
            return;
        if (P.Sy == E::FrameSetSy)
            ++Open;
        else if (P.Sy == E::FrameSetEndSy && --Open == 0)
            return;
    }
}

void ReadFrameSet(THtmlParser& P, TFramePaneBase* FramePane, QObject* FrameSet, const QString& FName, int Depth)
{
    FramePane->DoAttributes(FrameSet, P.Attributes.get());
    P.Next();
    while (P.Sy != E::FrameSetEndSy && P.Sy != E::EofSy) {
        switch (P.Sy) {
        case E::FrameSetSy: {
            QObject* Sub = Depth + 1 < cMaxFrameSetDepth ? FramePane->CreateSubFrameSet(FrameSet) : nullptr;
            if (Sub)
                ReadFrameSet(P, FramePane, Sub, FName, Depth + 1);
            else
                SkipFrameSet(P);
            P.Next();
            break;
        }
        case E::FrameSy:
            FramePane->AddFrame(FrameSet, P.Attributes.get(), FName);
            P.Next();
            break;
        case E::NoFramesSy:
            SkipNoFrames(P);
            P.Next();
            break;
        case E::ScriptSy:
            P.ParseScript(FramePane->OnScript());
            P.Next();
            break;
        default:
            P.Next();
            break;
        }
    }
    // The FRAMESET end tag is left for the caller.
    FramePane->FrameSetComplete(FrameSet, P.Title(), P.FBase, P.FBaseTarget);
}

} // namespace

// A style stack of the frameset reader's own (a root set, no document) for
// the time of one call; the parser's previous stacks come back at the end,
// also when the call ends in an error.
class TFramePropStackScope
{
public:
    TFramePropStackScope(THtmlParser& aParser, TFramePaneBase* aPane)
        : FParser(aParser),
          FStack(nullptr),
          FOldHtmlStack(aParser.FHtmlPropStack),
          FOldStack(aParser.FPropStack),
          FOldCaller(aParser.CallingObject)
    {
        auto Root = std::make_unique<TProperties>(&FStack, aParser.FUseQuirksMode, aParser.FPixelsPerInch);
        if (aParser.Doc)
            Root->SetCodePage(aParser.Doc->CodePage());
        FStack.Add(std::move(Root));
        FAdapter = MakeBuilderParserStack(FStack, nullptr);
        FParser.FHtmlPropStack = &FStack;
        FParser.SetPropStack(FAdapter.get());
        FParser.CallingObject = aPane;
    }
    ~TFramePropStackScope()
    {
        FParser.Attributes->Clear();
        FParser.SetPropStack(FOldStack);
        FParser.FHtmlPropStack = FOldHtmlStack;
        FParser.CallingObject = FOldCaller;
    }
    TFramePropStackScope(const TFramePropStackScope&) = delete;
    TFramePropStackScope& operator=(const TFramePropStackScope&) = delete;

private:
    THtmlParser& FParser;
    THtmlPropStack FStack;
    std::unique_ptr<THtmlParserStack> FAdapter;
    THtmlPropStack* FOldHtmlStack;
    THtmlParserStack* FOldStack;
    TViewerBase* FOldCaller;
};

bool THtmlParser::IsFrame(TFramePaneBase* FramePane)
{
    if (!Doc)
        return false;
    // Put the reader back where it was, whatever happens below. Buffers an
    // include directive opened are dropped first: the position belongs to
    // the page itself.
    struct TRewind
    {
        THtmlParser& P;
        int32_t Position;
        char16_t Ch;
        TLastChar Last;
        ~TRewind()
        {
            P.FreeIncludedBuffers();
            P.Doc->SetPosition(Position);
            P.LCh = Ch;
            P.LastChar = Last;
            P.InScript = false;
            P.InComment = false;
        }
    } Rewind{*this, Doc->Position(), LCh, LastChar};
    TFramePropStackScope Scope(*this, FramePane);
    SoundEvent = nullptr;
    FBase.clear();
    FBaseTarget.clear();
    InScript = false;
    SetNoBreak(false);
    InComment = false;
    Attributes->Clear();
    try {
        GetCh();
        Next();
        while (Sy != E::EofSy) {
            if (Sy == E::FrameSetSy)
                return true;
            if (Sy == E::XmlSy || StartsBodyContent(Sy))
                return false;
            if (Sy == E::ScriptSy)
                ParseScript(nullptr);
            Next();
        }
    } catch (const std::exception& E) {
        // A page the reader cannot get through is no frameset page.
        LogHtmlSkipped("THtmlParser.IsFrame", QStringLiteral("the frameset test"), E);
    }
    return false;
}

void THtmlParser::ParseFrame(TFramePaneBase* FramePane, QObject* FrameSet, const QString& FName,
                             const TMetaType& AMetaEvent)
{
    if (!Doc || !FramePane)
        return;
    TFramePropStackScope Scope(*this, FramePane);
    IncludeEvent = FramePane->OnInclude();
    SoundEvent = FramePane->OnSoundRequest();
    LinkEvent = FramePane->OnLink();
    MetaEvent = AMetaEvent;
    FBase.clear();
    FBaseTarget.clear();
    TitleStart = 0;
    TitleEnd = 0;
    InScript = false;
    SetNoBreak(false);
    InComment = false;
    ListLevel = 0;
    Attributes->Clear();
    try {
        GetCh();
        Next();
        while (Sy != E::EofSy && !StartsBodyContent(Sy)) {
            switch (Sy) {
            case E::FrameSetSy:
                // Goes on with the symbol the frame set stopped at.
                ParseFrameSetElement(FramePane, FrameSet, FName);
                break;
            case E::NoFramesSy:
                SkipNoFrames(*this);
                Next();
                break;
            case E::TitleElemSy:
                ParseTitleElement();
                break;
            case E::BaseSy:
                ParseBaseElement();
                break;
            case E::MetaSy:
                ParseMetaElement(FrameSet);
                break;
            case E::BgSoundSy:
                ParseSoundElement();
                break;
            case E::ScriptSy:
                ParseScript(FramePane->OnScript());
                Next();
                break;
            default:
                Next();
                break;
            }
        }
    } catch (const std::exception& E) {
        // What the frame viewer received up to the fault stays.
        LogHtmlSkipped("THtmlParser.ParseFrame", QStringLiteral("the rest of the frameset"), E);
    }
    // A parse that stopped early may leave included buffers open.
    FreeIncludedBuffers();
}

void THtmlParser::ParseFrameSetElement(TFramePaneBase* FramePane, QObject* FrameSet, const QString& FName)
{
    ReadFrameSet(*this, FramePane, FrameSet, FName, 0);
}
