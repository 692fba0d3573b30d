/*
 * Checks the socket component's rules around a connection: defaults, error texts and the way
 * errors are reported, name resolution, which setters are allowed in which state, and what a close
 * resets. Most tests need no network, because the calls fail before a connection is made or a fake
 * resolver supplies the answers. Those that need a connected socket start a scripted peer on
 * loopback and let WaitFor run the events until the connect handler has fired. Failures are mostly
 * compared as whole message texts through CaughtMessage, so a changed wording breaks a test.
 */
#include "net/wsocket.h"
#include "net/winsock_binding.h"

#include "net/socket_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace socket_test;

namespace {

// Replaces the host resolver for the life of the object.
class TFakeResolver
{
public:
    // SetHostResolver returns the resolver it replaces, which the destructor puts back. Nested
    // fakes must therefore end in reverse order, as local variables do.
    explicit TFakeResolver(THostResolver r) { fOld = SetHostResolver(std::move(r)); }
    ~TFakeResolver() { SetHostResolver(fOld); }

private:
    THostResolver fOld;
};

// Turns a raised ESocketException into its text. When nothing is raised the marker text comes
// back, so the comparison fails with a readable difference. An exception of another type passes
// through to the test.
QString CaughtMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ESocketException& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST(SocketCore, NewSocketDefaults)
{
    TWSocket s;
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.Proto(), "tcp");
    EXPECT_EQ(s.LocalAddr(), "0.0.0.0");
    EXPECT_EQ(s.LocalAddr6(), "::");
    EXPECT_EQ(s.LocalPort(), "0");
    EXPECT_EQ(s.SocketFamily(), sfIPv4);
    EXPECT_EQ(s.ListenBacklog(), 15);
    EXPECT_EQ(s.MultiCastIpTTL(), 1);
    EXPECT_EQ(s.BufSize(), 1460);
    EXPECT_EQ(s.LingerOnOff(), wsLingerOn);
    EXPECT_EQ(s.LingerTimeout(), 0);
    EXPECT_EQ(s.FlushTimeout(), 60);
    EXPECT_EQ(s.SocketErrs(), wsErrTech);
    EXPECT_EQ(s.Counter(), nullptr);
    // -1 stands for no handle. Without one, the address and port queries below answer with the
    // text "error" instead of raising.
    EXPECT_EQ(s.HSocket(), -1);
    EXPECT_TRUE(s.AllSent());
    EXPECT_EQ(s.GetXPort(), "error");
    EXPECT_EQ(s.PeerAddr(), "error");
    EXPECT_EQ(s.GetSendFlags(), wsSendNormal);
    EXPECT_EQ(s.KeepAliveOnOff(), wsKeepAliveOff);
}

TEST(SocketCore, HandleSocketErrorTexts)
{
    TWSocket s;
    EXPECT_EQ(CaughtMessage([&] { s.HandleSocketError("Send", WinsockBinding::WSAENOTCONN); }),
              "Socket is not connected (#10057 in Send)");
    // The code is kept in LastError although the report ended in an exception.
    EXPECT_EQ(s.LastError(), WinsockBinding::WSAENOTCONN);
    s.SetSocketErrs(wsErrFriendly);
    EXPECT_EQ(CaughtMessage([&] { s.HandleSocketError("Send", WinsockBinding::WSAENOTCONN); }), "Socket is not connected in Send");
    // A friendly text replaces the message in the friendly style only.
    EXPECT_EQ(CaughtMessage([&] { s.HandleSocketError("listen: Bind", WinsockBinding::WSAEADDRINUSE, "Another server"); }), "Another server");
    s.SetSocketErrs(wsErrTech);
    // The technical style ignores the friendly text and keeps the code and the function name,
    // which the friendly style leaves out.
    EXPECT_EQ(CaughtMessage([&] { s.HandleSocketError("listen: Bind", WinsockBinding::WSAEADDRINUSE, "Another server"); }),
              "Address already in use (#10048 in listen: Bind)");
}

TEST(SocketCore, ExceptionCarriesDetails)
{
    TWSocket s;
    // Nothing is connected here: the exception takes its address, port and protocol from the
    // socket's settings at the time of the report.
    s.SetAddr("127.0.0.1");
    s.SetPort("1234");
    try {
        s.HandleSocketError("Connect", WinsockBinding::WSAECONNREFUSED);
        FAIL();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.ErrorCode(), WinsockBinding::WSAECONNREFUSED);
        EXPECT_EQ(e.ErrorMessage(), "Connection refused");
        EXPECT_EQ(e.Func(), "Connect");
        EXPECT_EQ(e.IPStr(), "127.0.0.1");
        EXPECT_EQ(e.PortStr(), "1234");
        EXPECT_EQ(e.ProtoStr(), "tcp");
        // No friendly text was passed, so this field falls back to the message itself.
        EXPECT_EQ(e.FriendlyMsg(), e.Message());
    }
}

