#pragma once
#include "controls/control_props.h"

#include <QComboBox>
#include <QVariant>
#include <functional>

// The stock combo box: text entries with one object each (a pointer or an
// ordinal). The owner-drawn styles are drop-down lists without an edit
// field whose entries, and the selected entry in the closed box, are drawn
// by DrawItem.

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TCustomComboBox(QWidget* aParent = nullptr);

    TComboBoxStyle Style() const { return fStyle; }
    void SetStyle(TComboBoxStyle aValue);
    bool IsOwnerDrawn() const { return fStyle == csOwnerDrawFixed || fStyle == csOwnerDrawVariable; }
    int ItemHeight() const;
    void SetItemHeight(int aValue);

    int Count() const { return count(); }
    int AddItem(const QString& aText, const QVariant& aObject = {});
    void DeleteItem(int aIndex);
    void Clear();
    QString ItemText(int aIndex) const { return itemText(aIndex); }
    void SetItemText(int aIndex, const QString& aText) { setItemText(aIndex, aText); }
    QVariant ItemObject(int aIndex) const;
    void SetItemObject(int aIndex, const QVariant& aObject);
    // Exact text, without regard to case; -1 when none.
    int IndexOf(const QString& aText) const;
    int IndexOfObject(const QVariant& aObject) const;
    void BeginUpdate();
    void EndUpdate();

    int ItemIndex() const { return currentIndex(); }
    // Selects without firing OnChange.
    void SetItemIndex(int aIndex);
    QString Text() const { return currentText(); }

    // A change made by the user: an entry chosen or text typed.
    std::function<void()> OnChange;
    std::function<void()> OnSelect;
    std::function<void()> OnDropDown;
    std::function<void()> OnCloseUp;
    std::function<void(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)> OnDrawItem;

    // Draws one owner-drawn entry into aCanvas (tests render entries this way).
    void PaintItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState);

protected:
    // Draws one owner-drawn entry: OnDrawItem, or the filled rectangle and the text.
    virtual void DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState);
    void paintEvent(QPaintEvent* aEvent) override;
    void showPopup() override;
    void hidePopup() override;

private:
    TComboBoxStyle fStyle = csDropDown;
    int fItemHeight = 0;
    int fUpdateCount = 0;
};

class TComboBox : public TCustomComboBox
{
    Q_OBJECT

public:
    explicit TComboBox(QWidget* aParent = nullptr) : TCustomComboBox(aParent) {}
};
