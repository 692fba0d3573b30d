#include "html/layout/text_section.h"

#include "html/layout/html_document.h"

#include <algorithm>

TSection::TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                   ThtWhiteSpaceStyle AWhiteSpace)
    : TSectionBase(Parent, Attributes, Prop), WhiteSpaceStyle(AWhiteSpace)
{
}

TSection::TSection(TCellBasic* Parent, const TSection& Source)
    : TSectionBase(Parent, Source),
      BuffS(Source.BuffS),
      SIndexList(Source.SIndexList),
      WhiteSpaceStyle(Source.WhiteSpaceStyle),
      AnchorName(Source.AnchorName),
      TextWidth(Source.TextWidth)
{
}

std::unique_ptr<TSectionBase> TSection::CreateCopy(TCellBasic* Parent) const
{
    return std::make_unique<TSection>(Parent, *this);
}

void TSection::AddText(const QString& S, int32_t SourcePos)
{
    for (int I = 0; I < S.size(); ++I) {
        BuffS.append(S[I]);
        XP.push_back(SourcePos + I);
    }
}

void TSection::ProcessText(int)
{
    const bool Keep = WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPreWrap
                      || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPreLine;
    QString Out;
    std::vector<int32_t> Index;
    Out.reserve(BuffS.size());
    bool LastSpace = false;
    for (int I = 0; I < BuffS.size(); ++I) {
        QChar C = BuffS[I];
        const bool Space = C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
        if (!Keep && Space) {
            if (LastSpace)
                continue;
            C = u' ';
        }
        LastSpace = Space;
        Out.append(C);
        Index.push_back(I < int(XP.size()) ? XP[size_t(I)] : 0);
    }
    if (!Keep && Out.trimmed().isEmpty()) {
        Out.clear();
        Index.clear();
    }
    BuffS = Out;
    SIndexList = std::move(Index);
    Len = int32_t(BuffS.size());
    XP.clear();
}

void TSection::CheckFree()
{
    if (FDocument && FDocument->IDNameList() && !FHtmlId.isEmpty()) {
        TIDObjectList& L = *FDocument->IDNameList();
        const int I = L.IndexOfObject(this);
        if (I >= 0)
            L.Delete(I);
    }
}
