/*
 * Declares text-holding controls in layers: the typed base keeps the type attribute, the edit base
 * adds the font, placeholder, spelling flag and length limit, and the two field classes add their
 * own contents and override sizing, drawing and submission. The hidden field derives straight from
 * TFormControlObj, so it carries none of that state. A control is made either from an element's
 * attributes and properties or from an existing control under a new parent.
 */
#pragma once
// The form controls that hold text: single-line and password fields, text
// areas and hidden fields.
#include "html/layout/form_controls.h"
#include "html/style/html_fonts.h"

class TTypedFormControlObj : public TFormControlObj
{
public:
    TTypedFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    // Takes the new parent beside the source because a copy sits in another cell tree, which a
    // plain copy constructor could not express.
    TTypedFormControlObj(TCellBasic* Parent, const TTypedFormControlObj& Source);
    // Lower-cased; empty without a type attribute.
    const QString& InputType() const { return FInputType; }

protected:
    QString FInputType;
};

class TEditBaseFormControlObj : public TTypedFormControlObj
{
public:
    TEditBaseFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TEditBaseFormControlObj(TCellBasic* Parent, const TEditBaseFormControlObj& Source);
    const QString& Placeholder() const { return FPlaceholder; }
    bool SpellCheck() const { return FSpellCheck; }
    int32_t MaxLength() const { return FMaxLength; }

protected:
    // The element's font, for sizing and printing.
    ThtFont FFont;
    QString FPlaceholder;
    // A member added here must also be carried over by the constructor that takes a Source: one
    // left out there falls back to its initialiser, here true, whatever the source held.
    bool FSpellCheck = true;
    int32_t FMaxLength = 0;
};

class TEditFormControlObj : public TEditBaseFormControlObj
{
public:
    TEditFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TEditFormControlObj(TCellBasic* Parent, const TEditFormControlObj& Source);
    // The caller owns the result. ThtDocument's copy constructor calls AfterConstruction on each
    // copy it makes before adding it.
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    QString Text() const;
    void SetText(const QString& Value);

    bool GetSubmission(int Index, QString& S) const override;
    void ProcessProperties(TProperties* Prop) override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SetHeightWidth(QPainter* Canvas) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    void SaveContents() override;
    void DoOnChange() override;

    QString EnterContents;
    int32_t tmAveCharWidth = 0;
    int32_t EditSize = 15;
};

class TTextAreaFormControlObj : public TEditBaseFormControlObj
{
public:
    // In HTML, hard wrapping puts the line breaks made on screen into the submitted value and soft
    // wrapping does not, so the mode matters beyond drawing.
    enum class TWrapType : uint8_t { wrOff, wrSoft, wrHard };

    TTextAreaFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L,
                            const TProperties* Prop);
    TTextAreaFormControlObj(TCellBasic* Parent, const TTextAreaFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    QString Text() const;
    // Appends S to the initial text unchanged.
    void AddStr(const QString& S);
    QString GetLine(int Index) const;

    bool GetSubmission(int Index, QString& S) const override;
    void ProcessProperties(TProperties* Prop) override;
    void ResetToValue() override;
    void SetData(int Index, const QString& V) override;
    void SetHeightWidth(QPainter* Canvas) override;
    void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1) override;
    void SaveContents() override;
    void DoOnChange() override;

    QString EnterContents;
    TWrapType Wrap = TWrapType::wrSoft;
    // Rows and Cols count text units, by default 5 lines of 30 characters, so the size in pixels
    // depends on the font.
    int32_t Rows = 5;
    int32_t Cols = 30;
    QString TheText;
};

// Submitted, never shown, never focused.
class THiddenFormControlObj : public TFormControlObj
{
public:
    using TFormControlObj::TFormControlObj;
    THiddenFormControlObj(TCellBasic* Parent, const THiddenFormControlObj& Source);
    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;

    bool GetHidden() const override { return true; }
    // Code that asks for the position without testing GetHidden first still gets a place off the
    // screen.
    int32_t GetLeft() const override { return cOffScreenLeft; }
    bool GetSubmission(int Index, QString& S) const override;
    void SetData(int Index, const QString& V) override;
};
