/*
 * Finds the machine's network interfaces with their IPv4 data and keeps one of them as the current
 * adapter. UpdateAdapterList asks the installed source for TNetworkAdapterInfo texts and turns
 * each into a TNetworkAdapter with numeric addresses. The system source joins getifaddrs, the
 * kernel's routing table and the DHCP clients' lease files by interface name or index. Adapter
 * pointers end with the next UpdateAdapterList, which NetworkSelect, Online and AsText also call;
 * the interface index is what stays usable across it. A list registers itself for
 * GetNetworkAdapterList, and the registry keeps the default and current index.
 */
#include "platform/network_adapters.h"
#include "platform/ui_text.h"

#include "platform/prompt_service.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QUuid>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace vesk::platform {

namespace {

// Guards the gSource pointer only; an enumeration runs on the source after the lock is released.
QMutex gSourceMutex;
std::unique_ptr<TNetworkAdapterSource> gSource;
// Not owned and not locked: the list sets it in its constructor and takes it back in its
// destructor.
TNetworkAdapterList* gAdapterList = nullptr;

// The adapter type numbers of the platform's IP helper.
int AdapterType(unsigned short aHardwareType, const QString& aName)
{
    switch (aHardwareType) {
    case ARPHRD_LOOPBACK: return 24;
    case ARPHRD_PPP: return 23;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP: return 71;
    // Linux wireless drivers commonly report the Ethernet hardware type too, so the number alone
    // cannot tell them apart. The kernel's "wireless" entry decides: if
    // /sys/class/net/wlan0/wireless exists, wlan0 gives 71, otherwise 6.
    case ARPHRD_ETHER: {
        struct stat st {};
        const QByteArray wireless = QFile::encodeName(QStringLiteral("/sys/class/net/%1/wireless").arg(aName));
        return ::stat(wireless.constData(), &st) == 0 ? 71 : 6;
    }
    default: return 1;
    }
}

// Empty for a null address or another family. Enumerate relies on this for the netmask, which
// getifaddrs may leave null.
QString Ipv4Text(const sockaddr* aAddress)
{
    if (!aAddress || aAddress->sa_family != AF_INET)
        return QString();
    const auto* in = reinterpret_cast<const sockaddr_in*>(aAddress);
    // s_addr holds the first octet in its first byte: the program's layout on a
    // little-endian machine; spelled out to hold on any.
    const auto* b = reinterpret_cast<const quint8*>(&in->sin_addr.s_addr);
    return IPAddressToText(MakeIPAddress(b[0], b[1], b[2], b[3]), 0);
}

// Lease files hold a few hundred bytes; what lies beyond this is no lease.
constexpr qint64 kMaxLeaseFile = 1024 * 1024;

// A file that cannot be opened reads as empty, which both parsers turn into "no lease", so an
// unreadable file does not stop the search.
QByteArray ReadLeaseFile(const QString& aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.read(kMaxLeaseFile) : QByteArray();
}

// The text when it is a dotted IPv4 address, else empty.
QString Ipv4OrEmpty(const QByteArray& aText)
{
    const QByteArray text = aText.trimmed();
    in_addr address{};
    return ::inet_pton(AF_INET, text.constData(), &address) == 1 ? QString::fromLatin1(text) : QString();
}

} // namespace

// Source ---------------------------------------------------------------------

