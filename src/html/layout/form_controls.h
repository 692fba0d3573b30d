#pragma once
// The form controls of a page: the object in the text flow and the windowed
// control it stands for. Layout knows the windowed control only through
// ThtFormWidget; the viewer installs a factory that makes real widgets.
#include "html/layout/floating_objects.h"
#include "html/layout/html_document.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QWidget;
class ThtFont;
class THtmlForm;

// One windowed control (single-line edit or memo) as layout sees it.
class ThtFormWidget
{
public:
    enum class TKind : uint8_t {
        fwEdit,
        fwMemo,
        fwButton,
        fwCheckBox,
        fwRadioButton,
        fwComboBox,
        fwListBox,
    };

    virtual ~ThtFormWidget() = default;

    virtual QString Text() const = 0;
    virtual void SetText(const QString& Value) = 0;
    virtual int32_t Left() const = 0;
    virtual int32_t Top() const = 0;
    virtual void Move(int32_t X, int32_t Y) = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual void SetHeight(int32_t Value) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual void SetEnabled(bool Value) = 0;
    virtual void SetReadOnly(bool Value) = 0;
    // Every character shown as "*".
    virtual void SetPassword(bool Value) = 0;
    virtual void SetPlaceholder(const QString& Value) = 0;
    // 0: no limit.
    virtual void SetMaxLength(int32_t Value) = 0;
    virtual void SetWordWrap(bool Value) = 0;
    virtual void SetScrollBars(bool Horizontal, bool Vertical) = 0;
    virtual void SetOwnBorder(bool Value) = 0;
    virtual void SetFont(const ThtFont& Font) = 0;
    virtual void SetColor(ThtColor Color) = 0;
    virtual int32_t TabOrder() const = 0;
    virtual void SetTabOrder(int32_t Value) = 0;
    virtual bool TabStop() const = 0;
    virtual void SetTabStop(bool Value) = 0;
    virtual void SetFocus() = 0;
    virtual void SetSelection(int32_t Start, int32_t Length) = 0;
    // The lines as displayed (wrapped as on screen).
    virtual QStringList DisplayedLines() const = 0;
    // The height a single-line edit takes with its font.
    virtual int32_t NaturalHeight() const = 0;

    // Buttons, check boxes and radio buttons (a button's caption is its
    // Text). As on the platform, a check box raises OnClick on every change
    // of its state and a radio button when it becomes checked, by the user
    // or by the program; a radio button is a tab stop exactly while checked.
    virtual bool Checked() const { return false; }
    virtual void SetChecked(bool) {}
    // The control as the screen shows it, for printing; null when unknown.
    virtual QImage Picture() const;
    // An arrow key (Qt key code) pressed in a check box or radio button;
    // returns true when it was used. Unused arrows go to the viewer.
    std::function<bool(int Key)> OnArrowKey;

    // --- Selection lists (list box and drop-down list). The items are the
    // captions; the current item is -1 when there is none. In a single-choice
    // list an item is selected exactly when it is the current one.
    virtual void ClearItems() {}
    virtual void AddItem(const QString& Caption) { (void)Caption; }
    virtual int32_t ItemCount() const { return 0; }
    virtual QString ItemText(int32_t Index) const { return (void)Index, QString(); }
    virtual int32_t ItemIndex() const { return -1; }
    // Makes Index current without changing the selection of a multiple list.
    virtual void SetItemIndex(int32_t Value) { (void)Value; }
    virtual bool ItemSelected(int32_t Index) const { return (void)Index, false; }
    virtual void SetItemSelected(int32_t Index, bool Value) { (void)Index, (void)Value; }
    // Shift and control clicks extend the selection too.
    virtual void SetMultiSelect(bool Value) { (void)Value; }
    // First row shown by a list box.
    virtual int32_t TopIndex() const { return 0; }
    virtual void SetTopIndex(int32_t Value) { (void)Value; }
    // Size of the inside, without the control's own frame.
    virtual void SetClientWidth(int32_t Value) { SetWidth(Value); }
    virtual void SetClientHeight(int32_t Value) { SetHeight(Value); }
    // Width of the control's vertical scroll bar.
    virtual int32_t VScrollBarWidth() const { return 17; }

    // Set by the form control object.
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void()> OnClick;
    // Enter pressed; returns true when the key was used.
    std::function<bool()> OnReturn;
    // The mouse moved over the control (its own coordinates).
    std::function<void(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)> OnMouseMove;
};

