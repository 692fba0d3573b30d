#pragma once
// The modeless wait window that long operations show after start-up: a
// label with the operation's text and an orange progress bar.
#include "model/window_services.h"
#include <QWidget>

class QLabel;
class QProgressBar;

class TWaitWindow : public QWidget, public TWaitForm
{
    Q_OBJECT

public:
    explicit TWaitWindow(QWidget* aParent = nullptr);
    // Hides the window and enables the main window again.
    ~TWaitWindow() override;

    // A positive total replaces the kept total; the bar shows the nearest
    // whole percentage (halves to the even neighbour), 0 without a total.
    void SetProgress(qint64 aPosition, qint64 aTotal) override;

    QLabel* LabelInfo() const { return fLabelInfo; }
    QProgressBar* ProgressBar() const { return fProgressBar; }
    qint64 Size() const { return fSize; }
    int Tag = 0;

    // The wait window's percentage of a position within a total.
    static int Percentage(qint64 aPosition, qint64 aTotal);

private:
    QLabel* fLabelInfo;
    QProgressBar* fProgressBar;
    qint64 fSize = 0;
};

// The shown wait window for aText, the main window disabled meanwhile.
TWaitWindow* CreateWaitWindow(const QString& aText);
