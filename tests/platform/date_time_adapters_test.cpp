// Date and time texts by the program's pattern letters, and the network adapter list.
#include "platform/format_date_time.h"
#include "platform/network_adapters.h"
#include "platform/prompt_service.h"
#include "platform/registry.h"
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk::platform;

// Formats one fixed moment with each pattern and compares the result under the German and the
// English settings, so a row shows both what a letter yields and what depends on the language.
TEST(FormatDateTime, PatternLetters)
{
    // A Wednesday afternoon with one-digit day, month, hour on the 12-hour clock, minute and
    // second, so padded and unpadded letters give different texts and 16 must become 4 where am/pm
    // is asked for.
    const QDateTime t(QDate(2001, 3, 7), QTime(16, 6, 5, 42));
    struct TCase
    {
        const char* format;
        const char* german;
        const char* english;
    };
    // The letters mm depend on what stands before them: in "dd.mm.yyyy" they give the month 03,
    // after an hour in "h:mm" the minute 06. The slash in "d/m/yy" becomes the separator of the
    // settings, 7.3.01 or 7/3/01. Quoted text is copied without its quotes, and the letter x comes
    // out as it is.
    for (const TCase& c : {TCase{"dd.mm.yyyy", "07.03.2001", "07.03.2001"}, TCase{"d/m/yy", "7.3.01", "7/3/01"},
                           TCase{"dddd, d. mmmm", "Mittwoch, 7. M\u00e4r" "z", "Wednesday, 7. March"}, TCase{"ddd mmm", "Mi. M\u00e4r" "z", "Wed Mar"},
                           TCase{"hh:nn:ss.zzz", "16:06:05.042", "16:06:05.042"}, TCase{"h:mm", "16:06", "16:06"},
                           TCase{"h:nn am/pm", "4:06 pm", "4:06 pm"}, TCase{"hh AM/PM", "04 PM", "04 PM"}, TCase{"h a/p", "4 p", "4 p"},
                           TCase{"hh:nn\" Uhr\"", "16:06 Uhr", "16:06 Uhr"}, TCase{"'d' d", "d 7", "d 7"}, TCase{"YYYY-MM-DD", "2001-03-07", "2001-03-07"},
                           TCase{"x", "x", "x"}}) {
        // FormatSettingsOf(false) selects the German texts, true the English ones. The month name
        // März is not ASCII, hence fromUtf8 on both sides.
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t, FormatSettingsOf(false)), QString::fromUtf8(c.german)) << c.format;
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t, FormatSettingsOf(true)), QString::fromUtf8(c.english)) << c.format;
    }
    // Midnight has no hour 0 on the 12-hour clock: 00:05 must read 12:05 am.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn am/pm"), QDateTime(QDate(2001, 3, 7), QTime(0, 5)), FormatSettingsOf(false)),
              QStringLiteral("12:05 am"));
}

namespace
{
// Adapter source whose content a test sets directly. Enumerate hands out a copy of fAdapters as it
// stands at the call, so a change to it reaches a list only when that list enumerates again.
class TFixedAdapters : public TNetworkAdapterSource
{
public:
    QList<TNetworkAdapterInfo> fAdapters;
    bool Enumerate(QList<TNetworkAdapterInfo>& aAdapters) override
    {
        aAdapters = fAdapters;
        return true;
    }
};

// Builds an adapter with deliberately untidy values: blanks around the description, a MAC address
// of five bytes and a gateway text that is no address. An empty aIp stands for an adapter that is
// not connected.
TNetworkAdapterInfo Adapter(int aIndex, const char* aIp)
{
    TNetworkAdapterInfo a;
    a.Description = QStringLiteral(" eth%1 ").arg(aIndex);
    a.Index = aIndex;
    a.MACAddress = QByteArray::fromHex("0011223344");
    a.IPAddress = QString::fromLatin1(aIp);
    a.SubnetMask = QStringLiteral("255.255.0.0");
    a.Gateway = QStringLiteral("kein Gateway");
    return a;
}

// Installs the fixed source and a scripted prompt service before each test, so that adapters come
// from the test and messages are recorded in place of being shown.
struct AdapterList : ::testing::Test
{
    void SetUp() override
    {
        // The raw pointer has to be fetched before the move, which leaves the unique_ptr empty.
        // The test keeps it to change the adapters later but does not own the object.
        auto s = std::make_unique<TFixedAdapters>();
        source = s.get();
        SetNetworkAdapterSource(std::move(s));
        auto p = std::make_unique<TScriptedPromptService>();
        prompts = p.get();
        SetPromptService(std::move(p));
    }
    void TearDown() override
    {
        // From here on source and prompts must not be used, since their objects were handed over
        // and are now being replaced.
        SetNetworkAdapterSource(nullptr);
        SetPromptService(nullptr);
    }
    TFixedAdapters* source = nullptr;
    TScriptedPromptService* prompts = nullptr;
};
} // namespace

