// links: vesk_platform Qt6::Core
// Lease files of the DHCP clients are outside input: any bytes, read as a
// dhclient file and as a "KEY=value" file, give leases whose addresses are
// dotted IPv4 texts, or none, and never fault; read as a lease file's name,
// they give an interface name that ends it, or none.
#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckAddress(const QString& aText)
{
    in_addr a{};
    if (!aText.isEmpty() && ::inet_pton(AF_INET, aText.toLatin1().constData(), &a) != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    using vesk::platform::TSystemNetworkAdapterSource;
    const QByteArray bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    for (const auto& leases : {TSystemNetworkAdapterSource::ParseDhclientLeases(bytes),
                               TSystemNetworkAdapterSource::ParseKeyValueLease(bytes)}) {
        for (const auto& lease : leases) {
            if (lease.Server.isEmpty())
                std::abort(); // a lease without a server is never handed out
            CheckAddress(lease.Server);
            CheckAddress(lease.Address);
        }
    }
    // The same bytes as a lease file's name: the interface is the name's tail.
    const QString name = QString::fromUtf8(bytes);
    const QString interfaceName = TSystemNetworkAdapterSource::LeaseFileInterface(name);
    if (!interfaceName.isEmpty() && (!name.endsWith(interfaceName) || interfaceName.size() >= name.size()))
        std::abort();
    return 0;
}