// Makes the windowed controls; the viewer installs one. Without one the
// controls keep their state in memory (layout without a screen).
class ThtFormWidgetFactory
{
public:
    virtual ~ThtFormWidgetFactory() = default;
    virtual std::unique_ptr<ThtFormWidget> Create(ThtFormWidget::TKind Kind, QWidget* Panel) = 0;

    // Not owned; null restores the in-memory controls.
    static void Install(ThtFormWidgetFactory* Factory);
    static std::unique_ptr<ThtFormWidget> Make(ThtFormWidget::TKind Kind, QWidget* Panel);
};

// Where an off-screen windowed control waits until it is painted.
constexpr int32_t cOffScreenLeft = -4000;

class TFormControlObj : public TFloatingObj, public ThtTabOrderItem
{
public:
    TFormControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TFormControlObj(TCellBasic* Parent, const TFormControlObj& Source);
    ~TFormControlObj() override;

    int32_t GetClientHeight() const override;
    int32_t GetClientWidth() const override;
    void SetClientHeight(int32_t Value) override;
    void SetClientWidth(int32_t Value) override;
    void DrawLogicInline(QPainter* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;

    virtual int32_t GetLeft() const;
    virtual int32_t GetTop() const;
    // The windowed control; null for a hidden field.
    virtual ThtFormWidget* GetTheControl() const { return FWidget.get(); }
    virtual int32_t GetTabOrder() const;
    virtual bool GetTabStop() const;
    virtual bool GetHidden() const { return false; }
    virtual void DoOnChange() {}
    virtual void SaveContents() {}
    virtual void SetLeft(int32_t Value);
    virtual void SetTop(int32_t Value);
    bool SetTabOrder(int Order) override;
    virtual void SetTabStop(bool Value);
    // The submission string of Index; false when there is none.
    virtual bool GetSubmission(int Index, QString& S) const;
    virtual void DrawInline1(QPainter* Canvas, int32_t X1, int32_t Y1);
    virtual void Hide();
    virtual void Show();
    virtual void ProcessProperties(TProperties* Prop);
    virtual void ResetToValue() {}
    virtual void SetData(int Index, const QString& V) {}
    virtual void SetDataInit() {}
    virtual void SetHeightWidth(QPainter* Canvas) {}

    void EnterEvent();
    void ExitEvent();
    void FormControlClick();
    void HandleMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);

    const QString& Name() const { return FName; }
    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    const QString& Value() const { return FValue; }
    void SetValue(const QString& V) { FValue = V; }
    bool Hidden() const { return GetHidden(); }
    ThtFormWidget* TheControl() const { return GetTheControl(); }

    bool Active = false;
    int32_t CodePage = 0;
    THtmlForm* MyForm = nullptr;  // not owned
    int32_t BordT = 0;
    int32_t BordB = 0;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
    bool Disabled = false;
    bool Readonly = false;
    ThtColor BkColor = clNone;
    bool ShowIt = false;
    QString OnBlurMessage;
    QString OnChangeMessage;
    QString OnClickMessage;
    QString OnFocusMessage;

protected:
    // Creates the windowed control on the document's paint panel, off screen,
    // with the control's events installed.
    void CreateWidget(ThtFormWidget::TKind Kind);
    QWidget* PaintPanel() const;
    // Hands a change the user made to the document's change handler, if any.
    void ReportObjectChange();
    // Places the live control and answers true; a printed copy or a borrowed
    // control answers false and the caller paints its picture instead.
    bool DrawLiveControl(QPainter* Canvas, int32_t X1, int32_t Y1);

    QString FName;
    QString FID;
    QString FTitle;
    QString FValue;
    // A copy borrows the windowed control of its original.
    bool FBorrowed = false;
    // Shared so that a printed copy borrows the control of its original.
    std::shared_ptr<ThtFormWidget> FWidget;
};

// Form controls in document order; tabbing reaches the ones not drawn.
class TFormControlObjList
{
public:
    int Count() const { return int(FItems.size()); }
    TFormControlObj* GetItem(int Index) const { return FItems[size_t(Index)]; }
    void Add(TFormControlObj* Ctrl) { FItems.push_back(Ctrl); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    // Controls not drawn wait at cOffScreenLeft, able to take the focus.
    void ActivateTabbing();
    void DeactivateTabbing();

private:
    std::vector<TFormControlObj*> FItems;  // not owned
};
