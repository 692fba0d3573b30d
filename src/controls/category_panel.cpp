/*
 * Stacks collapsible panels inside a scroll area and keeps their positions up to date. Each panel
 * enters itself in its group's list when created and leaves it when destroyed, so it must not
 * outlive the group. Changes of height, visibility or available width all lead to one layout pass,
 * which sets the panels' geometry and the size of the scrolled content. A panel then places its
 * surface below the header when it is resized.
 */
#include "controls/category_panel.h"

#include <QEvent>

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

TCategoryPanel::TCategoryPanel(TCategoryPanelGroup* aGroup)
    : QWidget(aGroup->fContent), fGroup(aGroup), fSurface(new TCategoryPanelSurface(this))
{
    fGroup->fPanels.append(this);
    // The group watches the panel's show and hide events to close or open the gap.
    installEventFilter(fGroup);
}

TCategoryPanel::~TCategoryPanel()
{
    // Removed first, so events during the rest of the destruction no longer reach the group.
    removeEventFilter(fGroup);
    fGroup->fPanels.removeAll(this);
}

void TCategoryPanel::SetCaption(const QString& aValue)
{
    fCaption = aValue;
    update(0, 0, width(), fGroup->HeaderHeight());
}

void TCategoryPanel::SetCollapsed(bool aValue)
{
    // Handlers run only on a real change, and after the layout, so they see the new positions.
    if (fCollapsed == aValue)
        return;
    fCollapsed = aValue;
    fSurface->setVisible(!aValue);
    fGroup->ArrangePanels();
    if (aValue && OnCollapse)
        OnCollapse();
    if (!aValue && OnExpand)
        OnExpand();
}

void TCategoryPanel::SetPanelHeight(int aValue)
{
    // A panel is at least as high as its header: with a header of 24, a value of 10 is kept as 24.
    fFullHeight = std::max(aValue, fGroup->HeaderHeight());
    fGroup->ArrangePanels();
}

int TCategoryPanel::PanelHeight() const
{
    return fCollapsed ? fGroup->HeaderHeight() : fFullHeight;
}

void TCategoryPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionHeader header;
    header.initFrom(this);
    header.rect = QRect(0, 0, width(), fGroup->HeaderHeight());
    header.text = fCaption;
    header.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    header.iconAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    header.position = QStyleOptionHeader::OnlyOneSection;
    style()->drawControl(QStyle::CE_Header, &header, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    const int h = fGroup->HeaderHeight();
    // A square at the right end of the header, 6 pixels smaller on each side: a header of 24
    // leaves a 12 by 12 arrow.
    arrow.rect = QRect(width() - h, 0, h, h).adjusted(6, 6, -6, -6);
    style()->drawPrimitive(fCollapsed ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp, &arrow, &p, this);
}

void TCategoryPanel::mouseReleaseEvent(QMouseEvent* aEvent)
{
    // The base handler still runs after this, so OnCollapse and OnExpand must not delete the
    // panel.
    if (aEvent->button() == Qt::LeftButton && aEvent->position().y() < fGroup->HeaderHeight())
        SetCollapsed(!fCollapsed);
    QWidget::mouseReleaseEvent(aEvent);
}

void TCategoryPanel::resizeEvent(QResizeEvent* aEvent)
{
    QWidget::resizeEvent(aEvent);
    const int top = fGroup->HeaderHeight();
    fSurface->setGeometry(0, top, width(), std::max(0, height() - top));
}

TCategoryPanelGroup::TCategoryPanelGroup(QWidget* aParent) : QScrollArea(aParent), fContent(new QWidget)
{
    // A panel narrower than its content's minimum scrolls sideways instead of cutting it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size that ArrangePanels gives it instead of following the viewport.
    setWidgetResizable(false);
    setWidget(fContent);
}

TCategoryPanelGroup::~TCategoryPanelGroup()
{
    // The panels go while the group can still take them off its list.
    while (!fPanels.isEmpty())
        delete fPanels.last();
}

void TCategoryPanelGroup::SetHeaderHeight(int aValue)
{
    fHeaderHeight = std::max(0, aValue);
    ArrangePanels();
}

TCategoryPanel* TCategoryPanelGroup::CreatePanel(const QString& aCaption)
{
    auto* panel = new TCategoryPanel(this);
    panel->SetCaption(aCaption);
    // A new child widget counts as hidden until it is shown, and the layout skips hidden panels.
    panel->show();
    ArrangePanels();
    return panel;
}

int TCategoryPanelGroup::ClientHeight() const
{
    return contentsRect().height();
}

bool TCategoryPanelGroup::VertScrollBarVisible() const
{
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void TCategoryPanelGroup::SetVertScrollBarVisible(bool aValue)
{
    setVerticalScrollBarPolicy(aValue ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar takes its width from the viewport, so the panels need a new width.
    ArrangePanels();
}

void TCategoryPanelGroup::ArrangePanels()
{
    int top = 0;
    int width = viewport()->width();
    // All panels share one width: in a viewport of 300 with a surface that needs 340, each becomes
    // 340 wide. isHidden, unlike isVisible, does not depend on the window being shown already.
    for (TCategoryPanel* panel : fPanels)
        if (!panel->isHidden())
            width = std::max(width, panel->Surface()->minimumSizeHint().width());
    for (TCategoryPanel* panel : fPanels) {
        if (panel->isHidden())
            continue;
        // Panels of 200 and 24 put the third one at 224; the final sum is the content's height.
        const int h = panel->PanelHeight();
        panel->setGeometry(0, top, width, h);
        top += h;
    }
    fContent->resize(width, top);
}

void TCategoryPanelGroup::resizeEvent(QResizeEvent* aEvent)
{
    QScrollArea::resizeEvent(aEvent);
    ArrangePanels();
    // Switching a scroll bar resizes the viewport and can enter this handler again, so OnResize
    // has to settle on one state.
    if (OnResize)
        OnResize();
}

bool TCategoryPanelGroup::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // A panel shown or hidden moves the ones below it.
    if ((aEvent->type() == QEvent::ShowToParent || aEvent->type() == QEvent::HideToParent) &&
        fPanels.contains(qobject_cast<TCategoryPanel*>(aWatched)))
        ArrangePanels();
    return QScrollArea::eventFilter(aWatched, aEvent);
}
