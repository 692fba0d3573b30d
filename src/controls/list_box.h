#pragma once
#include "controls/control_props.h"

#include <QListWidget>
#include <QVariant>
#include <functional>

// The stock list box: text entries with one object each (a pointer or an
// ordinal), standard or owner-drawn.

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TListBox(QWidget* aParent = nullptr);

    TListBoxStyle Style() const { return fStyle; }
    void SetStyle(TListBoxStyle aValue);
    int ItemHeight() const;
    void SetItemHeight(int aValue);

    int Count() const { return count(); }
    int AddItem(const QString& aText, const QVariant& aObject = {});
    void InsertItem(int aIndex, const QString& aText, const QVariant& aObject = {});
    void DeleteItem(int aIndex);
    void Clear();
    QString ItemText(int aIndex) const;
    void SetItemText(int aIndex, const QString& aText);
    QVariant ItemObject(int aIndex) const;
    void SetItemObject(int aIndex, const QVariant& aObject);
    int IndexOf(const QString& aText) const;
    int IndexOfObject(const QVariant& aObject) const;
    void BeginUpdate();
    void EndUpdate();

    int ItemIndex() const { return currentRow(); }
    // Sets the selection without firing OnClick.
    void SetItemIndex(int aIndex);

    // A selection made by the user (mouse or keyboard).
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState)> OnDrawItem;

protected:
    // Draws one owner-drawn entry: OnDrawItem, or the filled rectangle and the text.
    virtual void DrawItem(QPainter& aCanvas, int aIndex, const QRect& aRect, TOwnerDrawState aState);
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;

private:
    TListBoxStyle fStyle = lbStandard;
    int fItemHeight = 0;
    int fUpdateCount = 0;
    bool fSettingIndex = false;
};

// The program's list box (no behaviour of its own on this platform: the
// views never erase their background before painting).
class TVeskListBox : public TListBox
{
    Q_OBJECT

public:
    explicit TVeskListBox(QWidget* aParent = nullptr) : TListBox(aParent) {}
};
