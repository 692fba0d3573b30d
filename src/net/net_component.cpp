/*
 * Keeps ownership and free notices between components. An owner deletes the components on its list
 * when it goes, and a component that goes first takes itself off that list. FreeNotification
 * enters each side in the other's list, so either one can be freed first without leaving a
 * dangling entry. Nothing here locks; a class used from several threads has to add that.
 */
#include "net/net_component.h"

#include <algorithm>

TNetComponent::TNetComponent(TNetComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TNetComponent::~TNetComponent()
{
    DestroyComponents();
    // Tell everyone who asked; each may free or forget us.
    while (!fFreeNotifies.empty()) {
        // Both links are cut before the call, so the receiver may unregister or even free itself
        // in its Notification and the loop still ends.
        TNetComponent* other = fFreeNotifies.back();
        fFreeNotifies.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    if (fOwner)
        fOwner->RemoveComponent(this);
}

void TNetComponent::DestroyComponents()
{
    fDestroying = true;
    while (!fComponents.empty()) {
        // The child leaves the list and loses its owner before it is deleted, so its destructor
        // does not change this list. Children A, B, C go as C, B, A.
        TNetComponent* child = fComponents.back();
        fComponents.pop_back();
        child->fOwner = nullptr;
        delete child;
    }
}

void TNetComponent::InsertComponent(TNetComponent* AComponent)
{
    fComponents.push_back(AComponent);
    AComponent->fOwner = this;
}

void TNetComponent::RemoveComponent(TNetComponent* AComponent)
{
    auto it = std::find(fComponents.begin(), fComponents.end(), AComponent);
    if (it != fComponents.end())
        fComponents.erase(it);
    AComponent->fOwner = nullptr;
}

void TNetComponent::RemoveNotification(TNetComponent* AComponent)
{
    auto it = std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent);
    if (it != fFreeNotifies.end())
        fFreeNotifies.erase(it);
}

void TNetComponent::FreeNotification(TNetComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), AComponent) == fFreeNotifies.end())
        fFreeNotifies.push_back(AComponent);
    // Both sides know each other, so whichever goes first unhooks the other.
    if (std::find(AComponent->fFreeNotifies.begin(), AComponent->fFreeNotifies.end(), this)
        == AComponent->fFreeNotifies.end())
        AComponent->fFreeNotifies.push_back(this);
}

void TNetComponent::RemoveFreeNotification(TNetComponent* AComponent)
{
    if (!AComponent)
        return;
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TNetComponent::Notification(TNetComponent*, TNetOperation)
{
}
