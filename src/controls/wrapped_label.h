#pragma once
// A label whose text takes as many lines as its width needs and never widens
// its window: it breaks at word boundaries and, where one word is wider than
// the label (a long host name), inside the word, so nothing is cut off. A
// layout gives it the height its lines need at the width it gets.
#include <QLabel>
#include <QStringList>

class TWrappedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TWrappedLabel(const QString& aText = {}, QWidget* aParent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int aWidth) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines the text shows in at the label's width.
    QStringList ShownLines() const;
    // The height the label keeps at least, in lines, so that a text that
    // changes between one and this many lines does not move what lies below.
    void SetMinimumLines(int aLines);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QStringList Lines(int aTextWidth) const;

    int fMinimumLines = 1;
};