TEST(SocketCore, ErrorPathsOnErrorAndOnException)
{
    // OnError takes every report: nothing raised, OnError once per report.
    {
        TWSocket s;
        int errors = 0;
        s.OnError = [&](TCustomWSocket*) { ++errors; };
        // The call still returns -1 after OnError has run, so a caller can tell the failure from
        // the result alone.
        EXPECT_EQ(s.Send("x", 1), -1);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(s.LastError(), 10057);
        // Without a handle the waiting-byte count fails with "not a socket".
        EXPECT_TRUE(s.ReceiveStrA().isEmpty());
        // The counter runs on from the Send above, so 2 means one more report, not two for this
        // call.
        EXPECT_EQ(errors, 2);
        EXPECT_EQ(s.LastError(), 10038);
    }
    // onException gets the object; it is not raised afterwards.
    {
        TWSocket s;
        QString seen;
        s.onException = [&](TCustomWSocket*, ESocketException& e) { seen = e.Message(); };
        // onException must be set before the failing call. It receives the very object that would
        // otherwise be raised.
        EXPECT_NO_THROW(s.Connect());
        EXPECT_EQ(seen, "Connect: No Port Specified");
    }
    // Neither assigned: raised.
    {
        TWSocket s;
        EXPECT_EQ(CaughtMessage([&] { s.Send("x", 1); }), "Socket is not connected (#10057 in Send)");
        // The message names ioctlSocket because receiving first asks how many bytes are waiting,
        // and that query is what fails.
        EXPECT_EQ(CaughtMessage([&] { s.ReceiveStrA(); }), "Socket operation on non-socket (#10038 in ioctlSocket)");
    }
    // wsoNoSendException: -1 without a report.
    {
        TWSocket s;
        s.SetComponentOptions({wsoNoSendException});
        EXPECT_EQ(s.Send("x", 1), -1);
    }
}

TEST(SocketCore, ConnectChecksInOrder)
{
    TWSocket s;
    // The checks run in the order port, address, protocol. Each step below supplies just the value
    // last asked for, so the next message proves the order.
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), "Connect: No Port Specified");
    s.SetPort("80");
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), "Connect: No IP Address Specified");
    s.SetAddr("127.0.0.1");
    s.SetProto("");
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), "Connect: No Protocol Specified");
    EXPECT_EQ(s.State(), wsClosed);
    // A refused Connect has not created a handle, so there is nothing to close afterwards.
    EXPECT_EQ(s.HSocket(), -1);
}

TEST(SocketCore, ResolutionFaultsAreReportedWithConnectPrefix)
{
    // Answers 11001, host not found, to every query, so the result does not depend on the
    // machine's DNS.
    TFakeResolver fake([](const QByteArray&, int, int, std::vector<TResolvedAddress>&) { return 11001; });
    struct Case {
        QString addr, port, proto, message;
    };
    const std::vector<Case> cases = {
        {"broker.invalid", "1883", "tcp",
         "connect: Winsock Resolve Host: Cannot convert host address 'broker.invalid' - Host not found (#11001)"},
        {"127.0.0.1", "nosuchservice", "tcp",
         "connect: Winsock Resolve Port: Cannot convert port 'nosuchservice' - No Data (#11004)"},
        {"127.0.0.1", "80", "nosuchproto",
         "connect: Winsock Resolve Proto: Cannot convert protocol 'nosuchproto' - No Data (#11004)"},
        {"1.2.3", "80", "tcp",
         "connect: Winsock Resolve Host: Cannot convert host address '1.2.3' - Host not found (#11001)"},
        {"bad_name!", "80", "tcp", ""},
    };
    for (const Case& c : cases) {
        // An entry without a message is skipped; its name is tried after the loop, with the
        // stricter name rules switched on.
        if (c.message.isEmpty())
            continue;
        TWSocket s;
        s.SetAddr(c.addr);
        s.SetPort(c.port);
        s.SetProto(c.proto);
        std::vector<TSocketState> states;
        s.OnChangeState = [&](TCustomWSocket*, TSocketState, TSocketState n) { states.push_back(n); };
        EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), c.message) << c.addr.toStdString();
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(s.HSocket(), -1);
        // No state change may be seen at all: resolution fails before the socket leaves wsClosed.
        EXPECT_TRUE(states.empty());
    }
    // STD3 rules refuse a name with characters outside letters, digits and "-".
    TWSocket s;
    s.SetAddr("bad_name!");
    s.SetPort("80");
    s.SetComponentOptions({wsoUseSTD3AsciiRules});
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), "connect: Connect: Invalid Host Name Specified");
    // The refused name leaves no converted host name behind.
    EXPECT_EQ(s.PunycodeHost(), "");
}

