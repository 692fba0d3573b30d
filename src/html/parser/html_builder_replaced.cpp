// Replaced elements of the running text (images, panels, inline frames,
// progress bars, meters) and OBJECT elements the host may turn into panels.

#include "html/foundation/attributes.h"
#include "html/foundation/input_buffer.h"
#include "html/layout/embedded_controls.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/image_objects.h"
#include "html/layout/text_section.h"
#include "html/parser/html_parser.h"

void THtmlParser::ParseReplacedElement()
{
    const TElemSymb Sym = Sy;
    if (!Section)
        OpenSection(nullptr, true);
    PushElementProps(Sym);
    OpenInlineBorder();
    AddReplacedObject(Sym);
    FHtmlPropStack->PopAProp(Sym);
    // A list ended by another element (a cell, an INPUT, ...) leaves that
    // element to the caller.
    const bool EndedByOther = Sym == TElemSymb::SelectSy && Sy != Sym && Sy != TElemSymb::SelectEndSy;
    if (!EndedByOther)
        Next();
}

// The content of IFRAME, PROGRESS and METER is ordinary flow; only the
// object itself is added here.
void THtmlParser::AddReplacedObject(TElemSymb aSym)
{
    using E = TElemSymb;
    if (aSym == E::InputSy || aSym == E::TextAreaSy) {
        AddFormControl(aSym);
        return;
    }
    TSizeableObj* Obj = nullptr;
    switch (aSym) {
    case E::SelectSy: AddSelectControl(); return;
    case E::ImageSy:
        Obj = Section->AddImage(Attributes.get(), SectionList, TagIndex, TopProp());
        break;
    case E::PanelSy:
        Obj = AddPanel(Section, Attributes.get(), SectionList, TagIndex, TopProp());
        break;
    case E::IFrameSy:
        Obj = AddFrame(Section, Attributes.get(), SectionList, TagIndex, TopProp());
        break;
    case E::ProgressSy:
        Obj = AddProgress(Section, Attributes.get(), SectionList, TagIndex, TopProp());
        break;
    case E::MeterSy:
        Obj = AddMeter(Section, Attributes.get(), SectionList, TagIndex, TopProp());
        break;
    default:
        break;
    }
    if (Obj)
        Obj->ProcessProperties(TopProp());
}

void THtmlParser::ParseObjectElement(TSymbolStart* aStart)
{
    using E = TElemSymb;
    const auto Mark = [&] {
        if (aStart)
            MarkSymbolStart(*aStart);
    };
    TViewerBase* Pane = CallingObject;
    if (!Pane || !Pane->OnObjectTag()) {
        // Tag skipped: the content is the fallback, PARAMs have no effect.
        Mark();
        Next();
        return;
    }
    const QStringList AttrLines = Attributes ? Attributes->CreateStringList() : QStringList();
    if (!Section)
        OpenSection(nullptr, true);
    PushElementProps(E::ObjectSy);
    std::unique_ptr<TPanelObj> Panel = CreatePanel(Attributes.get(), SectionList, Section->Len, TopProp());
    Panel->ProcessProperties(TopProp());

    QStringList Params;
    do {
        Mark();
        SkipWhiteSpace();
        Next();
        TAttribute* Name = nullptr;
        if (Sy == E::ParamSy && Attributes && Attributes->Find(TAttrSymb::NameSy, Name)) {
            TAttribute* Value = nullptr;
            if (Attributes->Find(TAttrSymb::ValueSy, Value))
                Params << Name->AsString() + u'=' + Value->AsString();
            else
                Params << Name->AsString();
        }
    } while (Sy == E::ParamSy);

    bool WantPanel = false;
    try {
        Pane->OnObjectTag()(Pane, Panel->Panel(), AttrLines, Params, WantPanel);
    } catch (...) {
        Panel->Unregister();
        FHtmlPropStack->PopAProp(E::ObjectSy);
        throw;
    }
    if (WantPanel) {
        OpenInlineBorder();
        AddPanel1(Section, std::move(Panel), TagIndex);
        FHtmlPropStack->PopAProp(E::ObjectSy);
        // The panel stands for the whole element: its content is dropped.
        while (Sy != E::ObjectEndSy && Sy != E::EofSy) {
            Mark();
            Next();
        }
    } else {
        Panel->Unregister();
        Panel.reset();
        FHtmlPropStack->PopAProp(E::ObjectSy);
        // The symbol after the PARAMs starts the fallback content; the caller
        // reads on from it.
    }
}

void THtmlParser::MarkSymbolStart(TSymbolStart& aStart)
{
    aStart.Buffer = Doc;
    aStart.Ch = LCh;
    aStart.Position = Doc ? Doc->Position() : 0;
    aStart.SIndex = SourceIndex();
    aStart.Last = LastChar;
}

bool THtmlParser::RewindToSymbolStart(const TSymbolStart& aStart)
{
    if (!Doc || Doc != aStart.Buffer)
        return false;
    Doc->SetPosition(aStart.Position);
    LCh = aStart.Ch;
    LastChar = aStart.Last;
    SetSourceIndex(aStart.SIndex);
    return true;
}
