/*
 * A single-column tree over Qt's tree widget whose nodes carry a data pointer and image indices
 * and report their own deletion. Nodes are made in InsertObject, where both add methods end, and
 * removal runs the node destructor, which takes the subtree first. The selected node is Qt's
 * current item. An edit passes through edit(), which may refuse it and sets fEditing; the
 * itemChanged handler uses that flag to tell typed text from changes made by code.
 */
#include "controls/tree_view.h"

#include "controls/image_list.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

// The base destructor takes a node out of its parent, which is what ends the loop. OnDeletion thus
// hears of descendants before their ancestor, and a node reported has no children left but still
// its text and data.
TTreeNode::~TTreeNode()
{
    // Children first, while this node is still whole.
    while (childCount() > 0)
        delete child(childCount() - 1);
    if (fTreeView && fTreeView->OnDeletion)
        fTreeView->OnDeletion(this);
}

void TTreeNode::SetImageIndex(int aValue)
{
    fImageIndex = aValue;
    UpdateIcon();
}

void TTreeNode::SetSelectedIndex(int aValue)
{
    fSelectedIndex = aValue;
    UpdateIcon();
}

void TTreeNode::UpdateIcon()
{
    const TImageList* images = fTreeView ? fTreeView->fImages : nullptr;
    if (!images) {
        setIcon(0, QIcon());
        return;
    }
    QIcon icon(images->Image(fImageIndex));
    // A negative selected index means the normal image: with image 3, selected -1 gives 3 in both
    // states, selected 5 gives 5. Adding it even when equal keeps Qt from deriving a tinted one.
    const QPixmap selected = images->Image(fSelectedIndex < 0 ? fImageIndex : fSelectedIndex);
    if (!selected.isNull())
        icon.addPixmap(selected, QIcon::Selected);
    setIcon(0, icon);
}

int TTreeNode::Index() const
{
    if (QTreeWidgetItem* p = parent())
        return p->indexOfChild(const_cast<TTreeNode*>(this));
    return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode*>(this)) : -1;
}

int TTreeNode::Level() const
{
    int level = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        ++level;
    return level;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    const int i = Index();
    if (QTreeWidgetItem* p = parent())
        return static_cast<TTreeNode*>(p->child(i + 1));
    return treeWidget() ? static_cast<TTreeNode*>(treeWidget()->topLevelItem(i + 1)) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    const int i = Index();
    // Covers the first sibling (0) and a node in no tree (-1).
    if (i <= 0)
        return nullptr;
    if (QTreeWidgetItem* p = parent())
        return static_cast<TTreeNode*>(p->child(i - 1));
    return treeWidget() ? static_cast<TTreeNode*>(treeWidget()->topLevelItem(i - 1)) : nullptr;
}

void TTreeNode::Expand(bool aRecurse)
{
    setExpanded(true);
    if (aRecurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool aRecurse)
{
    setExpanded(false);
    // Descendants are collapsed too, so expanding this node again shows just its direct children.
    if (aRecurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Collapse(true);
}

bool TTreeNode::Selected() const
{
    return fTreeView && fTreeView->currentItem() == this;
}

void TTreeNode::SetSelected(bool aValue)
{
    if (!fTreeView)
        return;
    // Deselecting a node that is not the current one leaves the selection alone.
    if (aValue)
        fTreeView->SetSelected(this);
    else if (Selected())
        fTreeView->SetSelected(nullptr);
}

void TTreeNode::MakeVisible()
{
    for (QTreeWidgetItem* p = parent(); p; p = p->parent())
        p->setExpanded(true);
    if (fTreeView)
        fTreeView->scrollToItem(this);
}

void TTreeNode::EditText()
{
    if (!fTreeView)
        return;
    fTreeView->setFocus();
    // editItem comes back through TTreeView::edit, so read-only and OnEditing apply here too.
    fTreeView->editItem(this, 0);
}

void TTreeNode::Delete()
{
    delete this;
}

int TTreeNodes::Count() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(fOwner); *it; ++it)
        ++n;
    return n;
}

int TTreeNodes::TopLevelCount() const
{
    return fOwner->topLevelItemCount();
}

TTreeNode* TTreeNodes::TopLevel(int aIndex) const
{
    return static_cast<TTreeNode*>(fOwner->topLevelItem(aIndex));
}

// aSibling only picks the level: among three siblings the node goes to index 3, the end, not next
// to aSibling. Null means top level.
TTreeNode* TTreeNodes::AddObject(TTreeNode* aSibling, const QString& aText, void* aData)
{
    TTreeNode* parent = aSibling ? aSibling->Parent() : nullptr;
    const int count = parent ? parent->childCount() : fOwner->topLevelItemCount();
    return InsertObject(parent, count, aText, aData);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* aParent, const QString& aText, void* aData)
{
    const int count = aParent ? aParent->childCount() : fOwner->topLevelItemCount();
    return InsertObject(aParent, count, aText, aData);
}