TEST(SocketCore, ResolverTable)
{
    // Blanks around the name and its case do not matter.
    EXPECT_EQ(ResolveProto("TCP "), 6);
    EXPECT_EQ(ResolveProto(" udp"), 17);
    EXPECT_EQ(ResolveProto("raw"), 255);
    EXPECT_EQ(ResolveProto("17"), 17);
    // Digits at the start are enough: the rest of the text is dropped.
    EXPECT_EQ(ResolveProto("6abc"), 6);
    EXPECT_EQ(ResolveProto("icmp"), 1);
    // Numbers above 65535 are not refused. The low 16 bits count: 80000 - 65536 = 14464.
    EXPECT_EQ(ResolvePort("80000", "tcp") & 0xFFFF, 14464);
    EXPECT_EQ(ResolvePort("http", "tcp"), 80);
    EXPECT_EQ(CaughtMessage([] { ResolveProto(""); }), "Winsock Resolve Proto: Invalid Protocol.");
    EXPECT_EQ(CaughtMessage([] { ResolvePort("", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
    EXPECT_EQ(CaughtMessage([] { ResolvePort("80", ""); }), "Winsock Resolve Port: Invalid Proto.");
    EXPECT_EQ(CaughtMessage([] { ResolveHostIPv4(""); }), "Winsock Resolve Host: '' Invalid Hostname.");
    // The IPv4 result is in network byte order, hence htonl on the expected side.
    EXPECT_EQ(ResolveHostIPv4(" 127.0.0.1 "), htonl(INADDR_LOOPBACK));
    // All bits set is also the value INADDR_NONE, so this address must come back as a result and
    // not be taken for a failure.
    EXPECT_EQ(ResolveHostIPv4("255.255.255.255"), 0xFFFFFFFFu);

    // Knows one name, dual.test, with the addresses ::1 and 10.0.0.7. The IPv6 one is pushed
    // first, and a query for a single family gets just that family's address.
    TFakeResolver fake([](const QByteArray& name, int family, int, std::vector<TResolvedAddress>& out) {
        if (name != "dual.test")
            return 11001;
        TResolvedAddress v6;
        v6.Family = AF_INET6;
        v6.Addr[15] = 1;
        TResolvedAddress v4;
        v4.Family = AF_INET;
        v4.Addr[0] = 10;
        v4.Addr[3] = 7;
        if (family != AF_INET)
            out.push_back(v6);
        if (family != AF_INET6)
            out.push_back(v4);
        return 0;
    });
    struct Case {
        TSocketFamily family;
        QString text;
    };
    // sfAny gets ::1, the first address in the list. The other four families each get the address
    // of their own kind.
    for (const Case& c : std::vector<Case>{{sfAny, "::1"}, {sfAnyIPv4, "10.0.0.7"}, {sfAnyIPv6, "::1"},
                                          {sfIPv4, "10.0.0.7"}, {sfIPv6, "::1"}}) {
        sockaddr_in6 a{};
        ResolveHostAddress("dual.test", a, c.family, 6);
        EXPECT_EQ(SocketAddressText(a), c.text) << int(c.family);
    }
    sockaddr_in6 a{};
    EXPECT_EQ(CaughtMessage([&] { ResolveHostAddress("", a, sfAny, 6); }), "WSocket Resolve Host: Invalid Hostname");
    EXPECT_EQ(CaughtMessage([&] { ResolveHostAddress("other.test", a, sfAny, 6); }),
              "Winsock Resolve Host: Cannot convert host address 'other.test' - Host not found (#11001)");
    // The fake would answer 11001 for this text, so success shows that a numeric address is parsed
    // without the resolver.
    ResolveHostAddress("192.168.1.2", a, sfAny, 6);
    EXPECT_EQ(SocketAddressText(a), "192.168.1.2");
}

TEST(SocketCore, AddrChoosesFamily)
{
    TWSocket s;
    s.SetAddr("::1");
    EXPECT_EQ(s.SocketFamily(), sfIPv6);
    // A name does not show its family, so the sfIPv6 taken from "::1" is dropped for the family
    // asked for, sfIPv4 unless set. After SetSocketFamily(sfAnyIPv6) below, a name gives sfAnyIPv6
    // for the same reason.
    s.SetAddr("localhost");
    EXPECT_EQ(s.SocketFamily(), sfIPv4);
    s.SetAddr("10.1.2.3");
    EXPECT_EQ(s.SocketFamily(), sfIPv4);
    s.SetSocketFamily(sfAnyIPv6);
    s.SetAddr("host.example");
    EXPECT_EQ(s.SocketFamily(), sfAnyIPv6);
    // Blanks around the address are cut before it is stored.
    s.SetAddr("  10.0.0.1  ");
    EXPECT_EQ(s.Addr(), "10.0.0.1");
}

TEST(SocketCore, SetterTextsRefusedWhileNotClosed)
{
    TScriptedPeer peer("read");
    TWSocket s;
    s.SetAddr("127.0.0.1");
    s.SetPort(peer.PortText());
    bool connected = false;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e == 0; };
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return connected; }));
    ASSERT_EQ(s.State(), wsConnected);

    // The same value again is accepted silently.
    EXPECT_NO_THROW(s.SetAddr("127.0.0.1"));
    EXPECT_NO_THROW(s.SetPort(peer.PortText()));
    EXPECT_NO_THROW(s.SetProto("tcp"));

    // Each call is kept as a function so that the loop can run it inside CaughtMessage. All of
    // them act on the one connected socket.
    struct Case {
        std::function<void()> set;
        QString message;
    };
    const std::vector<Case> cases = {
        {[&] { s.SetAddr("127.0.0.2"); }, "Cannot change Addr if not closed"},
        {[&] { s.SetPort("1"); }, "Cannot change Port if not closed"},
        {[&] { s.SetProto("udp"); }, "Cannot change Proto if not closed"},
        {[&] { s.SetLocalPort("1"); }, "Cannot change LocalPort if not closed"},
        {[&] { s.SetLocalAddr("127.0.0.1"); }, "Cannot change LocalAddr if not closed"},
        {[&] { s.SetLocalAddr6("::1"); }, "Cannot change LocalAddr6 if not closed"},
        {[&] { s.SetSocketFamily(sfIPv6); }, "Cannot change SocketFamily when not closed or in DNS lookup"},
        {[&] { s.Connect(); }, "Connect: Socket already in use"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaughtMessage(c.set), c.message);
    // A refused setter leaves the old value in place, and the connection lives on.
    EXPECT_EQ(s.Addr(), "127.0.0.1");
    EXPECT_EQ(s.State(), wsConnected);
}

TEST(SocketCore, CloseResetsConnectionValues)
{
    TScriptedPeer peer("read");
    TWSocket s;
    s.SetAddr("127.0.0.1");
    s.SetPort(peer.PortText());
    // These three settings differ from the defaults, so the checks after Close can tell a reset
    // from a value that was never changed.
    s.SetLingerOnOff(wsLingerOff);
    s.SetLingerTimeout(5);
    s.SetLocalAddr("127.0.0.1");
    bool connected = false;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e == 0; };
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return connected; }));
    // Bound to the asked local address with a port the system chose.
    EXPECT_NE(s.LocalPort(), "0");
    EXPECT_EQ(s.GetXAddr(), "127.0.0.1");
    s.Close();
    // Nothing was sent, so Close has no queue to wait for and the state changes before it returns.
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.Addr(), "127.0.0.1");
    EXPECT_EQ(s.Port(), peer.PortText());
    EXPECT_EQ(s.LingerOnOff(), wsLingerOn);
    EXPECT_EQ(s.LingerTimeout(), 0);
    EXPECT_EQ(s.LocalAddr(), "0.0.0.0");
    EXPECT_EQ(s.LocalPort(), "0");
    EXPECT_EQ(s.Proto(), "tcp");
    // Address and port can still be read after the close, yet the port no longer counts as given:
    // a new Connect is refused until it is set again.
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }), "Connect: No Port Specified");
}

