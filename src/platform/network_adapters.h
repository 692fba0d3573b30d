#pragma once
#include "platform/ip_address.h"
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

// The computer's network adapters as the program offers them to the system
// variables: one current adapter, chosen by its interface index.
namespace vesk::platform {

class TRegistry;

// One adapter as the source reports it; addresses as dotted texts.
struct TNetworkAdapterInfo
{
    QString Description;
    int Type = 0;  // 6 Ethernet, 23 PPP, 24 loopback, 71 wireless, 1 other
    int Index = 0; // interface index
    QByteArray MACAddress;
    QString IPAddress, SubnetMask, Gateway, DHCPServer;
};

// Where the adapters come from; tests install their own.
class TNetworkAdapterSource
{
public:
    virtual ~TNetworkAdapterSource() = default;
    // False when the enumeration failed.
    virtual bool Enumerate(QList<TNetworkAdapterInfo>& aAdapters) = 0;
};

// Where the DHCP clients keep their leases; tests point them at fixtures.
struct TDhcpLeaseFolders
{
    // systemd-networkd: one file per interface, named by its index ("KEY=value" lines).
    QString Networkd = QStringLiteral("/run/systemd/netif/leases");
    // dhclient: "dhclient*.leases" with "lease { ... }" blocks, the newest last.
    QString Dhclient = QStringLiteral("/var/lib/dhcp");
    // NetworkManager: "internal-<uuid>-<interface>.lease" of its own client
    // ("KEY=value"), "dhclient-<uuid>-<interface>.lease" of dhclient.
    QString NetworkManager = QStringLiteral("/var/lib/NetworkManager");
};

// One lease as a lease file tells it; texts as written there (empty: not named).
struct TDhcpLease
{
    QString Interface;
    QString Address;
    QString Server;
};

// The system's adapters: getifaddrs for names, indexes, hardware and IPv4
// addresses, the routing table for the default gateway, the DHCP clients'
// lease files for the DHCP server. Loopback is left out.
class TSystemNetworkAdapterSource : public TNetworkAdapterSource
{
public:
    TSystemNetworkAdapterSource() = default;
    explicit TSystemNetworkAdapterSource(const TDhcpLeaseFolders& aLeaseFolders) : fLeaseFolders(aLeaseFolders) {}

    bool Enumerate(QList<TNetworkAdapterInfo>& aAdapters) override;
    // The default gateways by interface name from a routing table in the
    // kernel's text form (tests hand in their own).
    static QList<QPair<QString, quint32>> ParseRouteTable(const QByteArray& aText);

    // The DHCP server of an adapter (interface index and name, its IPv4
    // address text) from the lease files below aFolders; empty when none
    // is found. A lease for another address than the adapter's is an old one.
    static QString FindDHCPServer(const TDhcpLeaseFolders& aFolders, int aIndex, const QString& aName,
                                  const QString& aAddress);
    // The interface a lease file is named for ("dhclient.eth0", "internal-<uuid>-br-eth0"
    // without extension give "eth0" and "br-eth0"); empty when the name tells none.
    static QString LeaseFileInterface(const QString& aBaseName);
    // The leases of a "KEY=value" file (systemd-networkd, NetworkManager's own client): at most one.
    static QList<TDhcpLease> ParseKeyValueLease(const QByteArray& aText);
    // The leases of a dhclient file, in file order (the newest last).
    static QList<TDhcpLease> ParseDhclientLeases(const QByteArray& aText);

private:
    TDhcpLeaseFolders fLeaseFolders;
};

TNetworkAdapterSource& GetNetworkAdapterSource();
// Takes ownership; nullptr restores the system source.
void SetNetworkAdapterSource(std::unique_ptr<TNetworkAdapterSource> aSource);

class TNetworkAdapter
{
public:
    explicit TNetworkAdapter(const TNetworkAdapterInfo& aInfo);

    const QString& Name() const { return fName; }
    int Type() const { return fType; }
    int Index() const { return fIndex; }
    const TMACAddress& MACAddress() const { return fMACAddress; }
    quint32 IPAddress() const { return fIPAddress; }
    quint32 SubnetMask() const { return fSubnetMask; }
    quint32 DefaultGateway() const { return fDefaultGateway; }
    quint32 DHCPServer() const { return fDHCPServer; }
    // True with an IPv4 address.
    bool Connected() const { return fIPAddress != 0; }
    // "name, index, MAC, ip, mask, gateway, dhcp".
    QString AsText() const;

private:
    QString fName;
    int fType = 0;
    int fIndex = 0;
    TMACAddress fMACAddress{};
    quint32 fIPAddress = 0;
    quint32 fSubnetMask = 0;
    quint32 fDefaultGateway = 0;
    quint32 fDHCPServer = 0;
};

// The program-wide adapter list (one at a time; main thread only).
class TNetworkAdapterList
{
public:
    // Enumerates at once and becomes the program-wide list.
    TNetworkAdapterList();
    ~TNetworkAdapterList();
    TNetworkAdapterList(const TNetworkAdapterList&) = delete;
    TNetworkAdapterList& operator=(const TNetworkAdapterList&) = delete;

    int Count() const { return int(fAdapters.size()); }
    TNetworkAdapter* Get(int aIndex) const
    {
        return aIndex >= 0 && aIndex < Count() ? fAdapters[size_t(aIndex)].get() : nullptr;
    }
    TNetworkAdapter* CurrentAdapter() const { return fCurrentAdapter; }
    // The current adapter's interface index, -1 without one.
    int GetCurrentAdapterIndex() const;
    // The first adapter with that interface index becomes current (none when no adapter has it).
    void SetCurrentAdapterIndex(int aIndex);
    int DefaultAdapterIndex() const { return fDefaultAdapterIndex; }
    void SetDefaultAdapterIndex(int aIndex) { fDefaultAdapterIndex = aIndex; }

    // Enumerates again; the current adapter survives by its interface index,
    // else the first adapter becomes current.
    void UpdateAdapterList();
    // Refreshes; with aOnlyWhenNecessary and exactly one adapter that one
    // becomes current when connected, else an error box. No adapter: an error
    // box. Several: False (no choice is offered).
    bool NetworkSelect(bool aOnlyWhenNecessary, bool aUnused);
    // Refreshes; True when the current adapter is connected, else NetworkSelect(True, ...).
    bool Online(bool aUnused);
    // Refreshes; "Anzahl=%d, Aktiv=%d" CR, then per adapter the prefix, its text and CR.
    QString AsText(const QString& aPrefix);

    // "NetworkAdapterList.DefaultAdapter.Index" of the open key's section aSection.
    void LoadFromRegistry(TRegistry& aRegistry, const QString& aSection);
    void SaveToRegistry(TRegistry& aRegistry, const QString& aSection);

private:
    std::vector<std::unique_ptr<TNetworkAdapter>> fAdapters;
    TNetworkAdapter* fCurrentAdapter = nullptr; // Not owned: one of fAdapters.
    int fDefaultAdapterIndex = -1;
};

// The program-wide list; nil before it is made and after it is freed.
TNetworkAdapterList* GetNetworkAdapterList();

} // namespace vesk::platform