// An index out of range is clamped: among 3 children 10 becomes 3 and -1 becomes 0. aData is
// stored as it is; the node's destructor does not free it.
TTreeNode* TTreeNodes::InsertObject(TTreeNode* aParent, int aIndex, const QString& aText, void* aData)
{
    auto* node = new TTreeNode(fOwner);
    node->setText(0, aText);
    node->fData = aData;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    if (aParent)
        aParent->insertChild(std::clamp(aIndex, 0, aParent->childCount()), node);
    else
        fOwner->insertTopLevelItem(std::clamp(aIndex, 0, fOwner->topLevelItemCount()), node);
    node->UpdateIcon();
    return node;
}

void TTreeNodes::Delete(TTreeNode* aNode)
{
    delete aNode;
}

void TTreeNodes::Clear()
{
    while (fOwner->topLevelItemCount() > 0)
        delete fOwner->topLevelItem(fOwner->topLevelItemCount() - 1);
}

// Calls nest: after two BeginUpdate the first EndUpdate leaves the count at 1 and painting off. A
// surplus EndUpdate is ignored.
void TTreeNodes::BeginUpdate()
{
    if (fOwner->fUpdateCount++ == 0)
        fOwner->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    if (fOwner->fUpdateCount > 0 && --fOwner->fUpdateCount == 0)
        fOwner->setUpdatesEnabled(true);
}

TTreeView::TTreeView(QWidget* aParent) : QTreeWidget(aParent), fItems(this)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aCurrent, QTreeWidgetItem*) {
        // Selected() goes by the current item; this keeps the highlight on it.
        if (aCurrent)
            aCurrent->setSelected(true);
        if (OnChange)
            OnChange(static_cast<TTreeNode*>(aCurrent));
    });
    // The edited text reaches OnEdited before it is kept.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* aItem, int) {
        if (!fEditing)
            return;
        // Cleared first, so that changes OnEdited makes to nodes are not taken for another edit.
        fEditing = false;
        auto* node = static_cast<TTreeNode*>(aItem);
        QString text = node->text(0);
        if (OnEdited) {
            OnEdited(node, text);
            // The node already holds the typed text; writing back what OnEdited left in text must
            // not raise a second itemChanged.
            const QSignalBlocker block(this);
            node->setText(0, text);
        }
    });
    // A cancelled edit raises no itemChanged; without this the next change by code would pass for
    // typed text.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { fEditing = false; });
}

// Left to the base destructor, the nodes would go after OnDeletion, a member of this class, is
// destroyed.
TTreeView::~TTreeView()
{
    // Nodes go while the view can still report their deletion.
    fItems.Clear();
}

TTreeNode* TTreeView::Selected() const
{
    return static_cast<TTreeNode*>(currentItem());
}

void TTreeView::SetSelected(TTreeNode* aNode)
{
    if (aNode)
        setCurrentItem(aNode);
    else {
        setCurrentItem(nullptr);
        clearSelection();
    }
}

TTreeNode* TTreeView::GetNodeAt(int aX, int aY) const
{
    return static_cast<TTreeNode*>(itemAt(aX, aY));
}

void TTreeView::SetImages(TImageList* aValue)
{
    // Null takes the icons off the nodes and leaves the icon size as it was.
    fImages = aValue;
    if (aValue)
        setIconSize({aValue->Width(), aValue->Height()});
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        static_cast<TTreeNode*>(*it)->UpdateIcon();
}

void TTreeView::SetReadOnly(bool aValue)
{
    fReadOnly = aValue;
}

void TTreeView::DblClick()
{
    if (OnDblClick)
        OnDblClick();
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* aEvent)
{
    QTreeWidget::mouseDoubleClickEvent(aEvent);
    DblClick();
}

bool TTreeView::edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent)
{
    // Qt passes NoEditTriggers to hand mouse events to the delegate, not to start an edit, so such
    // calls skip the checks and leave fEditing alone.
    if (aTrigger != NoEditTriggers) {
        if (fReadOnly)
            return false;
        auto* node = static_cast<TTreeNode*>(itemFromIndex(aIndex));
        bool allow = node != nullptr;
        if (allow && OnEditing)
            OnEditing(node, allow);
        if (!allow)
            return false;
    }
    const bool started = QTreeWidget::edit(aIndex, aTrigger, aEvent);
    if (started && aTrigger != NoEditTriggers)
        fEditing = true;
    return started;
}