TEST(SocketCore, OptionsWithoutHandle)
{
    TWSocket s;
    // The option needs a handle to be applied to. With wsLingerNoSet there is nothing to apply, so
    // the same call then passes.
    EXPECT_EQ(CaughtMessage([&] { s.SetLingerOption(); }), "Cannot set linger option at this time");
    s.SetLingerOnOff(wsLingerNoSet);
    EXPECT_NO_THROW(s.SetLingerOption());
    // The two notifications answer differently on a socket without a handle: true for the address
    // list, false for the routing interface.
    EXPECT_TRUE(s.SetAddressListChangeNotification());
    EXPECT_FALSE(s.SetRoutingInterfaceChangeNotification());
    EXPECT_EQ(s.CurrentSocketFamily(), sfIPv4);
    s.SetSendFlags(wsSendUrgent);
    EXPECT_EQ(s.GetSendFlags(), wsSendUrgent);
    // Names are listed in a fixed order, not by bit value: FD_CONNECT (16) comes before FD_READ
    // (1). Each has a blank in front, the first one too.
    EXPECT_EQ(SelectEventText(16 | 1 | 32), " FD_CONNECT FD_READ FD_CLOSE");
}

TEST(SocketCore, TestMessageGoesToBackgroundHandler)
{
    TWSocket s;
    QString seen;
    // The handler must be in place before the exception is posted. It copies the text because the
    // exception object is only lent to it for the call.
    s.SetOnBgException([&](TNetObject*, const std::exception& e, bool& CanClose) {
        seen = QString::fromUtf8(e.what());
        CanClose = false;
    });
    s.PostTestException();
    ASSERT_TRUE(WaitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, "Test exception in WSocket");
}