// Follows one list through a changing set of adapters. The steps build on each other: the current
// adapter and the recorded prompts carry over from one block to the next.
TEST_F(AdapterList, CurrentAdapterTextsAndBoxes)
{
    source->fAdapters = {Adapter(3, "10.0.0.5"), Adapter(7, "")};
    TNetworkAdapterList list;
    // Constructing a list is enough to make it the one that GetNetworkAdapterList returns.
    EXPECT_EQ(GetNetworkAdapterList(), &list);
    EXPECT_EQ(list.GetCurrentAdapterIndex(), 3);
    // The untidy values come out normalised: the description is trimmed, the missing sixth MAC
    // byte reads 00, and the empty address and the gateway text become 0.0.0.0. Lines end in a
    // carriage return alone.
    EXPECT_EQ(list.AsText(QStringLiteral("> ")),
              QStringLiteral("Anzahl=2, Aktiv=3\r> eth3, 3, 00:11:22:33:44:00, 10.0.0.5, 255.255.0.0, 0.0.0.0, 0.0.0.0\r"
                             "> eth7, 7, 00:11:22:33:44:00, 0.0.0.0, 255.255.0.0, 0.0.0.0, 0.0.0.0\r"));
    // Get counts positions from 0, unlike SetCurrentAdapterIndex, which takes the adapter's own
    // index: position 1 holds adapter 7, which has no address.
    EXPECT_FALSE(list.Get(1)->Connected());
    list.SetCurrentAdapterIndex(7);
    EXPECT_FALSE(list.Online(false)); // several adapters: no choice is offered
    EXPECT_TRUE(prompts->Records().isEmpty());

    // The current adapter vanishes: the first one takes over; none left: -1.
    source->fAdapters = {Adapter(9, "10.0.0.9")};
    // Changing the source alone does not touch the list; this call fetches the adapters anew.
    // Index 7 is gone, so the current adapter becomes 9.
    list.UpdateAdapterList();
    EXPECT_EQ(list.GetCurrentAdapterIndex(), 9);
    source->fAdapters = {Adapter(4, "")};
    // NetworkSelect fetches the adapters itself: without an UpdateAdapterList call it already
    // meets adapter 4, not the connected adapter 9.
    EXPECT_FALSE(list.NetworkSelect(true, false));
    source->fAdapters.clear();
    EXPECT_FALSE(list.NetworkSelect(true, false));
    EXPECT_EQ(list.GetCurrentAdapterIndex(), -1);
    // One message for each of the two NetworkSelect calls. It is an ASSERT because the lines below
    // index into the records.
    ASSERT_EQ(prompts->Records().size(), 2);
    EXPECT_EQ(prompts->Records()[0].text, QStringLiteral("Der Netzwerkadapter ist nicht verbunden!"));
    EXPECT_EQ(prompts->Records()[1].text, QStringLiteral("Es wurde kein Netzwerkadapter gefunden!"));
    EXPECT_EQ(prompts->Records()[1].kind, TPromptKind::pkError);

    // The default adapter kept in the registry.
    source->fAdapters = {Adapter(3, "10.0.0.5"), Adapter(7, "10.0.0.7")};
    list.UpdateAdapterList();
    // Adapter 7 is not the first in the list, so finding it again in the second list proves that
    // the stored default was used; without one, adapter 3 would be current.
    list.SetDefaultAdapterIndex(7);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\vesk\\AdapterTest"), true));
    list.SaveToRegistry(registry, QStringLiteral("Network"));
    TNetworkAdapterList second;
    second.LoadFromRegistry(registry, QStringLiteral("Network"));
    EXPECT_EQ(second.GetCurrentAdapterIndex(), 7);
}

// Addresses in the table are hexadecimal with the lowest byte first: 0102010A is read from the end
// as 0A.01.02.01, that is 10.1.2.1. Flags 0003 mean up and through a gateway, 0001 only up.
TEST(SystemNetworkAdapters, RouteTableGivesDefaultGateways)
{
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                             "eth0\t00000000\t0102010A\t0003\t0\t0\t0\t00000000\n"
                             "eth0\t0002010A\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                             "wlan0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\n";
    const auto gateways = TSystemNetworkAdapterSource::ParseRouteTable(table);
    ASSERT_EQ(gateways.size(), 1); // wlan0's route lacks the gateway flag
    EXPECT_EQ(gateways[0].first, QStringLiteral("eth0"));
    EXPECT_EQ(IPAddressToText(gateways[0].second, 0), QStringLiteral("10.1.2.1"));
}

