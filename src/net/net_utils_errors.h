#pragma once
// English texts of SOCKS, HTTP, HTTP tunnel, proxy and socket error codes.
#include <QString>

QString SocksErrorText(int aCode);        // 20000..20017
QString HttpStatusText(int aCode);        // 100..599
QString HttpTunnelErrorText(int aCode);   // 21000..21599
// "HTTP Proxy - " / "SOCKS - " and the text of the code; other codes "Not a proxy error".
QString ProxyErrorText(int aCode);
QString SocketErrorText(int aCode);       // Winsock numbers; other codes "Not a Winsocket error"
QString SocketErrorTextWithCode(int aCode);
// Proxy text for the proxy ranges, else "Winsock - " and the socket text.
QString AnyErrorText(int aCode);
