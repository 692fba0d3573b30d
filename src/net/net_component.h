#pragma once
// Root classes of the networking components: an object with run-time type,
// and a component that owns the components created with it as owner, and
// tells registered components when it is freed.
#include <functional>
#include <vector>

class TNetObject
{
public:
    virtual ~TNetObject() = default;
};

enum TNetOperation { opInsert, opRemove };

// Sender-only event (the notify event of the components).
using TNetNotifyEvent = std::function<void(TNetObject* Sender)>;

class TNetComponent : public TNetObject
{
public:
    explicit TNetComponent(TNetComponent* AOwner);
    ~TNetComponent() override;
    TNetComponent(const TNetComponent&) = delete;
    TNetComponent& operator=(const TNetComponent&) = delete;

    TNetComponent* Owner() const { return fOwner; }
    int ComponentCount() const { return int(fComponents.size()); }
    TNetComponent* Component(int aIndex) const { return fComponents[size_t(aIndex)]; }
    bool IsDestroying() const { return fDestroying; }

    // AComponent's Notification (this, opRemove) runs when this component is freed.
    virtual void FreeNotification(TNetComponent* AComponent);
    virtual void RemoveFreeNotification(TNetComponent* AComponent);

protected:
    virtual void Notification(TNetComponent* AComponent, TNetOperation Operation);
    // Marks the component as being destroyed and frees what it owns; a
    // descendant calls it while its own fields are still intact.
    void DestroyComponents();

private:
    void InsertComponent(TNetComponent* AComponent);
    void RemoveComponent(TNetComponent* AComponent);
    void RemoveNotification(TNetComponent* AComponent);

    TNetComponent* fOwner = nullptr;
    std::vector<TNetComponent*> fComponents;
    std::vector<TNetComponent*> fFreeNotifies;
    bool fDestroying = false;
};
