#pragma once
// Selection lists of a form: the options of a SELECT element and the two
// controls that show them, a list box and a drop-down list.
#include "html/layout/form_controls.h"
#include "html/style/html_fonts.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QRect;

// One option of a selection list.
class TOptionObj
{
public:
    // The value submitted for the option.
    QString Value;
    // The option carries the selected attribute in the document.
    bool Selected = false;
    // The OPTION element's attributes as "name=value" lines; may be null.
    std::unique_ptr<QStringList> Attributes;
};

// The options in document order: captions with their option objects.
// Indexes outside 0 .. Count() - 1 answer empty values and false.
class ThtOptionStringList
{
public:
    int32_t Count() const { return int32_t(FObjects.size()); }
    QString Strings(int32_t Index) const;
    const TOptionObj* Objects(int32_t Index) const;
    void AddObject(const QString& Caption, std::unique_ptr<TOptionObj> Option);

    QString GetValue(int32_t Index) const;
    bool GetSelected(int32_t Index) const;
    void SetSelected(int32_t Index, bool Value);
    // The value of the attribute AttrName (letter case ignored).
    QString GetAttribute(int32_t Index, const QString& AttrName) const;

private:
    bool Valid(int32_t Index) const { return Index >= 0 && Index < Count(); }
    QStringList FStrings;
    std::vector<std::unique_ptr<TOptionObj>> FObjects;
};

class TOptionsFormControlObj : public TFormControlObj
{
public:
    TOptionsFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TOptionsFormControlObj(TCellBasic* Parent, const TOptionsFormControlObj& Source);

    // Adds one option; Attr (the OPTION's attributes) may be null. The code
    // page is accepted and not used.
    void AddStr(const QString& S, bool Selected, std::unique_ptr<QStringList> Attr, int32_t CodePage);

    const ThtOptionStringList& TheOptions() const { return *FOptions; }
    const ThtFont& TheFont() const { return FFont; }
    void ProcessProperties(TProperties* Prop) override;

    // The size attribute, -1 without one; a list box replaces -1 by its row count.
    int32_t LBSize = -1;
    // Width in pixels of the widest caption, at least 3.
    int32_t Longest = 3;

protected:
    // The screen picture's colours when printed.
    ThtColor ControlColor() const;
    ThtColor FontColor() const;
    // Width from the width attribute, else from the widest caption; a
    // drop-down list sizes its client area, a list box its outer width.
    void SetOptionsWidth(bool AutoClientWidth);
    // The printed picture's box, framed or a plain client fill, then DrawText
    // writes into the inside with the control's font and text colour.
    void PrintPicture(QPainter& Canvas, int32_t X1, int32_t Y1, bool Framed, int32_t ExtraBottom,
                      const std::function<void(const QRect&)>& DrawText);
    // Copies share the options of their original.
    std::shared_ptr<ThtOptionStringList> FOptions;
    ThtFont FFont;
    // The control draws its own frame (the style gives it no border).
    bool FOwnBorder = true;
};

// A SELECT with the multiple attribute or a size above 1.
class TListBoxFormControlObj : public TOptionsFormControlObj
{
public:
    // Selection changes beyond this many items go unnoticed by OnChange.
    static constexpr int cEnterSelectedCount = 51;

    TListBoxFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TListBoxFormControlObj(TCellBasic* Parent, const TListBoxFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    bool Multiple() const { return FMultiple; }
    bool GetSubmission(int Index, QString& S) const override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SetHeightWidth(QPainter* Canvas) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    void SaveContents() override;
    void DoOnChange() override;

    int32_t EnterItems = 0;
    std::array<bool, cEnterSelectedCount> EnterSelected{};

private:
    bool FMultiple = false;
};

// A SELECT without multiple and with a size of at most 1.
class TComboFormControlObj : public TOptionsFormControlObj
{
public:
    TComboFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TComboFormControlObj(TCellBasic* Parent, const TComboFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    const QString& Placeholder() const { return FPlaceholder; }
    bool GetSubmission(int Index, QString& S) const override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SetHeightWidth(QPainter* Canvas) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    void SaveContents() override;
    void DoOnChange() override;

    int32_t EnterIndex = -1;

private:
    QString FPlaceholder;
};

// The control for a SELECT element: a list box with the multiple attribute
// or a size above 1, else a drop-down list.
std::unique_ptr<TOptionsFormControlObj> MakeSelectControl(TCellBasic* Parent, int32_t Position,
                                                          const TAttributeList* L, const TProperties* Prop);
