#pragma once
// The viewer's scroll bars: a Qt scroll bar that counts like the viewer does.
// Max is the size of the whole content and PageSize the part in view, so the
// position runs from 0 to Max - PageSize. The scroll event sees the position
// a user action asks for before the bar takes it and may change it.
#include <QScrollBar>
#include <functional>

enum class TScrollCode : uint8_t {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

class TViewerScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    using TScrollEvent = std::function<void(QObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

    explicit TViewerScrollBar(Qt::Orientation Kind, QWidget* AParent = nullptr);

    int Max() const { return FMax; }
    void SetMax(int Value);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int Position() const { return value(); }
    void SetPosition(int Value) { setValue(Value); }
    int SmallChange() const { return singleStep(); }
    void SetSmallChange(int Value) { setSingleStep(Value); }
    int LargeChange() const { return pageStep(); }
    void SetLargeChange(int Value) { setPageStep(Value); }

    TScrollEvent OnScroll;

private:
    void UpdateRange();
    void ActionTriggered(int Action);

    int FMax = 0;
    int FPageSize = 0;
};
