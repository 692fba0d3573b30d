#pragma once
// The panel a viewer paints its document on. Every paint goes through a
// memory bitmap of the clip rectangle: background first, then the document,
// then one copy to the screen.
#include "html/style/ht_globals.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class THtmlPane;
enum class TDragState : uint8_t;

class TPaintPanel : public QWidget
{
    Q_OBJECT

public:
    // Viewer is the viewer that owns the panel (not owned).
    TPaintPanel(QWidget* AOwner, THtmlPane* Viewer);

    THtmlPane* ParentViewer() const { return FViewer; }
    // The viewer's colour while the panel follows its parent.
    ThtColor Color() const;
    void SetColor(ThtColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    // Renders the clip rectangle ARect of the panel into Canvas at ARect's
    // place: what a paint copies to the screen.
    void Paint(QPainter& Canvas, const QRect& ARect);

    // Drag and drop over the panel, in panel coordinates; Source is the
    // dragging widget of this program or null. The panel accepts drops while
    // either is set; a drag is accepted only when OnDragOver says so.
    void SetDragEvents(std::function<void(QObject* Source, int X, int Y)> DragDrop,
                       std::function<void(QObject* Source, int X, int Y, TDragState State, bool& Accept)> DragOver);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Mouse, wheel and pan gestures go to the viewer.
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    THtmlPane* FViewer; // Not owned.
    ThtColor FColor = 0xFFFFFF;
    bool FParentColor = false;
    std::function<void(QObject* Source, int X, int Y)> FOnDragDrop;
    std::function<void(QObject* Source, int X, int Y, TDragState State, bool& Accept)> FOnDragOver;
    // The drag in progress, for its leave message.
    QPointer<QObject> FDragSource;
    QPoint FDragPos;
};
