// links: vesk_net Qt6::Core
// Certificate and bundle loading from bytes: PEM, DER, PKCS#12 and PKCS#7
// must load or report, never crash; whatever loads is shown and saved again.
// One loader per input, so each input costs one load:
//   byte 0: the loader (value % 4: text or DER, PKCS#12, PKCS#7, bundle list)
//   then the bytes it reads.
#include "net/openssl_loader.h"
#include "net/x509_base.h"
#include "net/x509_list.h"
#include "platform/vesk_error.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Show(TX509Base& aCert)
{
    if (!aCert.IsCertLoaded())
        return;
    (void)aCert.CertInfo(false);
    (void)aCert.CertMainInfo();
    for (int i = 0; i < aCert.ExtensionCount(); ++i)
        (void)aCert.GetExtension(i);
    (void)aCert.UrlOcsp();
    (void)aCert.ExtendedValidation();
    (void)aCert.PostConnectionCheck(QStringLiteral("switch.example.test"));
    (void)aCert.SaveCertToText(true);
}

} // namespace

// The loader creates its folder below the program's data folder: keep that out of the user's home.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char home[] = "/tmp/vesk-fuzz-x509-XXXXXX";
    if (!std::getenv("VESK_HOME") && mkdtemp(home))
        setenv("VESK_HOME", home, 1);
    // One use held for the whole run, as the program's root store does.
    LoadOpenSsl();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    const int loader = aData[0] % 4;
    const QByteArray bytes(reinterpret_cast<const char*>(aData + 1), qsizetype(aSize - 1));
    try {
        switch (loader) {
        case 0: {
            TX509Base cert(nullptr);
            QString errs;
            cert.ReadFromAStr(bytes, croTry, croTry, QStringLiteral("test123"), errs);
            Show(cert);
            cert.ListInters();
            break;
        }
        case 1: {
            TX509Base cert(nullptr);
            cert.LoadFromP12Buffer(bytes.constData(), uint32_t(bytes.size()), croTry, croTry, QStringLiteral("test123"));
            Show(cert);
            break;
        }
        case 2: {
            TX509Base cert(nullptr);
            cert.LoadFromP7BBuffer(bytes, croTry, QStringLiteral("fuzz.p7b"));
            Show(cert);
            break;
        }
        default: {
            TX509List list(nullptr);
            QString errs;
            list.LoadAllFromTB(bytes, errs);
            (void)list.ListCerts();
            list.SortChain(xsrtIssuerFirst);
            list.SetX509Store();
            break;
        }
        }
    } catch (const EVeskError&) {
    }
    return 0;
}