QList<TDhcpLease> TSystemNetworkAdapterSource::ParseKeyValueLease(const QByteArray& aText)
{
    TDhcpLease lease;
    for (const QByteArray& raw : aText.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        // indexOf gives -1 without a "=" and 0 with nothing before it; neither line has a usable
        // key.
        if (line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        QByteArray value = line.mid(equals + 1).trimmed();
        // The size check keeps a value that is one single quote from counting as both its opening
        // and its closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (key == "ADDRESS")
            lease.Address = Ipv4OrEmpty(value);
        else if (key == "SERVER_ADDRESS")
            lease.Server = Ipv4OrEmpty(value);
    }
    // Only the server is of use to FindDHCPServer, so a lease without it is dropped. Interface
    // stays empty here, hence the caller has to know from the file's name which adapter it belongs
    // to.
    if (lease.Server.isEmpty())
        return {};
    return {lease};
}

QList<TDhcpLease> TSystemNetworkAdapterSource::ParseDhclientLeases(const QByteArray& aText)
{
    // Statements end with ";", blocks are braced, "#" starts a comment, a
    // quoted text is one word. Only the statements right inside a "lease"
    // block count (DHCPv6 blocks and nested ones are passed over).
    QList<TDhcpLease> leases;
    QList<QByteArray> words;
    QByteArray word;
    // Number of open braces: 0 outside, 1 right inside a block, 2 and more in nested blocks.
    int depth = 0;
    bool inLease = false;
    TDhcpLease lease;
    auto endWord = [&] {
        if (!word.isEmpty())
            words << word;
        word.clear();
    };
    auto statement = [&] {
        endWord();
        if (inLease && depth == 1 && words.size() >= 2) {
            if (words[0] == "interface")
                lease.Interface = QString::fromUtf8(words[1]);
            else if (words[0] == "fixed-address")
                lease.Address = Ipv4OrEmpty(words[1]);
            else if (words[0] == "option" && words[1] == "dhcp-server-identifier" && words.size() >= 3)
                lease.Server = Ipv4OrEmpty(words[2]);
        }
        words.clear();
    };
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c == '"') {
            // Quoted characters go straight into the word, so blanks, semicolons, braces and "#"
            // inside quotes have no effect. The loop stops on the closing quote and the outer loop
            // steps past it; a backslash is dropped and the character after it kept, even if that
            // is a quote.
            for (++i; i < aText.size() && aText[i] != '"'; ++i) {
                if (aText[i] == '\\' && i + 1 < aText.size())
                    ++i;
                word += aText[i];
            }
        } else if (c == '#') {
            // Stops in front of the line feed, so that the outer loop still sees it and ends the
            // word before the comment.
            while (i + 1 < aText.size() && aText[i + 1] != '\n')
                ++i;
        } else if (c == '{') {
            endWord();
            if (depth == 0) {
                // Only a block headed by the single word "lease" counts, so "lease6 {" is passed
                // over. The lease is reset here, or values of the previous block would carry over
                // into one that does not name them.
                inLease = words.size() == 1 && words[0] == "lease";
                lease = {};
            }
            words.clear();
            ++depth;
        } else if (c == '}') {
            // Must run before the depth is lowered: a last statement without ";" is still at depth
            // 1 and counts.
            statement();
            // The check against 0 keeps a stray closing brace from making the depth negative,
            // after which no later block would be recognised.
            if (depth > 0 && --depth == 0 && inLease) {
                if (!lease.Server.isEmpty())
                    leases << lease;
                inLease = false;
            }
        } else if (c == ';') {
            statement();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            endWord();
        } else {
            word += c;
        }
    }
    // A lease whose closing brace never came, as in a file cut off while being written, is not in
    // the result.
    return leases;
}

