#pragma once
#include <QList>
#include <QScrollArea>
#include <functional>

class TCategoryPanelGroup;

// The surface of a category panel: the one child of the panel, below its
// header, holding the panel's content.
class TCategoryPanelSurface : public QWidget
{
    Q_OBJECT

public:
    explicit TCategoryPanelSurface(QWidget* aParent) : QWidget(aParent) {}
};

// A collapsible panel of a category panel group: a header with the caption
// (a click collapses or expands) and the surface below it. Its height is
// the full height while expanded and the group's header height while collapsed.
class TCategoryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TCategoryPanel(TCategoryPanelGroup* aGroup);
    ~TCategoryPanel() override;

    TCategoryPanelGroup* PanelGroup() const { return fGroup; }
    TCategoryPanelSurface* Surface() const { return fSurface; }
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& aValue);
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool aValue);
    void Expand() { SetCollapsed(false); }
    void Collapse() { SetCollapsed(true); }
    // The height while expanded.
    int FullHeight() const { return fFullHeight; }
    // Sets the full height; the panel shows it unless collapsed.
    void SetPanelHeight(int aValue);
    // The height shown now.
    int PanelHeight() const;

    std::function<void()> OnExpand;
    std::function<void()> OnCollapse;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    TCategoryPanelGroup* fGroup;
    TCategoryPanelSurface* fSurface;
    QString fCaption;
    bool fCollapsed = false;
    int fFullHeight = 200;
};

// Category panels stacked top to bottom in a scroll area; the vertical
// scroll bar is switched by whoever sizes the panels.
class TCategoryPanelGroup : public QScrollArea
{
    Q_OBJECT

public:
    explicit TCategoryPanelGroup(QWidget* aParent = nullptr);
    ~TCategoryPanelGroup() override;

    int HeaderHeight() const { return fHeaderHeight; }
    void SetHeaderHeight(int aValue);
    TCategoryPanel* CreatePanel(const QString& aCaption);
    int PanelCount() const { return int(fPanels.size()); }
    TCategoryPanel* Panels(int aIndex) const { return fPanels.value(aIndex); }
    // Height of the area inside the border.
    int ClientHeight() const;
    bool VertScrollBarVisible() const;
    void SetVertScrollBarVisible(bool aValue);
    // Places the panels one below the other.
    void ArrangePanels();

    // The group's size changed (after the panels were placed again).
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    friend class TCategoryPanel;

    QWidget* fContent;
    QList<TCategoryPanel*> fPanels;
    int fHeaderHeight = 24;
};
