#pragma once
// A one-line label whose text never widens its window: a text longer than the
// label shows ending in "..." and whole as the label's tool tip; text() keeps
// the whole text.
#include <QLabel>

class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(const QString& aText = {}, QWidget* aParent = nullptr);

    QSize minimumSizeHint() const override;
    // What the label shows of its text at its width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
};