TEST(SocketCore, StateChangedInsideOnChangeStateStopsConnect)
{
    TScriptedPeer peer("read");
    TWSocket s;
    s.SetAddr("127.0.0.1");
    s.SetPort(peer.PortText());
    s.OnChangeState = [](TCustomWSocket* so, TSocketState, TSocketState n) {
        // Closes the socket in the middle of Connect. Connect must notice the change when the
        // handler returns and stop with 10022, rather than go on with a handle that is gone.
        // Testing for wsOpened keeps the handler from calling Close again on the change to
        // wsClosed.
        if (n == wsOpened)
            so->Close();
    };
    EXPECT_EQ(CaughtMessage([&] { s.Connect(); }),
              "Invalid argument (#10022 in Connect (Invalid operation in OnChangeState))");
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.HSocket(), -1);
}

TEST(SocketCore, ModuleRoutines)
{
    EXPECT_FALSE(GetLocalHostName().isEmpty());
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    // With the other bytes zero, a last byte of 1 makes the IPv6 loopback address.
    a.sin6_addr.s6_addr[15] = 1;
    EXPECT_EQ(SocketAddressText(a), "::1");
    TWSocket s;
    // The send queue's block size is a property of the socket.
    s.SetBufSize(4096);
    EXPECT_EQ(s.BufSize(), 4096);
    // Text goes out through the system code page; unconnected it is refused.
    s.SetComponentOptions({wsoNoSendException});
    EXPECT_EQ(s.SendStr(QStringLiteral("abc")), -1);
    // Empty data returns 0 even without a connection, since there is nothing to send and so
    // nothing to refuse.
    EXPECT_EQ(s.SendStr(QByteArray()), 0);
}

TEST(SocketCore, TimevalHelpers)
{
    TWSocket s;
    timeval t{3, 0};
    // A time counts as set when either field is not zero: {3, 0} through its seconds, {0, 1}
    // through its microseconds.
    EXPECT_TRUE(s.TimerIsSet(t));
    EXPECT_TRUE(s.TimerIsSet(timeval{0, 1}));
    s.TimerClear(t);
    EXPECT_EQ(t.tv_sec, 0);
    EXPECT_EQ(t.tv_usec, 0);
    EXPECT_FALSE(s.TimerIsSet(t));
    struct Case
    {
        timeval a, b;
        bool same;
    };
    // The unequal pairs differ in one field each, so a comparison that looked at seconds or
    // microseconds alone would fail.
    for (const Case& c : {Case{{1, 2}, {1, 2}, true}, Case{{1, 2}, {1, 3}, false}, Case{{2, 2}, {1, 2}, false}}) {
        // The last argument picks the question: true asks whether the times are equal, false
        // whether they differ. The two answers must be opposites for each pair.
        EXPECT_EQ(s.TimerCmp(c.a, c.b, true), c.same);
        EXPECT_EQ(s.TimerCmp(c.a, c.b, false), !c.same);
    }
}
