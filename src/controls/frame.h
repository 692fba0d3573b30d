#pragma once
#include <QWidget>

// A frame: a reusable piece of a window with controls of its own. Windows
// walk into frames when they store what their controls hold.
class TFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TFrame(QWidget* aParent = nullptr);
};
