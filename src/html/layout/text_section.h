#pragma once
// The inline text section as the section lists see it while building: the
// characters it collected, its white-space mode and whether it carries an
// anchor. Line breaking, painting and hit tests of text build on this class.
#include "html/layout/section_base.h"

#include <vector>

class TSection : public TSectionBase
{
public:
    TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
             ThtWhiteSpaceStyle AWhiteSpace = ThtWhiteSpaceStyle::wsNormal);
    TSection(TCellBasic* Parent, const TSection& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    bool GetClear(ThtClearStyle& Clr) const override { return GetClearFromStyleOrAttribute(*this, Clr); }

    // Appends collected characters with their source positions.
    void AddText(const QString& S, int32_t SourcePos);
    bool HasCollectedChars() const { return !XP.empty(); }
    // Finishes the collected text: outside the pre modes runs of white space
    // collapse to one space and a section of white space only keeps nothing.
    virtual void ProcessText(int TagIndex);
    // Drops the section's registrations before it is freed unused.
    virtual void CheckFree();
    // The text holds nothing but white space.
    bool IsWhiteSpaceOnly() const { return BuffS.trimmed().isEmpty(); }

    QString BuffS;              // the section's text
    std::vector<int32_t> XP;    // collected characters' source positions
    std::vector<int32_t> SIndexList;  // source position of each character of BuffS
    ThtWhiteSpaceStyle WhiteSpaceStyle;
    bool AnchorName = false;
    int32_t TextWidth = 0;
};
