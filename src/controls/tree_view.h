#pragma once
#include <QTreeWidget>
#include <functional>

class TImageList;
class TTreeView;

// The stock tree view: nodes with a text, an image and a data pointer,
// selection, expansion, in-place editing of the text and a deletion event
// for every node that goes (so that whatever points at a node can forget it).

class TTreeNode : public QTreeWidgetItem
{
public:
    ~TTreeNode() override;

    TTreeView* TreeView() const { return fTreeView; }
    QString Text() const { return text(0); }
    void SetText(const QString& aValue) { setText(0, aValue); }
    void* Data() const { return fData; }
    void SetData(void* aValue) { fData = aValue; }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int aValue);
    int SelectedIndex() const { return fSelectedIndex; }
    void SetSelectedIndex(int aValue);

    TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }
    int Count() const { return childCount(); }
    TTreeNode* Item(int aIndex) const { return static_cast<TTreeNode*>(child(aIndex)); }
    int Index() const;
    int Level() const;
    bool HasChildren() const { return childCount() > 0; }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;

    bool Expanded() const { return isExpanded(); }
    void SetExpanded(bool aValue) { setExpanded(aValue); }
    void Expand(bool aRecurse);
    void Collapse(bool aRecurse);
    bool Selected() const;
    void SetSelected(bool aValue);
    void MakeVisible();
    void EditText();
    // Deletes the node with its children; the deletion event fires for each.
    void Delete();

private:
    friend class TTreeNodes;
    friend class TTreeView;
    explicit TTreeNode(TTreeView* aTreeView) : fTreeView(aTreeView) {}
    void UpdateIcon();

    TTreeView* fTreeView;
    void* fData = nullptr;
    int fImageIndex = -1;
    int fSelectedIndex = -1;
};

class TTreeNodes
{
public:
    TTreeView* Owner() const { return fOwner; }
    // All nodes of the tree.
    int Count() const;
    int TopLevelCount() const;
    TTreeNode* TopLevel(int aIndex) const;
    TTreeNode* GetFirstNode() const { return TopLevel(0); }

    // A node after the last sibling of aSibling (top level for nullptr).
    TTreeNode* AddObject(TTreeNode* aSibling, const QString& aText, void* aData);
    TTreeNode* Add(TTreeNode* aSibling, const QString& aText) { return AddObject(aSibling, aText, nullptr); }
    TTreeNode* AddChildObject(TTreeNode* aParent, const QString& aText, void* aData);
    TTreeNode* AddChild(TTreeNode* aParent, const QString& aText) { return AddChildObject(aParent, aText, nullptr); }
    // A node at aIndex below aParent (top level for nullptr).
    TTreeNode* InsertObject(TTreeNode* aParent, int aIndex, const QString& aText, void* aData);
    void Delete(TTreeNode* aNode);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeView;
    explicit TTreeNodes(TTreeView* aOwner) : fOwner(aOwner) {}

    TTreeView* fOwner;
};

class TTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TTreeView(QWidget* aParent = nullptr);
    ~TTreeView() override;

    TTreeNodes& Items() { return fItems; }
    const TTreeNodes& Items() const { return fItems; }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* aNode);
    TTreeNode* GetNodeAt(int aX, int aY) const;
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* aValue);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool aValue);

    std::function<void(TTreeNode* aNode)> OnChange;
    std::function<void(TTreeNode* aNode)> OnDeletion;
    std::function<void(TTreeNode* aNode, bool& aAllowEdit)> OnEditing;
    std::function<void(TTreeNode* aNode, QString& aText)> OnEdited;
    std::function<void()> OnDblClick;

protected:
    // Fires OnDblClick.
    void DblClick();
    // The stock double click expands or collapses the node and fires OnDblClick.
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    bool edit(const QModelIndex& aIndex, EditTrigger aTrigger, QEvent* aEvent) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;

    TTreeNodes fItems;
    TImageList* fImages = nullptr; // Not owned.
    bool fReadOnly = false;
    bool fEditing = false;
    int fUpdateCount = 0;
};
