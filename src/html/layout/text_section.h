#pragma once
// The inline text section: the characters it collected with their source
// positions and break classes, the font and link runs that colour them, and
// the white-space clean-up that closes it. Line breaking, painting and hit
// tests of text build on this class.
#include "html/foundation/html_symbols.h"
#include "html/layout/floating_objects.h"
#include "html/layout/font_runs.h"
#include "html/layout/line_records.h"
#include "html/layout/section_base.h"

#include <QSize>
#include <vector>

class TImageObj;
class TFormControlObj;
class TTokenObj;

// Break class of one buffer character.
enum class ThtTextWrap : uint8_t {
    twNo,        // no line may end here
    twYes,       // a line may end here at a break character
    twSoft,      // a line may end after it, with a hyphen drawn
    twOptional,  // a line may end after it, without a hyphen
};

enum class ThtJustify : uint8_t { NoJustify, Left, Centered, Right, FullJustify };

// From buffer position Pos on, source positions run on from Index by one.
struct ThtIndexObj
{
    int32_t Pos = 0;
    int32_t Index = 0;
};

// Buffer characters that stand for things that are not text.
constexpr char16_t cImageMarker = 4;
constexpr char16_t cFormControlMarker = 2;
constexpr char16_t cBreakMarker = 8;

class TSection : public TSectionBase
{
public:
    // AnURL, when it carries a URL, makes the first run a link run.
    TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, const TUrlTarget* AnURL,
             bool FirstItem);
    // A section of the given white-space mode without style-derived settings.
    TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
             ThtWhiteSpaceStyle AWhiteSpace = ThtWhiteSpaceStyle::wsNormal);
    TSection(TCellBasic* Parent, const TSection& Source);
    ~TSection() override;
    // Frees the buffers sections are filled in; the parser calls it when done.
    static void ReleaseFillBuffers();

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    TSection* AsSection() override { return this; }
    bool GetClear(ThtClearStyle& Clr) const override { return GetClearFromStyleOrAttribute(*this, Clr); }

    virtual void AddChar(char16_t C, int32_t Index);
    virtual void AddTokenObj(const TTokenObj& T);
    // Appends text the way the character reader delivers it: tabs and line
    // ends as spaces, source positions running on from SourcePos.
    void AddText(const QString& S, int32_t SourcePos);
    void AddOpBrk();
    // Inline objects (text_section_objects.cpp): each stands in the buffer as
    // cImageMarker at its position. AddImage creates an image at the end of
    // the buffer with source position Index; AddInlineObject places any other
    // inline object the caller created at position Len.
    TImageObj* AddImage(const TAttributeList* L, TCellBasic* ACell, int32_t Index, const TProperties* Prop);
    void AddInlineObject(std::unique_ptr<TFloatingObj> Obj, int32_t Index);
    // Break class of characters appended now (no-wrap and pre modes forbid breaks).
    ThtTextWrap WrapForNewChars() const;
    const TSizeableObjList& Images() const;
    // Form controls (cFormControlMarker in the buffer); their forms own them,
    // except in a copy, whose list owns the copies.
    TFormControlObj* AddFormControl(TElemSymb Which, ThtDocument* AMasterList, const TAttributeList* L,
                                    TCellBasic* ACell, int32_t Index, TProperties* Prop);
    const TFloatingObjList& FormControls() const;
    void ChangeFont(TProperties* Prop);
    void HRef(bool IsHRef, const TUrlTarget* AnURL, TProperties* Prop);
    // White-space clean-up, then the content is frozen.
    virtual void ProcessText(int TagIndex);
    // Drops the section's registrations before it is freed unused.
    virtual void CheckFree();
    // The pieces of the document's inline boxes that fall on line LR.
    void BuildLineBorders(ThtLineRec& LR);

    // Line layout (text_section_lines.cpp): lines of the section at (X, Y)
    // for the width AWidth beside the floats IMgr knows; returns the height.
    int32_t DrawLogic1(QPainter* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                       int32_t AHeight, int32_t BlHt, TIndentManager& IMgr, int32_t& MaxWidth,
                       int32_t& Curs) override;
    void MinMaxWidth(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth,
                     int32_t AvailableHeight) override;
    // The same, or without WithMax the minimum alone (Max then says nothing):
    // the widest line is the measurement of the whole text. A Min up to
    // Floor may come back as Floor (see TBlock::MinMaxWidthOf).
    void MinMaxWidthOf(QPainter* Canvas, int32_t& Min, int32_t& Max, int32_t AvailableWidth, int32_t AvailableHeight,
                       bool WithMax, int32_t Floor = INT32_MIN);
    // Width and height of N buffer characters from Start across font runs and
    // inline objects; RemoveSpaces leaves trailing spaces and breaks out.
    QSize FindTextSize(QPainter* Canvas, int32_t Start, int32_t N, bool RemoveSpaces) const;
    // How many of the N characters from Start FindTextSize measures with RemoveSpaces.
    int32_t CountWithoutEndSpaces(int32_t Start, int32_t N) const;
    // The same width without the italic overhang.
    int32_t FindTextWidthA(QPainter* Canvas, int32_t Start, int32_t N) const;
    // How many of at most Max characters from Start fit in Width.
    int32_t FindCountThatFits(QPainter* Canvas, int32_t Width, int32_t Start, int32_t Max) const;
    // A line may end after buffer character I when its class allows.
    bool IsBreakChar(int32_t I) const;
    // Gives characters without a break class one (sections laid out unclosed).
    void EnsureBreakClasses();

    bool HasCollectedChars() const { return !XP.empty(); }
    // The text holds nothing but white space.
    bool IsWhiteSpaceOnly() const { return QStringView(BuffS).trimmed().isEmpty(); }

    // Painting (text_section_paint.cpp): the lines that meet ARect, with
    // selection, caret, link focus and inline-box borders; records where each
    // line was drawn for the hit tests below.
    int32_t Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager& IMgr, int32_t X, int32_t XRef,
                  int32_t YRef) override;
    // Hit tests, positions, selected text and search (text_section_hit.cpp).
    // Points are document coordinates, positions document positions; only
    // lines painted at least once answer point queries.
    ThtguResultType GetURL(QPainter* Canvas, int32_t X, int32_t Y, TUrlTarget*& UrlTarg, TIDObject*& FormControl,
                           QString& ATitle) override;
    bool PtInObject(int32_t X, int32_t Y, void*& Obj, int32_t& IX, int32_t& IY) override;
    int32_t FindCursor(QPainter* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                       bool& Intext) const override;
    bool CursorToXY(QPainter* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) const override;
    int32_t FindDocPos(int32_t SourcePos, bool Prev) const override;
    void AddDocPosSections(std::vector<const TSection*>& Sections) const override;
    // The last source position FindDocPos answers for (not Prev).
    int32_t LastSourcePos() const;
    int32_t FindSourcePos(int32_t DocPos) const override;
    // Without MatchCase the text is lower-cased and ToFind is taken as given.
    int32_t FindString(int32_t From, const QString& ToFind, bool MatchCase) const override;
    int32_t FindStringR(int32_t From, const QString& ToFind, bool MatchCase) const override;
    bool GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) const override;
    void CopySelectedText() override;
    // Width of the first N characters of line LR as painted, justification included.
    int32_t LineTextWidth(QPainter* Canvas, const ThtLineRec& LR, int32_t N) const;
    // How many characters of line LR fit in Width as painted.
    int32_t LineCountThatFits(QPainter* Canvas, const ThtLineRec& LR, int32_t Width) const;
    // Pixels justification adds to the first SpaceCount stretchable spaces
    // of line LR, counted over the whole line.
    static int32_t JustifyExtra(const ThtLineRec& LR, int32_t SpaceCount);
    static bool IsStretchableSpace(char16_t C) { return C == u' ' || C == 0xA0; }

    // The inline objects of the section. Most sections hold none, so the
    // lists are made with the first object: a pointer instead of 40 bytes.
    struct TObjects
    {
        TObjects();
        TObjects(TCellBasic* Parent, const TObjects& Source);
        ~TObjects();
        TSizeableObjList Images;
        TFloatingObjList FormControls{false};
        // Controls made without a document (no form to own them).
        TLazyVector<std::unique_ptr<TFormControlObj>> OrphanControls;
    };