namespace {

// aSet is put directly before the folder names, so it must be empty or end in a slash: "broken/"
// leads to dhcp_leases/broken/networkd.
TDhcpLeaseFolders LeaseFixtures(const char* aSet)
{
    const QString root = QStringLiteral(VESK_SOURCE_DIR "/tests/data/dhcp_leases/") + QLatin1String(aSet);
    TDhcpLeaseFolders folders;
    folders.Networkd = root + QStringLiteral("networkd");
    folders.Dhclient = root + QStringLiteral("dhcp");
    folders.NetworkManager = root + QStringLiteral("NetworkManager");
    return folders;
}

} // namespace

// The DHCP server comes from the lease file of whichever client runs the
// adapter: systemd-networkd's by interface index, dhclient's (the newest
// lease of the interface), NetworkManager's own and its dhclient's by name.
// A lease for another address than the adapter's is an old one.
TEST(SystemNetworkAdapters, DhcpServerFromEachKindOfLeaseFile)
{
    const struct
    {
        int index;
        const char* name;
        const char* address;
        // Empty where no server may be found.
        const char* server;
    } cases[] = {
        {2, "eth0", "192.168.178.23", "192.168.178.1"}, // networkd
        {2, "eth0", "", "192.168.178.1"},
        {2, "eth0", "10.10.10.10", ""},
        {3, "eth1", "10.0.7.41", "10.0.7.1"},           // dhclient: the later lease
        {3, "eth1", "10.0.5.40", "10.0.5.2"},           // the one for the address
        {3, "eth1", "", "10.0.7.1"},
        {4, "eth2", "172.16.0.9", "172.16.0.1"},        // quoted ";", "{" and "#" are text
        {5, "eth3", "192.0.2.10", "192.0.2.1"},         // a file of its own, no interface named
        {6, "wlan0", "192.168.1.57", "192.168.1.1"},    // NetworkManager's client
        {6, "wlan0", "10.20.30.40", "10.20.30.1"},
        {6, "wlan0", "10.99.0.5", ""},
        {7, "enp3s0", "10.1.1.20", "10.1.1.254"},       // NetworkManager with dhclient
        {8, "eth9", "10.0.0.1", ""},
        {10, "eth5", "", ""},                           // "br-eth5"'s lease is not eth5's
        {11, "br-eth5", "", "10.5.5.1"},
        {12, "eth6", "", ""},                           // nor "vlan-eth6"'s dhclient file
        {13, "vlan-eth6", "", "10.6.6.1"},
        {9, "", "", ""},
    };
    const TDhcpLeaseFolders folders = LeaseFixtures("");
    for (const auto& c : cases)
        EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, c.index, QString::fromLatin1(c.name),
                                                              QString::fromLatin1(c.address)),
                  QString::fromLatin1(c.server))
            << c.name << " " << c.address;
    // The interface is the whole name after the client's prefix and the connection's id.
    const struct
    {
        // The connection id contains hyphens, and so may the interface: cutting at the last hyphen
        // would turn "internal-...-br-eth0" into eth0. A name without an interface part, or with
        // an unknown prefix, gives an empty text.
        const char* base;
        const char* name;
    } names[] = {
        {"dhclient.br-eth0", "br-eth0"},
        {"dhclient6.eth0.100", "eth0.100"},
        {"internal-3c9d2e10-7a41-4b6e-9f02-5d8e1c2b4a77-br-eth0", "br-eth0"},
        {"dhclient-3c9d2e10-7a41-4b6e-9f02-5d8e1c2b4a77-eth0", "eth0"},
        {"internal-x-wlan0", "wlan0"},
        {"dhclient", ""},
        {"internal-3c9d2e10-7a41-4b6e-9f02-5d8e1c2b4a77", ""},
        {"other-eth0", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(TSystemNetworkAdapterSource::LeaseFileInterface(QString::fromLatin1(n.base)), QString::fromLatin1(n.name))
            << n.base;
    // Folders that do not exist find nothing.
    EXPECT_TRUE(TSystemNetworkAdapterSource::FindDHCPServer(LeaseFixtures("missing/"), 2, QStringLiteral("eth0"),
                                                            QString())
                    .isEmpty());
}

// Damaged lease files give no server (or what their whole leases say) and never fault.
TEST(SystemNetworkAdapters, DamagedLeaseFilesGiveNoServer)
{
    const TDhcpLeaseFolders folders = LeaseFixtures("broken/");
    EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, 2, QStringLiteral("eth0"), QString()), QString());
    EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, 3, QStringLiteral("eth1"), QString()), QString());
    // This file still holds a whole lease, whose server must survive the damage around it.
    EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, 4, QStringLiteral("eth2"), QString()),
              QStringLiteral("172.16.0.1"));
    EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, 6, QStringLiteral("wlan0"), QString()), QString());
    EXPECT_EQ(TSystemNetworkAdapterSource::FindDHCPServer(folders, 7, QStringLiteral("enp3s0"), QString()), QString());
    // Both parsers get every input, including those in the other one's format. The 3000 open
    // braces check that deep nesting is survived, and the last input is a key without a value.
    for (const QByteArray& bytes : {QByteArray("lease {"), QByteArray("\"unterminated"), QByteArray("}}}};;;{{"),
                                    QByteArray(3000, '{'), QByteArray("#"), QByteArray("SERVER_ADDRESS=")}) {
        EXPECT_TRUE(TSystemNetworkAdapterSource::ParseDhclientLeases(bytes).isEmpty());
        EXPECT_TRUE(TSystemNetworkAdapterSource::ParseKeyValueLease(bytes).isEmpty());
    }
}