QString TSystemNetworkAdapterSource::LeaseFileInterface(const QString& aBaseName)
{
    // "dhclient.eth0", "dhclient6.eth0": the interface after the first dot.
    for (const QLatin1String prefix : {QLatin1String("dhclient."), QLatin1String("dhclient6.")})
        if (aBaseName.startsWith(prefix))
            return aBaseName.mid(prefix.size());
    // "internal-<uuid>-eth0", "dhclient-<uuid>-eth0": interface names may hold
    // hyphens themselves ("br-eth0"), so the connection's id is taken whole.
    qsizetype start = -1;
    // At most one prefix can match, since "dhclient-" and "dhclient6-" already differ before the
    // hyphen.
    for (const QLatin1String prefix : {QLatin1String("internal-"), QLatin1String("dhclient-"), QLatin1String("dhclient6-")})
        if (aBaseName.startsWith(prefix))
            start = prefix.size();
    if (start < 0)
        return {};
    const QString rest = aBaseName.mid(start);
    constexpr qsizetype cUuidLength = 36;
    // The id itself holds hyphens, so cutting at the first one would return part of it. In
    // "internal-<uuid>-br-eth0" the id fills positions 0 to 35 of rest, the hyphen is at 36 and
    // mid(37) gives "br-eth0". The length test demands at least one character after that hyphen.
    if (rest.size() >= cUuidLength && !QUuid::fromString(QStringView(rest).left(cUuidLength)).isNull())
        return rest.size() > cUuidLength + 1 && rest.at(cUuidLength) == QLatin1Char('-') ? rest.mid(cUuidLength + 1)
                                                                                         : QString();
    // An id of another form ends at its first hyphen.
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : rest.mid(dash + 1);
}

QString TSystemNetworkAdapterSource::FindDHCPServer(const TDhcpLeaseFolders& aFolders, int aIndex, const QString& aName,
                                                    const QString& aAddress)
{
    // The newest lease of the adapter wins: the newest file, and in a file
    // the last lease (dhclient appends each new one).
    QString server;
    // Time of the file that server was taken from; it has a meaning only once server is set.
    QDateTime newest;
    // Checks the leases of one file against the best found so far. aFileIsTheAdapters says that
    // the file's name or folder entry already ties it to this adapter; it matters only for leases
    // that name no interface themselves.
    auto consider = [&](const QList<TDhcpLease>& aLeases, const QFileInfo& aFile, bool aFileIsTheAdapters) {
        const QDateTime stamp = aFile.lastModified();
        for (const TDhcpLease& lease : aLeases) {
            const bool forIt = lease.Interface.isEmpty() ? aFileIsTheAdapters : lease.Interface == aName;
            if (!forIt || lease.Server.isEmpty())
                continue;
            // Rejects a lease only when both addresses are known and differ; a missing one on
            // either side proves nothing.
            if (!aAddress.isEmpty() && !lease.Address.isEmpty() && lease.Address != aAddress)
                continue;
            if (server.isEmpty() || !(stamp < newest)) {
                server = lease.Server;
                newest = stamp;
            }
        }
    };
    if (!aFolders.Networkd.isEmpty() && aIndex > 0) {
        const QFileInfo file(aFolders.Networkd + QLatin1Char('/') + QString::number(aIndex));
        if (file.isFile())
            consider(ParseKeyValueLease(ReadLeaseFile(file.filePath())), file, true);
    }
    // The remaining folders are matched by interface name, which the index lookup above did not
    // need.
    if (aName.isEmpty())
        return server;
    if (!aFolders.NetworkManager.isEmpty()) {
        for (const QFileInfo& file : QDir(aFolders.NetworkManager).entryInfoList({QStringLiteral("*.lease")}, QDir::Files)) {
            if (LeaseFileInterface(file.completeBaseName()) != aName)
                continue;
            const QByteArray text = ReadLeaseFile(file.filePath());
            // Both clients' files lie in this folder with the same extension; the start of the
            // file name tells which format is inside.
            consider(file.fileName().startsWith(QLatin1String("dhclient")) ? ParseDhclientLeases(text)
                                                                           : ParseKeyValueLease(text),
                     file, true);
        }
    }
    if (!aFolders.Dhclient.isEmpty()) {
        const QStringList patterns{QStringLiteral("dhclient*.leases"), QStringLiteral("dhclient*.lease")};
        for (const QFileInfo& file : QDir(aFolders.Dhclient).entryInfoList(patterns, QDir::Files)) {
            // "dhclient.eth0.leases", "dhclient-<uuid>-eth0.lease": the file of one interface.
            const bool named = LeaseFileInterface(file.completeBaseName()) == aName;
            consider(ParseDhclientLeases(ReadLeaseFile(file.filePath())), file, named);
        }
    }
    return server;
}

