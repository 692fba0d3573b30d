#pragma once
// The panel a viewer paints its document on. Every paint goes through a
// memory bitmap of the clip rectangle: background first, then the document,
// then one copy to the screen.
#include "html/style/ht_globals.h"

#include <QWidget>

class THtmlPane;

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

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Mouse, wheel and pan gestures go to the viewer.
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    THtmlPane* FViewer; // Not owned.
    ThtColor FColor = 0xFFFFFF;
    bool FParentColor = false;
};
