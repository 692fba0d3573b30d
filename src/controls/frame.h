#pragma once
#include <QWidget>

// A frame: a reusable piece of a window with controls of its own. Windows
// walk into frames when they store what their controls hold. Its hint is
// the caption a category panel takes when none is given.
class TFrame : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

public:
    explicit TFrame(QWidget* aParent = nullptr);

    QString Hint() const { return fHint; }
    void SetHint(const QString& aValue) { fHint = aValue; }

private:
    QString fHint;
};