QList<QPair<QString, quint32>> TSystemNetworkAdapterSource::ParseRouteTable(const QByteArray& aText)
{
    // "Iface Destination Gateway Flags ..." with addresses as the kernel's
    // hexadecimal of the address bytes read in host order.
    QList<QPair<QString, quint32>> gateways;
    const QList<QByteArray> lines = aText.split('\n');
    // Starts at 1 because the first line holds the column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 4)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const quint32 destination = f[1].toUInt(&ok1, 16);
        const quint32 gateway = f[2].toUInt(&ok2, 16);
        const quint32 flags = f[3].toUInt(&ok3, 16);
        constexpr quint32 cRouteUp = 0x1, cRouteGateway = 0x2;
        // Keeps default routes only: destination 0, a gateway given, and both flag bits set. Flags
        // 0003 pass, while 0001, a directly reached network, does not.
        if (!ok1 || !ok2 || !ok3 || destination != 0 || gateway == 0 || (flags & (cRouteUp | cRouteGateway)) != (cRouteUp | cRouteGateway))
            continue;
        const quint8 b[4] = {quint8(gateway), quint8(gateway >> 8), quint8(gateway >> 16), quint8(gateway >> 24)};
        const quint32 le = quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
        // On a big-endian host the text holds the bytes the other way round.
        const quint32 address = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? le : MakeIPAddress(b[3], b[2], b[1], b[0]);
        gateways.append({QString::fromLocal8Bit(f[0]), address});
    }
    return gateways;
}

bool TSystemNetworkAdapterSource::Enumerate(QList<TNetworkAdapterInfo>& aAdapters)
{
    aAdapters.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    // The first pass creates one entry per interface from its packet address, the second adds IPv4
    // data to entries that exist. Two passes are needed because the order of the getifaddrs list
    // is not something to rely on.
    QMap<int, TNetworkAdapterInfo> byIndex; // ordered by interface index
    QMap<QString, int> indexByName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            TNetworkAdapterInfo& info = byIndex[ll->sll_ifindex];
            info.Description = name.left(132);
            info.Index = ll->sll_ifindex;
            info.Type = AdapterType(ll->sll_hatype, name);
            // The buffer in sockaddr_ll can hold longer hardware addresses, but TNetworkAdapter
            // keeps six bytes.
            info.MACAddress = QByteArray(reinterpret_cast<const char*>(ll->sll_addr), qMin<int>(ll->sll_halen, 6));
            indexByName.insert(name, ll->sll_ifindex);
        }
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto it = indexByName.constFind(QString::fromLocal8Bit(a->ifa_name));
        // Loopback was left out of the first pass, so its IPv4 address finds no index here and is
        // skipped.
        if (it == indexByName.constEnd())
            continue;
        TNetworkAdapterInfo& info = byIndex[it.value()];
        if (!info.IPAddress.isEmpty())
            continue; // the first address of the adapter
        info.IPAddress = Ipv4Text(a->ifa_addr);
        info.SubnetMask = Ipv4Text(a->ifa_netmask);
    }
    ::freeifaddrs(list);
    QFile route(QStringLiteral("/proc/net/route"));
    if (route.open(QIODevice::ReadOnly)) {
        for (const auto& [iface, gateway] : ParseRouteTable(route.readAll())) {
            const auto it = indexByName.constFind(iface);
            // The first default route listed for an interface is kept; further ones do not
            // overwrite it.
            if (it != indexByName.constEnd() && byIndex[it.value()].Gateway.isEmpty())
                byIndex[it.value()].Gateway = IPAddressToText(gateway, 0);
        }
    }
    for (TNetworkAdapterInfo& info : byIndex) {
        // Runs last because it needs the IPv4 address to reject old leases. The name is looked up
        // by index rather than taken from Description, which is cut to 132 characters.
        info.DHCPServer = FindDHCPServer(fLeaseFolders, info.Index, indexByName.key(info.Index), info.IPAddress);
        aAdapters.append(info);
    }
    return true;
}

