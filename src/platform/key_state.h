#pragma once
#include <QtGlobal>
#include <memory>

// The modifier keys held now. The program asks through this service so that
// tests can hold keys without a keyboard.
namespace vesk::platform {

enum : quint32 { mkShift = 1, mkAlt = 2, mkCtrl = 4 };

class TKeyStateService
{
public:
    virtual ~TKeyStateService() = default;
    // Set of mkShift, mkAlt, mkCtrl.
    virtual quint32 ModifierKeys() const = 0;
};

// A service whose keys are set by hand (tests).
class TFixedKeyStateService : public TKeyStateService
{
public:
    explicit TFixedKeyStateService(quint32 aKeys = 0) : fKeys(aKeys) {}
    void SetModifierKeys(quint32 aKeys) { fKeys = aKeys; }
    quint32 ModifierKeys() const override { return fKeys; }

private:
    quint32 fKeys;
};

// The installed service, nullptr when none (the caller then asks the
// desktop). Takes ownership; nullptr removes it.
TKeyStateService* GetKeyStateService();
void SetKeyStateService(std::unique_ptr<TKeyStateService> aService);

} // namespace vesk::platform
