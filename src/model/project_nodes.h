#pragma once
// The nodes of the project tree: the root of each store, user folders, the
// groups of system variables and reference nodes that each own one resource.
// Every node attached to the user interface has one entry in the main
// window's project tree view, kept in step with the model.
#include "model/resource_item_collection.h"
#include <functional>

class QTimer;
class TBaseNode;
class TTreeNode;
class TTreeView;

class TNodeList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TNodeList(TItem* aOwner = nullptr);

    TBaseNode* Get(int aIndex) const;
    void Put(int aIndex, TBaseNode* aNode);
    // The node that owns the list; nil for a loose list.
    TBaseNode* OwnerNode() const;

    bool CanExport() const override;
    int Insert(TResourceItem* aItem, int aPosition) override;
    void Remove(TResourceItem* aItem) override;
    const QMetaObject* GetChildItemClass() const override;

    // The incremental text search over the list's nodes (see TBaseNode).
    TBaseNode* FindNextByText(const QString& aText, TBaseNode* aStart, bool& aFound) const;
};

class TBaseNode : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Text READ GetText WRITE SetText)

public:
    explicit TBaseNode(TItem* aOwner = nullptr);
    ~TBaseNode() override;

    TNodeList* SubNodes() const { return fSubNodes; }
    TTreeNode* TreeNode() const { return fTreeNode; }

    // Virtual operations in slot order.
    virtual QString GetText() const;
    virtual void SetText(const QString& aValue);
    virtual QString GetTreeNodeText() const;
    // Plays the node's content; True when something was played.
    virtual bool DoUserPlay();
    // Appends the resources of aClass below the node.
    virtual void BuildCollection(TResourceItemCollection* aCollection, const QMetaObject* aClass);

    // Overrides.
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    bool CanExport() const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void Changed() override;
    int GetImageIndex() const override;
    bool DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding, int aModifierMode,
                      const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept) override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;

    // Tree view entries.
    void CreateTreeNode();
    void RemoveTreeNode();
    // The tree view deleted the entry by itself.
    void TreeNodeDestroyed() { fTreeNode = nullptr; }
    void UpdateTreeNodeText();

    // Starts in-place editing of the entry's text inside an undo step.
    bool DoUserRename(QObject* aControl);
    // A new non-owning collection of the resources of aClass below the node; the caller frees it.
    TResourceItemCollection* GetCollection(const QMetaObject* aClass);
    // The node whose sub-node list holds aItem; nil when it is in none.
    static TBaseNode* GetParentNode(const TItem* aItem);
    // The first node after aStart in depth-first order (this node first)
    // whose text contains aText, case-insensitive; aFound starts True without a start node.
    TBaseNode* FindNextByText(const QString& aText, TBaseNode* aStart, bool& aFound);

    // True for the root node of a store; the shared library's root or a project store's.
    bool IsRoot() const;
    bool IsGlobalRoot() const;
    bool IsProjectRoot() const;

protected:
    TTreeNode* fTreeNode = nullptr; // Not owned: the tree view owns its entries.
    TNodeList* fSubNodes;           // Owned.
};

class TFolderNode : public TBaseNode
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TFolderNode(TItem* aOwner = nullptr);
    static TFolderNode* CreateManual(const QString& aText);

    QString GetText() const override;
    void SetText(const QString& aValue) override;
    QString GetTreeNodeText() const override;
    QString GetDefaultName() const override;
    int GetImageIndex() const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
};

class TSystemVariableNode : public TBaseNode
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TSystemVariableNode(TItem* aOwner = nullptr);
    static const TPropertyTable<TSystemVariableNode>& Properties();
    ~TSystemVariableNode() override;
    static TSystemVariableNode* CreateManual(TSystemVariableNodeType aType);

    TSystemVariableNodeType Type() const { return fType; }
    // The date and time group's counted timer while attached; nil otherwise.
    QTimer* Timer() const { return fTimer; }
    // One tick of the timer: due variables refresh, the timer is set to fire
    // about 10 ms after the next whole second.
    void TimerTick();

    QString GetText() const override;
    QString GetDefaultName() const override;
    int GetImageIndex() const override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;

private:
    void FreeTimer();

    TSystemVariableNodeType fType = svntRoot;
    QTimer* fTimer = nullptr; // Owned (counted).
};

class TReferenceNode : public TBaseNode
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TReferenceNode(TItem* aOwner = nullptr);
    ~TReferenceNode() override;
    // A node owning aResource (its owner becomes the node).
    static TReferenceNode* CreateManual(TResourceItem* aResource);

    TResourceItem* Reference() const { return fReference; }

    QString GetText() const override;
    void SetText(const QString& aValue) override;
    QString GetTreeNodeText() const override;
    bool DoUserPlay() override;
    void BuildCollection(TResourceItemCollection* aCollection, const QMetaObject* aClass) override;

    TItem* FindByParams(const TFindParams& aParams) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    bool CanExport() const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void Changed() override;
    void OwnerChanged() override;
    bool BelongsToGlobalRepository() const override;
    int GetImageIndex() const override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    QString GetDefaultName() const override;
    TResourceItem* GetReference() override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;

    // What closes the designer window of a resource whose node left the tree
    // (page lists install it); nil does nothing.
    static void SetDetachedResourceHandler(std::function<void(TResourceItem* aResource)> aHandler);
    static bool HasDetachedResourceHandler();

private:
    void SetReferenceItem(TResourceItem* aResource);

    TResourceItem* fReference = nullptr; // Owned.
};

// Lets the model follow a project tree view: entries the view deletes by
// itself are forgotten, and an edited entry text renames its node.
void ConnectProjectTreeView(TTreeView* aTreeView);

void RegisterNodeClasses();