TNetworkAdapterSource& GetNetworkAdapterSource()
{
    // The lock makes sure that two first callers do not both create the source. The returned
    // reference is used without it and is valid until the next SetNetworkAdapterSource.
    QMutexLocker lock(&gSourceMutex);
    if (!gSource)
        gSource = std::make_unique<TSystemNetworkAdapterSource>();
    return *gSource;
}

// Destroys the previous source, so it must not run while an enumeration or a reference from
// GetNetworkAdapterSource is in use.
void SetNetworkAdapterSource(std::unique_ptr<TNetworkAdapterSource> aSource)
{
    QMutexLocker lock(&gSourceMutex);
    gSource = std::move(aSource);
}

// Adapter --------------------------------------------------------------------

TNetworkAdapter::TNetworkAdapter(const TNetworkAdapterInfo& aInfo)
    : fName(aInfo.Description.left(132)), fType(aInfo.Type), fIndex(aInfo.Index)
{
    // A shorter or missing hardware address leaves the remaining bytes at zero, their initial
    // value.
    for (int i = 0; i < qMin<int>(int(aInfo.MACAddress.size()), 6); ++i)
        fMACAddress[size_t(i)] = quint8(aInfo.MACAddress[i]);
    fIPAddress = TextToIPAddress(aInfo.IPAddress, 0);
    fSubnetMask = TextToIPAddress(aInfo.SubnetMask, 0);
    fDefaultGateway = TextToIPAddress(aInfo.Gateway, 0);
    fDHCPServer = TextToIPAddress(aInfo.DHCPServer, 0);
}

QString TNetworkAdapter::AsText() const
{
    // Each arg call fills the lowest marker still open, so the calls have to follow the order of
    // the fields.
    return QStringLiteral("%1, %2, %3, %4, %5, %6, %7")
        .arg(fName.trimmed())
        .arg(fIndex)
        .arg(MACAddressToText(fMACAddress, false), IPAddressToText(fIPAddress, 0), IPAddressToText(fSubnetMask, 0),
             IPAddressToText(fDefaultGateway, 0), IPAddressToText(fDHCPServer, 0));
}

// List -----------------------------------------------------------------------

TNetworkAdapterList::TNetworkAdapterList()
{
    // No adapter is current yet, so this first run normally ends with the first adapter as the
    // current one.
    UpdateAdapterList();
    gAdapterList = this;
}

TNetworkAdapterList::~TNetworkAdapterList()
{
    fCurrentAdapter = nullptr;
    fAdapters.clear();
    // If a later list has registered itself meanwhile, it stays registered.
    if (gAdapterList == this)
        gAdapterList = nullptr;
}

int TNetworkAdapterList::GetCurrentAdapterIndex() const
{
    return fCurrentAdapter ? fCurrentAdapter->Index() : -1;
}

void TNetworkAdapterList::SetCurrentAdapterIndex(int aIndex)
{
    // Cleared first, so an index that no adapter has leaves none current instead of the old one.
    fCurrentAdapter = nullptr;
    for (const auto& a : fAdapters)
        if (a->Index() == aIndex) {
            fCurrentAdapter = a.get();
            return;
        }
}

void TNetworkAdapterList::UpdateAdapterList()
{
    // Read before the adapters are freed, as fCurrentAdapter points into them. With index 3
    // current and 2 and 3 found again, 3 stays current; if only 2 is left, 2 takes over. A failed
    // enumeration leaves an empty list and index -1.
    const int current = GetCurrentAdapterIndex();
    fCurrentAdapter = nullptr;
    fAdapters.clear();
    QList<TNetworkAdapterInfo> infos;
    if (GetNetworkAdapterSource().Enumerate(infos))
        for (const TNetworkAdapterInfo& info : infos)
            fAdapters.push_back(std::make_unique<TNetworkAdapter>(info));
    SetCurrentAdapterIndex(current);
    if (!fCurrentAdapter && !fAdapters.empty())
        fCurrentAdapter = fAdapters.front().get();
}