// Checks the real system source against an interface with known values. A child process builds it
// in a network namespace of its own and sends what it finds through a pipe as one line; the parent
// does the checking, since a failed expectation in the child would not reach the test's result.
TEST(SystemNetworkAdapters, DummyInterfaceInANetworkNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace with its own interfaces needs root";
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    // unshare changes the namespace of the calling process, so it happens in a child; the test
    // program keeps its own network.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd[0]);
        QByteArray out;
        if (::unshare(CLONE_NEWNET) != 0) {
            out = "skip";
        } else {
            // Where no dummy interface can be made, a veth pair takes its place. Its other end vt1
            // must be up too, or vt0 has no carrier; with a dummy there is no vt1, so that failure
            // is ignored. The default route comes last because its gateway is reachable only once
            // vt0 has its address and is up.
            const char* setup =
                "(ip link add vt0 type dummy || ip link add vt0 type veth peer name vt1) >/dev/null 2>&1 && "
                "ip link set vt0 address 02:11:22:33:44:55 && ip addr add 10.1.2.3/24 dev vt0 && ip link set vt0 up && "
                "(ip link set vt1 up >/dev/null 2>&1; true) && ip route add default via 10.1.2.1";
            if (std::system(setup) != 0) {
                out = "setup failed";
            } else {
                // systemd-networkd's lease of the interface, in a folder of the test.
                QTemporaryDir leases;
                TDhcpLeaseFolders folders;
                folders.Networkd = leases.path();
                folders.Dhclient = folders.NetworkManager = leases.filePath(QStringLiteral("none"));
                // networkd names a lease file after the interface index, which must be looked up
                // here, inside the new namespace and after vt0 was made.
                QFile lease(leases.filePath(QString::number(::if_nametoindex("vt0"))));
                if (lease.open(QIODevice::WriteOnly))
                    lease.write("# This is private data. Do not parse.\nADDRESS=10.1.2.3\nSERVER_ADDRESS=10.1.2.254\n");
                // Closing writes out the buffered bytes before Enumerate reads the file.
                lease.close();
                QList<TNetworkAdapterInfo> adapters;
                TSystemNetworkAdapterSource(folders).Enumerate(adapters);
                // A new namespace also has a loopback interface, so vt0 is picked by name. If it
                // is missing, out stays empty and the comparison fails.
                for (const TNetworkAdapterInfo& a : adapters)
                    if (a.Description == QLatin1String("vt0"))
                        out = QStringLiteral("%1|%2|%3|%4|%5|%6").arg(QString::fromLatin1(a.MACAddress.toHex()), a.IPAddress, a.SubnetMask, a.Gateway)
                                  .arg(a.Type).arg(a.DHCPServer).toUtf8();
            }
        }
        (void)!::write(fd[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fd[1]);
    char buffer[512];
    // One read suffices because the child sends its short line in a single write. The parent's
    // write end is closed before, so a child that dies early ends the read with 0 bytes rather
    // than blocking it.
    const ssize_t n = ::read(fd[0], buffer, sizeof buffer);
    ::close(fd[0]);
    ::waitpid(pid, nullptr, 0);
    const QByteArray result(buffer, n > 0 ? n : 0);
    if (result == "skip")
        GTEST_SKIP() << "no network namespace can be made here";
    // MAC address, address, mask, gateway, type and DHCP server. The mask follows from the /24 of
    // the setup, the last field from the lease file.
    EXPECT_EQ(result, QByteArray("021122334455|10.1.2.3|255.255.255.0|10.1.2.1|6|10.1.2.254"));
}