private:
    std::unique_ptr<TObjects> FObjects;
    TObjects& Objects();

public:
    // Four-byte members first and the one-byte ones last, so that a section
    // (there are thousands in a large page) carries no padding.
    int32_t DrawWidth = 0;
    int32_t FLPercent = 0;
    int32_t LineHeight = -1;
    // The widest word and line the min-max pass found (0: not yet), and the
    // bound on the widest word that a pass found under its floor, with the
    // widest character it was worked out from.
    int32_t StoredMin = 0, StoredMax = 0;
    // Text that never wraps: StoredMax, once found, is the width of the
    // whole text but its final space.
    bool HasWholeTextWidth() const
    {
        return !BreakWord && (WhiteSpaceStyle == ThtWhiteSpaceStyle::wsNoWrap || WhiteSpaceStyle == ThtWhiteSpaceStyle::wsPre);
    }
    int32_t WordBound = 0, WordBoundCharMax = 0;
    int32_t SectionNumber = 0;
    int32_t ThisCycle = 0;
    int32_t TextWidth = 0;
    QString BuffS;
    std::vector<ThtTextWrap> Brk;
    TFrozenShortList<ThtIndexObj> SIndexList;
    TLineRecList Lines;
    TLazyVector<int32_t> XP;  // source positions while filling; freed once the section is closed
    TFontList Fonts;
    int32_t FirstLineIndent = 0;
    bool BreakWord = false;
    bool AnchorName = false;
    ThtJustify Justify = ThtJustify::Left;
    ThtWhiteSpaceStyle WhiteSpaceStyle;

    // What the section's runs need of its document; null outside one.
    ThtFontRunHost* RunHost() const;

protected:
    // Pre: a preformatted section, which starts in the pre mode.
    TSection(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop, const TUrlTarget* AnURL,
             bool FirstItem, bool Pre);
    void InitFromProperties(const TProperties* Prop, const TUrlTarget* AnURL, bool FirstItem, bool Pre);

private:
    // A run for the current end of the buffer: the last one when nothing was
    // added since it started, else a new one with Prop's font.
    TFontObj* RunForCurrentPosition(TProperties* Prop, bool CopyTarget);
    void MakeLinkRun(TFontObj* Run, TProperties* Prop);
    void AppendChars(QStringView S, const int32_t* Indexes, ThtTextWrap Wrap);
    void RemoveChar(int I);
    void AppendFinalSpace();
    // The text holds something the white-space clean-up removes or marks
    // inside it: soft hyphens, two spaces in a row, objects, breaks.
    bool NeedsCleanUp() const;
    void Allocate(int32_t N);
    void Finish();
    void LeaveLinkList();
    void AddFirstRun(const TProperties* Prop, const TUrlTarget* AnURL);
};

// Preformatted text.
class TPreFormated : public TSection
{
public:
    TPreFormated(TCellBasic* Parent, const TAttributeList* Attributes, const TProperties* Prop,
                 const TUrlTarget* AnURL, bool FirstItem);
    TPreFormated(TCellBasic* Parent, const TPreFormated& Source) : TSection(Parent, Source) {}
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
};