bool TNetworkAdapterList::NetworkSelect(bool aOnlyWhenNecessary, bool)
{
    UpdateAdapterList();
    // Shows the text in an error box with only an OK button; the callers below then return False.
    auto error = [](const QString& aText) {
        TPromptRequest r;
        r.kind = TPromptKind::pkError;
        r.buttons = TPromptButtons::pbOK;
        r.text = aText;
        GetPromptService().MessageBox(r);
    };
    if (fAdapters.empty()) {
        error(TUiText::tr("Es wurde kein Netzwerkadapter gefunden!"));
        return false;
    }
    if (aOnlyWhenNecessary && fAdapters.size() == 1) {
        TNetworkAdapter* only = fAdapters.front().get();
        if (only->Connected()) {
            fCurrentAdapter = only;
            return true;
        }
        error(TUiText::tr("Der Netzwerkadapter ist nicht verbunden!"));
        return false;
    }
    return false;
}

bool TNetworkAdapterList::Online(bool aUnused)
{
    UpdateAdapterList();
    if (fCurrentAdapter && fCurrentAdapter->Connected())
        return true;
    // Enumerates a second time and may show an error box, so a False from here can already have
    // been reported to the user.
    return NetworkSelect(true, aUnused);
}

QString TNetworkAdapterList::AsText(const QString& aPrefix)
{
    UpdateAdapterList();
    QString text = QStringLiteral("Anzahl=%1, Aktiv=%2").arg(Count()).arg(GetCurrentAdapterIndex()) + QLatin1Char('\r');
    for (const auto& a : fAdapters)
        text += aPrefix + a->AsText() + QLatin1Char('\r');
    return text;
}

namespace {
// Runs aWork with the registry at the section below its open key; the key is
// opened again afterwards.
template<class F> void InSection(TRegistry& aRegistry, const QString& aSection, bool aCreate, F aWork)
{
    // Taken before OpenKey changes the current path. With base "A" and section "B" the key opened
    // is "\A\B"; the leading backslash is added only when missing. If the key cannot be opened,
    // aWork is skipped, but the base is still opened again.
    const QString base = aRegistry.CurrentPath();
    const QString path = aSection.isEmpty() ? base : base + QLatin1Char('\\') + aSection;
    if (aRegistry.OpenKey(path.startsWith(QLatin1Char('\\')) ? path : QLatin1Char('\\') + path, aCreate))
        aWork();
    aRegistry.OpenKey(base.startsWith(QLatin1Char('\\')) ? base : QLatin1Char('\\') + base, false);
}
} // namespace

void TNetworkAdapterList::LoadFromRegistry(TRegistry& aRegistry, const QString& aSection)
{
    InSection(aRegistry, aSection, false, [&] {
        fDefaultAdapterIndex = aRegistry.ReadInteger(QStringLiteral("NetworkAdapterList.DefaultAdapter.Index"), -1);
    });
    // Runs even if the section could not be opened, then with the default index held so far. When
    // no adapter has that index, none is current until the next UpdateAdapterList falls back to
    // the first.
    SetCurrentAdapterIndex(fDefaultAdapterIndex);
}

void TNetworkAdapterList::SaveToRegistry(TRegistry& aRegistry, const QString& aSection)
{
    InSection(aRegistry, aSection, true, [&] {
        // LoadFromRegistry reads back only the default index; the current one is written beside
        // it.
        aRegistry.WriteInteger(QStringLiteral("NetworkAdapterList.CurrentAdapter.Index"), GetCurrentAdapterIndex());
        aRegistry.WriteInteger(QStringLiteral("NetworkAdapterList.DefaultAdapter.Index"), fDefaultAdapterIndex);
    });
}

TNetworkAdapterList* GetNetworkAdapterList()
{
    return gAdapterList;
}

} // namespace vesk::platform
