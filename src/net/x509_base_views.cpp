// TX509Base: names, extensions, fingerprints, keys, checks, information
// texts and the offline chain check.
#include "net/x509_base.h"

#include "net/idna.h"
#include "net/net_utils.h"
#include "net/net_types.h"
#include "net/net_utils_address.h"
#include "net/openssl_ptr.h"
#include "net/openssl_support.h"
#include "net/x509_list.h"

#include <QDate>
#include <QLocale>

#include "net/openssl_calls.h"

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

using namespace openssl_ptr;

namespace {

// Separator for multi-valued texts: name lookups and GetExtDetail join with it, while GetExtField,
// FillAltNameCaches and AccessUrl split on it. Change it and both sides move together, but a
// literal "\n" written anywhere would break the splitting.
const QString kCrLf = QStringLiteral("\r\n");

QDateTime ToQDateTime(double aDateTime)
{
    // Days since 1899-12-30; before that day the time of day counts away from zero.
    const double days = std::trunc(aDateTime);
    // The fraction is taken as a distance from the truncated day, so it adds forward even for
    // negative values: -1.25 gives day -1 and 0.25, which is 1899-12-29 06:00, not 18:00 two days
    // before.
    const double frac = std::fabs(aDateTime - days);
    // Rounding to whole milliseconds absorbs the binary error of the day fraction; truncation
    // could show a time one millisecond, and so one displayed second, too early.
    const qint64 ms = qint64(std::llround(frac * 86400000.0));
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// Gives the calendar day in UTC, formatted by the default locale, so the text suits messages for
// people and should not be parsed back.
QString ShortDate(double aDateTime)
{
    return QLocale().toString(ToQDateTime(aDateTime).date(), QLocale::ShortFormat);
}

QString TrimTrailingCrLf(QString aText)
{
    while (!aText.isEmpty() && (aText.endsWith(u'\r') || aText.endsWith(u'\n')))
        aText.chop(1);
    return aText;
}

// Names the dynamic type of the exception, since typeid on a reference to a polymorphic class
// looks at the object itself. If demangling fails, the raw mangled name is returned instead.
QString ClassName(const std::exception& aError)
{
    const char* mangled = typeid(aError).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc, so it needs free and not delete; a null
    // result from a failed call is fine here.
    std::free(demangled);
    return name;
}

// Objects known to OpenSSL give their short name, such as "subjectAltName"; unknown ones fall back
// to the dotted number. The extension lookup by name compares against this same text.
QString ObjectShortName(const ASN1_OBJECT* aObject)
{
    const int nid = OBJ_obj2nid(aObject);
    if (nid != NID_undef)
        return QString::fromLatin1(OBJ_nid2sn(nid));
    // The last argument of 1 forces the numeric form. The buffer is zeroed first, so a failed
    // conversion yields an empty string, and a very long identifier is cut to fit.
    char buf[256] = {};
    OBJ_obj2txt(buf, sizeof(buf), aObject, 1);
    return QString::fromLatin1(buf);
}

} // namespace

// The text carries no zone suffix although the value is handled as UTC, so a reader of the text
// has to know that.
QString TX509Base::DateTimeText(double aDateTime)
{
    return ToQDateTime(aDateTime).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

double TX509Base::NowUtc() const { return UtcNow(); }

// ---- names

QString TX509Base::GetPX509NameByNid(const X509_NAME* XName, int ANid)
{
    // Collects all entries of one type, since a name may hold several. Two organizational units
    // "A" and "B" come back as "A\r\nB"; a missing type gives an empty string.
    if (!XName)
        return QString();
    QString result;
    // The search starts after the given index, so -1 makes it begin at entry 0. Feeding each hit
    // back in moves it on, and a negative answer ends the loop both when nothing is left and when
    // the NID is unknown.
    int pos = -1;
    while ((pos = X509_NAME_get_index_by_NID(XName, ANid, pos)) >= 0) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(XName, pos);
        QString text;
        Asn1StringToText(X509_NAME_ENTRY_get_data(entry), text);
        result += DomainToUnicode(text) + kCrLf;
    }
    // Each entry was added with a separator behind it; the last one has to go, or a later split
    // would give an extra empty item.
    return TrimTrailingCrLf(result);
}

QString TX509Base::GetNameEntryByNid(bool IsSubject, int ANid) const
{
    if (!FX509)
        return QString();
    return GetPX509NameByNid(IsSubject ? X509_get_subject_name(FX509) : X509_get_issuer_name(FX509), ANid);
}

// The getters below differ just in the side of the certificate and the NID. Their results may hold
// several lines, so texts meant for one line go through UnwrapNames first.
QString TX509Base::NameLines(bool aSubject, int aNid) const { return GetNameEntryByNid(aSubject, aNid); }
QString TX509Base::SubjectCName() const { return NameLines(true, NID_commonName); }
QString TX509Base::SubjectOName() const { return NameLines(true, NID_organizationName); }
QString TX509Base::SubjectOUName() const { return NameLines(true, NID_organizationalUnitName); }
QString TX509Base::SubjectCOName() const { return NameLines(true, NID_countryName); }
QString TX509Base::SubjectSTName() const { return NameLines(true, NID_stateOrProvinceName); }
QString TX509Base::SubjectLName() const { return NameLines(true, NID_localityName); }
QString TX509Base::SubjectEmailName() const { return NameLines(true, NID_pkcs9_emailAddress); }
QString TX509Base::SubjectSerialName() const { return NameLines(true, NID_serialNumber); }
QString TX509Base::IssuerCName() const { return NameLines(false, NID_commonName); }
QString TX509Base::IssuerOName() const { return NameLines(false, NID_organizationName); }
QString TX509Base::IssuerOUName() const { return NameLines(false, NID_organizationalUnitName); }
QString TX509Base::IssuerCOName() const { return NameLines(false, NID_countryName); }
QString TX509Base::IssuerSTName() const { return NameLines(false, NID_stateOrProvinceName); }
QString TX509Base::IssuerLName() const { return NameLines(false, NID_localityName); }
QString TX509Base::IssuerEmailName() const { return NameLines(false, NID_pkcs9_emailAddress); }
QString TX509Base::SubjectOneLine() const { return X509SubjectOneLine(FX509); }
QString TX509Base::IssuerOneLine() const { return X509IssuerOneLine(FX509); }

// ---- extensions

int TX509Base::ExtensionCount() const { return FX509 ? X509_get_ext_count(FX509) : 0; }

// Without a certificate the result is an empty TExtension, but with one loaded a bad index throws.
// Loop up to ExtensionCount(), which is 0 when nothing is loaded.
TExtension TX509Base::GetExtension(int Index) const
{
    if (!FX509)
        return TExtension();
    if (Index < 0 || Index >= ExtensionCount())
        throw EX509Exception(QStringLiteral("Extension index out of bounds"));
    const X509_EXTENSION* ext = X509_get_ext(FX509, Index);
    if (!ext)
        throw EX509Exception(QStringLiteral("Extension not assigned"));
    return GetExtDetail(ext);
}

// Returns the first extension whose name matches. Not finding one is no error: the result then has
// an empty ShortName, which is what GetExtensionValuesByName and GetExtField test for.
TExtension TX509Base::GetExtensionByName(const QString& S) const
{
    for (int i = 0; i < ExtensionCount(); ++i) {
        const X509_EXTENSION* ext = X509_get_ext(FX509, i);
        if (ext && CheckExtName(ext, S))
            return GetExtDetail(ext);
    }
    return TExtension();
}

// The comparison ignores case and works on the text from ObjectShortName, so an extension unknown
// to OpenSSL can be found by its dotted number.
bool TX509Base::CheckExtName(const X509_EXTENSION* Ext, const QString& ShortName)
{
    if (!Ext)
        return false;
    return ObjectShortName(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(Ext))).left(255).compare(ShortName, Qt::CaseInsensitive) == 0;
}

// Turns an extension into text through OpenSSL's own method table for its type. Values with named
// parts become "name=value" lines, the format GetExtField takes apart again. Unknown types and
// undecodable data fall back to the raw bytes read as text.
TExtension TX509Base::GetExtDetail(const X509_EXTENSION* Ext)
{
    if (!Ext)
        throw EX509Exception(QStringLiteral("Extension not assigned"));
    TExtension result;
    auto* ext = const_cast<X509_EXTENSION*>(Ext); // OpenSSL 3.0 takes these without const
    result.Critical = X509_EXTENSION_get_critical(ext) > 0;
    result.ShortName = ObjectShortName(X509_EXTENSION_get_object(ext));
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
    const X509V3_EXT_METHOD* method = X509V3_EXT_get(ext);
    if (!method) {
        Asn1StringToText(data, result.Value);
        return result;
    }
    // The decoder advances the pointer it is given, so it works on this local copy and leaves the
    // extension's own data pointer alone.
    const unsigned char* p = ASN1_STRING_get0_data(data);
    const long len = ASN1_STRING_length(data);
    // Method entries come in two styles: those with an ASN.1 item template and older ones with
    // their own d2i function. The choice made here must match the one made when freeing below.
    void* decoded = method->it ? static_cast<void*>(ASN1_item_d2i(nullptr, &p, len, ASN1_ITEM_ptr(method->it)))
                               : (method->d2i ? method->d2i(nullptr, &p, len) : nullptr);
    if (!decoded) {
        // A failed decode leaves entries in the thread's OpenSSL error queue, where a later,
        // unrelated call could report them as its own failure.
        ERR_clear_error();
        Asn1StringToText(data, result.Value);
        return result;
    }
    // The three printers are tried in order of how directly they give text: one string, a list of
    // name and value pairs, then free-form output to a BIO. If none exists, Value stays empty.
    if (method->i2s) {
        if (char* text = method->i2s(method, decoded)) {
            result.Value = QString::fromUtf8(text);
            // The string from i2s belongs to the caller and comes from OpenSSL's allocator, so it
            // needs OPENSSL_free.
            OPENSSL_free(text);
        }
    } else if (method->i2v) {
        // A null list is harmless: its count is -1, so the loop does not run, and freeing null
        // does nothing.
        STACK_OF(CONF_VALUE)* values = method->i2v(method, decoded, nullptr);
        QStringList lines;
        for (int i = 0; i < sk_CONF_VALUE_num(values); ++i) {
            const CONF_VALUE* v = sk_CONF_VALUE_value(values, i);
            const QString name = QString::fromUtf8(v->name ? v->name : "");
            const QString value = QString::fromUtf8(v->value ? v->value : "");
            // Some types fill just one side of the pair, for example key usage bits with a name
            // and no value. Leaving out "=" then avoids a dangling sign that would look like an
            // empty field.
            lines << (!name.isEmpty() && !value.isEmpty() ? name + u'=' + value : name + value);
        }
        sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
        result.Value = lines.join(kCrLf);
    } else if (method->i2r) {
        TBioPtr bio(BIO_new(BIO_s_mem()));
        if (bio && method->i2r(method, decoded, bio.get(), 0) > 0) {
            QString text = QString::fromUtf8(MemBioBytes(bio.get()));
            // Printed output ends in newlines and uses a bare "\n" between lines. The tail is cut
            // first and the rest converted, so the result splits on the same separator as the
            // other branches.
            while (text.endsWith(u'\n'))
                text.chop(1);
            result.Value = text.replace(u'\n', kCrLf);
        }
    }
    // Releases the decoded value in the style it was created: by template when there is one,
    // otherwise with the method's own free function. Mixing the two would corrupt the heap or
    // leak.
    if (method->it)
        ASN1_item_free(static_cast<ASN1_VALUE*>(decoded), ASN1_ITEM_ptr(method->it));
    else if (method->ext_free)
        method->ext_free(decoded);
    ERR_clear_error();
    return result;
}

// Picks values out of "name=value" lines. With an empty FieldName whole lines are kept; otherwise
// lines without "=" are dropped and several matches are joined by line breaks.
QString TX509Base::GetExtField(const TExtension& Ext, const QString& FieldName)
{
    if (Ext.ShortName.isEmpty())
        return QString();
    const QStringList lines = Ext.Value.split(kCrLf);
    QStringList out;
    for (const QString& line : lines) {
        if (FieldName.isEmpty()) {
            out << DomainToUnicode(line);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The line's name is upper-cased but FieldName is not, so callers must pass capitals. A
        // prefix is enough: "IP" matches "IP Address=..." because that name becomes "IP ADDRESS".
        if (eq < 0 || !line.left(eq).toUpper().startsWith(FieldName))
            continue;
        // Splitting at the first "=" keeps further equals signs inside the value. At most 999
        // characters of it are taken.
        out << DomainToUnicode(line.mid(eq + 1, 999));
    }
    return out.join(kCrLf);
}

QString TX509Base::GetExtensionValuesByName(const QString& ShortName, const QString& FieldName) const
{
    const TExtension ext = GetExtensionByName(ShortName);
    if (ext.ShortName.isEmpty())
        return QString();
    return GetExtField(ext, FieldName);
}

QString TX509Base::UnwrapNames(const QString& S)
{
    QString text = S;
    return text.replace(kCrLf, QStringLiteral(", "));
}

// The field names are capitals because GetExtField compares them with upper-cased text. The
// getters further down pass an empty name to receive the complete value.
QString TX509Base::SubAltNameDNS() const { return GetExtensionValuesByName(QStringLiteral("subjectAltName"), QStringLiteral("DNS")); }
QString TX509Base::SubAltNameIP() const { return GetExtensionValuesByName(QStringLiteral("subjectAltName"), QStringLiteral("IP")); }
QString TX509Base::KeyUsage() const { return GetExtensionValuesByName(QStringLiteral("keyUsage"), QString()); }
QString TX509Base::ExKeyUsage() const { return GetExtensionValuesByName(QStringLiteral("extendedKeyUsage"), QString()); }
QString TX509Base::BasicConstraints() const { return GetExtensionValuesByName(QStringLiteral("basicConstraints"), QString()); }
QString TX509Base::AuthorityInfoAccess() const { return GetExtensionValuesByName(QStringLiteral("authorityInfoAccess"), QString()); }
QString TX509Base::CertPolicies() const { return GetExtensionValuesByName(QStringLiteral("certificatePolicies"), QString()); }
QString TX509Base::AuthorityKeyId() const { return GetExtensionValuesByName(QStringLiteral("authorityKeyIdentifier"), QString()); }
QString TX509Base::SubjectKeyId() const { return GetExtensionValuesByName(QStringLiteral("subjectKeyIdentifier"), QString()); }
QString TX509Base::CRLDistribution() const { return GetExtensionValuesByName(QStringLiteral("crlDistributionPoints"), QString()); }

// Parses the alternative names once and keeps both lists for later calls. The lists are not
// refreshed while the flag is set, so code that replaces FX509 has to clear it.
void TX509Base::FillAltNameCaches() const
{
    if (FAltNamesCached)
        return;
    const QString dns = SubAltNameDNS();
    const QString ip = SubAltNameIP();
    // Splitting an empty string would give a list with one empty entry, which callers would take
    // for a name; the check makes it an empty list.
    FListAltNameDNS = dns.isEmpty() ? QStringList() : dns.split(kCrLf);
    FListAltNameIP = ip.isEmpty() ? QStringList() : ip.split(kCrLf);
    // The flag is set only with a certificate present, so asking too early does not fix empty
    // lists for a certificate loaded later.
    FAltNamesCached = FX509 != nullptr;
}

QStringList TX509Base::ListNamesDNS() const
{
    FillAltNameCaches();
    return FListAltNameDNS;
}

QStringList TX509Base::ListNameIP() const
{
    FillAltNameCaches();
    return FListAltNameIP;
}

TExtension TX509Base::GetSubjectAltName() const { return GetExtensionByName(QStringLiteral("subjectAltName")); }

namespace {
// Finds the access method named by aKeyword and returns the http or https address on the same
// line, or an empty string. The search text is lower-cased, so the keyword must be lower case too.
QString AccessUrl(const QString& aAccess, const QString& aKeyword)
{
    const QString text = aAccess.toLower();
    const qsizetype at = text.indexOf(aKeyword);
    if (at < 0)
        return QString();
    // Four characters skip "ocsp" exactly. For "issuers" the leftover "ers" does no harm, because
    // the address is located by its own marker afterwards.
    QString rest = text.mid(at + 4);
    const qsizetype crlf = rest.indexOf(kCrLf);
    // Cutting at the line end keeps an entry without a web address from picking up the address of
    // the next entry.
    if (crlf >= 0)
        rest.truncate(crlf);
    const qsizetype uri = rest.indexOf(QLatin1String("uri=http"));
    // The marker includes "http" to pass over other schemes, but just the four characters of
    // "uri=" are skipped, so the result starts with "http".
    return uri < 0 ? QString() : rest.mid(uri + 4);
}

// Looks at the text behind the first occurrence of aPrefix, up to 99 characters, for one of the
// identifiers. The caller has already checked that the prefix occurs, so the position is valid.
bool PolicyNamed(const QString& aText, const QString& aPrefix, std::initializer_list<const char*> aIds)
{
    const qsizetype at = aText.indexOf(aPrefix);
    // At least 17 characters must remain from the prefix onwards. With the 12-character prefix
    // "1.3.6.1.4.1." at position 8, a text shorter than 25 characters is turned down.
    if (aText.size() < at + 1 + 16)
        return false;
    const QString tail = aText.mid(at + aPrefix.size(), 99);
    for (const char* id : aIds)
        if (tail.contains(QLatin1String(id)))
            return true;
    return false;
}
} // namespace

QString TX509Base::UrlOcsp() const { return AccessUrl(AuthorityInfoAccess(), QStringLiteral("ocsp")); }
QString TX509Base::UrlIssuer() const { return AccessUrl(AuthorityInfoAccess(), QStringLiteral("issuers")); }

bool TX509Base::ExtendedValidation() const
{
    // The answer rests on policy identifiers in the certificate's own text; no chain or trust
    // store is consulted. Both prefixes are removed from the listed identifiers, so a new entry
    // must be written without them.
    const QString policies = CertPolicies();
    const QString p1 = QStringLiteral("1.3.6.1.4.1.");
    const QString p2 = QStringLiteral("2.16.840.1.");
    if (policies.contains(p1))
        return PolicyNamed(policies, p1,
                           {"34697.2", "6449.1.2.1.5.1", "14370.1.6", "4146.1.1", "782.1.2.1.8.1", "22234.2.5.2.3.1",
                            "23223.2", "6334.1.100.1", "36305.2"});
    if (policies.contains(p2))
        return PolicyNamed(policies, p2,
                           {"114412.2.1", "114412.1.3.0.2", "114028.10.1.2", "114413.1.7.23.3", "114414.1.7.23.3",
                            "113733.1.7.48.1", "114404.1.1.2.4.1", "113733.1.7.23.6"});
    return policies.contains(QLatin1String("2.16.756.1.83.21.0")) ||
           policies.contains(QLatin1String("2.16.756.80.1.1.1.1"));
}

// ---- identity and time

int64_t TX509Base::GetSerialNum() const
{
    // Returns -1 without a certificate and for a serial that is negative or wider than 64 bits.
    // Values from 2^63 up turn negative in the cast. Serials of 16 or more bytes are common, so
    // identify certificates by SerialNumTB or SerialNumHex.
    if (!FX509)
        return -1;
    uint64_t value = 0;
    if (ASN1_INTEGER_get_uint64(&value, X509_get0_serialNumber(FX509)) != 1) {
        ERR_clear_error();
        return -1;
    }
    return int64_t(value);
}

// Returns the serial's big-endian magnitude at full length; the sign is not part of these bytes.
QByteArray TX509Base::SerialNumTB() const
{
    if (!FX509)
        return QByteArray();
    const ASN1_INTEGER* serial = X509_get0_serialNumber(FX509);
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)), ASN1_STRING_length(serial));
}

QString TX509Base::SerialNumHex() const { return QString::fromLatin1(SerialNumTB().toHex()); }

double TX509Base::ValidNotBefore() const
{
    // An unreadable or absent start date counts as the far future, so date checks see the
    // certificate as not yet valid.
    double value = MaxDateTime;
    if (!FX509 || !Asn1TimeToDateTime(X509_get0_notBefore(FX509), value))
        return MaxDateTime;
    return value;
}

double TX509Base::ValidNotAfter() const
{
    // The counterpart of ValidNotBefore: without a readable end date the earliest date is
    // returned, which makes the certificate look expired.
    double value = FirstDateTime;
    if (!FX509 || !Asn1TimeToDateTime(X509_get0_notAfter(FX509), value))
        return FirstDateTime;
    return value;
}

bool TX509Base::HasExpired() const
{
    if (!FX509)
        return true;
    // Whole days are compared, so the certificate passes for the entire last day. With an end of
    // 45000.25 and now 45000.75 both floor to 45000 and the result is false, while
    // ValidateCertChain compares exact times and reports it expired. A start day still ahead also
    // gives true.
    const double today = std::floor(NowUtc());
    return today > std::floor(ValidNotAfter()) || today < std::floor(ValidNotBefore());
}

THashBytes20 TX509Base::Sha1Digest() const
{
    if (!FX509)
        return THashBytes20();
    // Computed on first use and then kept, because SameHash and the hex form ask for it
    // repeatedly. The cached digest belongs to the current FX509 and has to be emptied when that
    // changes.
    if (FSha1Digest.isEmpty()) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (!X509_digest(FX509, EVP_sha1(), md, &len)) {
            FSha1Digest.clear();
            RaiseSslError(ExceptClass<EX509Exception>, false, QString());
        }
        FSha1Digest = QByteArray(reinterpret_cast<const char*>(md), int(len));
    }
    return FSha1Digest;
}

THashBytes20 TX509Base::Sha256Digest() const
{
    if (!FX509)
        return THashBytes20();
    // Cached like the SHA-1 digest, with the same duty to clear it when the certificate changes;
    // X509_digest writes 32 bytes here.
    if (FSha256Digest.isEmpty()) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (!X509_digest(FX509, EVP_sha256(), md, &len)) {
            FSha256Digest.clear();
            RaiseSslError(ExceptClass<EX509Exception>, false, QString());
        }
        FSha256Digest = QByteArray(reinterpret_cast<const char*>(md), int(len));
    }
    return FSha256Digest;
}

QString TX509Base::Sha1Hex() const
{
    // The certificate test keeps an empty result from being computed without data. The text is
    // upper case, so a comparison with lower-case fingerprints must ignore case.
    if (FSha1Hex.isEmpty() && FX509)
        FSha1Hex = QString::fromLatin1(Sha1Digest().toHex().toUpper());
    return FSha1Hex;
}

QString TX509Base::Sha256Hex() const
{
    if (FSha256Hex.isEmpty() && FX509)
        FSha256Hex = QString::fromLatin1(Sha256Digest().toHex().toUpper());
    return FSha256Hex;
}

QByteArray TX509Base::Sha1Hash() const { return Sha1Digest(); }

QString TX509Base::SignatureAlgorithm() const
{
    if (!FX509)
        return QString();
    const int nid = X509_get_signature_nid(FX509);
    return nid == NID_undef ? QString() : QString::fromLatin1(OBJ_nid2ln(nid));
}

// Builds a line such as "RSA Key Encryption 2048 bits, 112 security bits". Parts that OpenSSL
// cannot supply are left out, and a null key gives an empty string.
QString TX509Base::KeyDescription(const EVP_PKEY* aKey)
{
    if (!aKey)
        return QString();
    QString text;
    const int type = EVP_PKEY_get_base_id(aKey);
    switch (type) {
    case EVP_PKEY_RSA: text = QStringLiteral("RSA Key Encryption"); break;
    case EVP_PKEY_DH: text = QStringLiteral("DH Key Encryption"); break;
    case EVP_PKEY_DSA: text = QStringLiteral("DSA Key Encryption"); break;
    case EVP_PKEY_EC: {
        text = QStringLiteral("ECDSA Key Encryption");
        char group[80] = {};
        size_t len = 0;
        // Keys with explicit curve parameters may have no group name; the description then goes on
        // without one.
        if (EVP_PKEY_get_group_name(aKey, group, sizeof(group), &len) == 1 && len > 0)
            text += u' ' + QString::fromLatin1(group);
        break;
    }
    case EVP_PKEY_RSA_PSS: text = QStringLiteral("RSA-PSS Key Encryption"); break;
    case EVP_PKEY_X25519: text = QStringLiteral("X25519 Key Encryption"); break;
    case EVP_PKEY_ED25519: text = QStringLiteral("ED25519 Key Encryption"); break;
    // Other key types use OpenSSL's long name for the type, so they still get a readable
    // description.
    default: text = QString::fromLatin1(OBJ_nid2ln(type)); break;
    }
    const int bits = EVP_PKEY_get_bits(aKey);
    if (bits > 0)
        text += u' ' + QString::number(bits) + QStringLiteral(" bits");
    const int security = EVP_PKEY_get_security_bits(aKey);
    if (security > 0)
        text += QStringLiteral(", ") + QString::number(security) + QStringLiteral(" security bits");
    ERR_clear_error();
    return text;
}

QString TX509Base::KeyInfo() const
{
    // A key OpenSSL cannot decode is described as none; its decode error must not outlive the call.
    const TSslErrorQueueCleaner cleaner;
    return FX509 ? KeyDescription(X509_get0_pubkey(FX509)) : QString();
}
QString TX509Base::PrivateKeyInfo() const { return KeyDescription(FPrivateKey); }
QString TX509Base::VerifyErrMsg() const { return FX509 ? VerifyErrorText(FVerifyResult) : QString(); }
QString TX509Base::FirstVerifyErrMsg() const { return FX509 ? VerifyErrorText(FFirstVerifyResult) : QString(); }

// ---- comparisons and checks

bool TX509Base::SameHash(const TX509Base* ACert) const
{
    // Equality means the same encoded certificate, not just the same names or key. Two objects
    // without certificates do not count as equal.
    return ACert && FX509 && ACert->FX509 && Sha1Digest() == ACert->Sha1Digest();
}

bool TX509Base::IssuedBy(const TX509Base* ACert) const
{
    if (!ACert || !FX509 || !ACert->FX509)
        return false;
    // The issuer comes first in X509_check_issued. It compares names, key identifiers and key
    // usage but verifies no signature, so a match means "fits as issuer" and is no proof.
    const bool issued = X509_check_issued(ACert->FX509, FX509) == X509_V_OK;
    ERR_clear_error();
    return issued;
}

bool TX509Base::IssuerOf(const TX509Base* ACert) const { return ACert && ACert->IssuedBy(this); }

bool TX509Base::ComparePkey(const TX509Base* ACert) const
{
    // EVP_PKEY_eq returns negative values for differing or unsupported key types, so testing for
    // anything but exactly 1 would treat those as equal.
    return ACert && FPrivateKey && ACert->FPrivateKey && EVP_PKEY_eq(FPrivateKey, ACert->FPrivateKey) == 1;
}

bool TX509Base::CheckCertAndPKey() const
{
    if (!FX509 || !FPrivateKey)
        return false;
    const bool ok = X509_check_private_key(FX509, FPrivateKey) == 1;
    // A mismatch is an ordinary answer here, yet OpenSSL queues an error for it, which must not
    // surface in a later call.
    ERR_clear_error();
    return ok;
}

bool TX509Base::SelfSigned() const
{
    if (!FX509)
        return false;
    const bool issued = X509_check_issued(FX509, FX509) == X509_V_OK;
    ERR_clear_error();
    // Equal common names are enough even when the issuer check fails, for instance over key
    // identifiers. No signature is verified, and ValidateCertChain stops early on this result.
    return issued || IssuerCName() == SubjectCName();
}

// Checks whether the certificate covers the peer's name or address. Addresses and host names take
// different routes because certificates store them as different kinds of alternative name.
bool TX509Base::PostConnectionCheck(const QString& HostOrIp) const
{
    if (!FX509 || HostOrIp.isEmpty())
        return false;
    const QString host = TextTrim(HostOrIp);
    bool matched;
    TSocketFamily family;
    if (IsIPAddress(host, family)) {
        matched = X509_check_ip_asc(FX509, host.toLatin1().constData(), 0) == 1;
    } else {
        // Certificates hold international names in their ASCII form, so the host is converted
        // before matching.
        const QByteArray ascii = DomainToAscii(host).toUtf8();
        // The flag refuses wildcards that cover part of a label, such as "w*", while a full "*"
        // label still works. Error returns are negative and count as no match through the
        // comparison with 1.
        matched = X509_check_host(FX509, ascii.constData(), size_t(ascii.size()),
                                  X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    }
    ERR_clear_error();
    return matched;
}

// Returns the name in the certificate that matched, which may be a wildcard and so differ from
// Host; an empty string means no match.
QString TX509Base::CheckHost(const QString& Host, int Flags) const
{
    if (!FX509)
        return QString();
    const QByteArray ascii = DomainToAscii(TextTrim(Host)).toUtf8();
    char* peer = nullptr;
    QString result;
    if (X509_check_host(FX509, ascii.constData(), size_t(ascii.size()), unsigned(Flags), &peer) == 1)
        result = QString::fromUtf8(peer ? peer : "");
    // OpenSSL allocates the matched name for the caller. After a failed check the pointer is still
    // null, which OPENSSL_free accepts.
    OPENSSL_free(peer);
    ERR_clear_error();
    return result;
}

bool TX509Base::CheckEmail(const QString& Email, int Flags) const
{
    if (!FX509)
        return false;
    const QByteArray text = Email.toUtf8();
    const bool ok = X509_check_email(FX509, text.constData(), size_t(text.size()), unsigned(Flags)) == 1;
    ERR_clear_error();
    return ok;
}

bool TX509Base::CheckIPaddr(const QString& IPadddr, int Flags) const
{
    if (!FX509)
        return false;
    // Malformed address text gives a negative code, which ends up as false just like a plain
    // mismatch.
    const bool ok = X509_check_ip_asc(FX509, IPadddr.toLatin1().constData(), unsigned(Flags)) == 1;
    ERR_clear_error();
    return ok;
}

// ---- texts

QString TX509Base::CertInfo(bool Brief) const
{
    // Builds a multi-line description. The brief form ends with a line break after the signature,
    // while the full form ends without one, so code that appends to the result must allow for
    // both.
    if (!FX509)
        return QString();
    QString text = QStringLiteral("Issued to (CN): ");
    const QString cn = SubjectCName();
    text += cn.isEmpty() ? QStringLiteral("(Blank)") : UnwrapNames(cn);
    if (const QString o = SubjectOName(); !o.isEmpty())
        text += QStringLiteral(", (O): ") + UnwrapNames(o);
    if (const QString ou = SubjectOUName(); !ou.isEmpty())
        text += QStringLiteral(", (OU): ") + UnwrapNames(ou);
    text += kCrLf;
    if (const QString dns = SubAltNameDNS(); !dns.isEmpty())
        text += QStringLiteral("Alt Domains (SAN): ") + UnwrapNames(dns) + kCrLf;
    if (const QString ip = SubAltNameIP(); !ip.isEmpty())
        text += QStringLiteral("Alt IP: ") + UnwrapNames(ip) + kCrLf;
    // A self-signed certificate gets a fixed word here, since its issuer fields would repeat the
    // subject shown above.
    if (SelfSigned()) {
        text += QStringLiteral("Issuer: Self Signed") + kCrLf;
    } else {
        text += QStringLiteral("Issuer (CN): ") + UnwrapNames(IssuerCName());
        if (const QString o = IssuerOName(); !o.isEmpty())
            text += QStringLiteral(", (O): ") + UnwrapNames(o);
        if (const QString ou = IssuerOUName(); !ou.isEmpty())
            text += QStringLiteral(", (OU): ") + UnwrapNames(ou);
        text += kCrLf;
    }
    text += QStringLiteral("Expires: ") + DateTimeText(ValidNotAfter()) + QStringLiteral(", Signature: ") +
            SignatureAlgorithm() + kCrLf;
    if (!Brief) {
        text += QStringLiteral("Valid From: ") + DateTimeText(ValidNotBefore()) + QStringLiteral(", Serial Number: ") +
                SerialNumHex() + kCrLf + QStringLiteral("Fingerprint (sha256): ") + Sha256Hex().toLower() + kCrLf +
                QStringLiteral("Public Key: ") + KeyInfo();
        if (ExtendedValidation())
            text += kCrLf + QStringLiteral("Extended Validation (EV) SSL Server Certificate");
    }
    return text;
}

// One-line summary for lists and logs. When both exist, the alternative names replace the common
// name, and the issuer falls back from common name to organization.
QString TX509Base::CertMainInfo() const
{
    if (!FX509)
        return QString();
    QString text;
    const QString cn = SubjectCName();
    const QString dns = SubAltNameDNS();
    if (cn.isEmpty())
        text = QStringLiteral("CN: (Blank)");
    else if (!dns.isEmpty())
        text = QStringLiteral("SAN: ") + UnwrapNames(dns);
    else
        text = QStringLiteral("CN: ") + UnwrapNames(cn);
    if (const QString o = SubjectOName(); !o.isEmpty())
        text += QStringLiteral(", O: ") + UnwrapNames(o);
    if (const QString ou = SubjectOUName(); !ou.isEmpty())
        text += QStringLiteral(", OU: ") + UnwrapNames(ou);
    if (SelfSigned()) {
        text += QStringLiteral(", Issuer: Self Signed");
    } else if (const QString icn = IssuerCName(); !icn.isEmpty()) {
        text += QStringLiteral(", Issuer: ") + UnwrapNames(icn);
    } else if (const QString io = IssuerOName(); !io.isEmpty()) {
        text += QStringLiteral(", Issuer: ") + UnwrapNames(io);
    }
    text += QStringLiteral(", Expires: ") + ShortDate(ValidNotAfter());
    return text;
}

QString TX509Base::GetRawText() const
{
    if (!FX509)
        return QString();
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !X509_print(bio.get(), FX509)) {
        ERR_clear_error();
        return QString();
    }
    return QString::fromUtf8(MemBioBytes(bio.get()));
}

// Prints the key held in FPrivateKey, so the result is empty without one, even for PubOnly and
// with a certificate loaded. Unless PubOnly is set the text contains the private values in the
// clear and must be kept out of logs.
QString TX509Base::GetPKeyRawText(bool PubOnly) const
{
    if (!FPrivateKey)
        return QString();
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return QString();
    if (!PubOnly)
        EVP_PKEY_print_private(bio.get(), FPrivateKey, 4, nullptr);
    EVP_PKEY_print_public(bio.get(), FPrivateKey, 4, nullptr);
    ERR_clear_error();
    return QString::fromUtf8(MemBioBytes(bio.get()));
}

QString TX509Base::ListInters()
{
    if (!FX509Inters)
        return QString();
    TX509List list(nullptr, true);
    list.LoadAllStack(FX509Inters);
    return QStringLiteral("Total ") + QString::number(list.Count()) + kCrLf + list.AllCertInfo(true, false);
}

void TX509Base::GetIntersList(TX509List* CertList) const
{
    if (!CertList)
        return;
    // Cleared before the check for intermediates, so a list reused by the caller does not keep
    // entries from an earlier certificate.
    CertList->Clear();
    if (FX509Inters)
        CertList->LoadAllStack(FX509Inters);
}

TChainResult TX509Base::ValidateCertChain(const QString& Host, TX509List* X509CAList, QString& CertStr,
                                          QString& ErrStr, int ExpireDays)
{
    // Checks dates, host and issuers offline by comparing names; no signatures are verified. Both
    // output strings are reset first. CertStr grows into a report of the certificates met, while
    // ErrStr keeps the latest message, so a later finding replaces an earlier one.
    CertStr.clear();
    ErrStr.clear();
    TChainResult result = chainFail;
    if (!FX509) {
        ErrStr = QStringLiteral("No SSL certificate loaded");
        return result;
    }
    // Raises the result from chainFail alone, so a warning already set for expiry or host survives
    // when an issuer is found later.
    const auto upgrade = [&result] {
        if (result == chainFail)
            result = chainOK;
    };
    try {
        CertStr = QStringLiteral("Server: ") + CertInfo(false);
        const double now = NowUtc();
        const QString cn = SubjectCName();
        // Start and end date problems return at once with chainFail, before anything could raise
        // the result.
        if (ValidNotBefore() > now) {
            ErrStr = QStringLiteral("SSL certificate not valid yet - ") + cn;
            return result;
        }
        if (ValidNotAfter() < now) {
            ErrStr = QStringLiteral("SSL certificate has expired - ") + cn;
            return result;
        }
        // Dates are counted in days, so ExpireDays adds directly. With now at 45000.0 and 30 days,
        // an end of 45020.5 lies below 45030 and gives a warning, but the checks go on.
        if (ValidNotAfter() < now + ExpireDays) {
            result = chainWarn;
            ErrStr = QStringLiteral("SSL certificate expires on ") + ShortDate(ValidNotAfter()) +
                     QStringLiteral(" - ") + cn;
        }
        // An empty Host skips the name check, which lets a caller examine a chain without a
        // target.
        if (!Host.isEmpty() && !PostConnectionCheck(Host)) {
            result = chainWarn;
            const QString dns = SubAltNameDNS();
            ErrStr = QStringLiteral("SSL certificate expected host name not found: ") + Host +
                     QStringLiteral(", certificate DNS: ") + (dns.isEmpty() ? cn : UnwrapNames(dns));
        }
        // There is no issuer to look for, so the search ends here; the CA list is not consulted
        // and the result is a warning.
        if (SelfSigned()) {
            result = chainWarn;
            ErrStr = QStringLiteral("SSL certificate is self signed - ") + cn;
            return result;
        }

        TX509List inters(nullptr, true);
        if (FX509Inters)
            inters.LoadAllStack(FX509Inters);
        const int caCount = X509CAList ? X509CAList->Count() : 0;
        // issuerName is the server's issuer while still unresolved and is cleared once an
        // intermediate matches. nextName is the issuer of the intermediate found last. issuerUnit
        // follows whichever certificate was matched last, so it belongs to the name searched for
        // next.
        QString issuerName = IssuerCName();
        QString issuerUnit = IssuerOUName();
        QString nextName;

        // Finds the first intermediate whose common name or organization equals aName, reports it,
        // and moves nextName and issuerUnit one step up the chain. Calling it therefore changes
        // the state of the search even when the return value is ignored.
        const auto findInter = [&](const QString& aName) -> TX509Base* {
            for (int i = 0; i < inters.Count(); ++i) {
                TX509Base* inter = inters.X509Base(i);
                if (inter->SubjectCName() != aName && inter->SubjectOName() != aName)
                    continue;
                CertStr += kCrLf + QStringLiteral("Intermediate: ") + inter->CertInfo(false);
                // aName may be a reference to nextName itself, so it changes with this assignment
                // and must not be read afterwards in this pass; the return below ends the loop.
                nextName = inter->IssuerCName();
                issuerUnit = inter->IssuerOUName();
                if (inter->ValidNotAfter() < now)
                    ErrStr = QStringLiteral("SSL certificate has expired - ") + inter->SubjectCName();
                else if (inter->ValidNotAfter() < now + ExpireDays)
                    ErrStr = QStringLiteral("SSL certificate expires on ") + ShortDate(inter->ValidNotAfter()) +
                             QStringLiteral(" - ") + inter->SubjectCName();
                return inter;
            }
            return nullptr;
        };
        // Looks for a CA by common name or organization. An empty aUnit skips the unit check;
        // otherwise the CA's whole unit text must be equal, which separates CAs that share an
        // organization. A null CA list is covered by caCount being 0.
        const auto findCA = [&](const QString& aName, const QString& aUnit) {
            for (int i = 0; i < caCount; ++i) {
                TX509Base* ca = X509CAList->X509Base(i);
                if (!ca || (ca->SubjectCName() != aName && ca->SubjectOName() != aName))
                    continue;
                if (!aUnit.isEmpty() && ca->SubjectOUName() != aUnit)
                    continue;
                CertStr += kCrLf + QStringLiteral("Trusted CA: ") + ca->CertInfo(false);
                return true;
            }
            return false;
        };

        if (FX509Inters) {
            CertStr += kCrLf;
            if (findInter(issuerName))
                issuerName.clear();
            // A single intermediate needs no walk: its issuer is already in nextName and is looked
            // up in the CA list further down.
            if (inters.Count() > 1 && !nextName.isEmpty()) {
                // The first intermediate's issuer may be in the CA list already. That settles the
                // result, but the walk continues so that the report shows the other certificates
                // too.
                if (findCA(nextName, issuerUnit)) {
                    upgrade();
                    CertStr += kCrLf + QStringLiteral("Intermediate in Trusted Store, Multiple Verify Paths!");
                }
                // Climbs one certificate per pass. If the server's issuer A is issued by B and B
                // by R, the first pass finds B and sets nextName to R. Limiting the passes to the
                // number of intermediates ends the walk even when certificates name each other as
                // issuer.
                for (int i = 0; i < inters.Count(); ++i) {
                    // With a CA list, a miss is no failure: nextName stays on the topmost issuer
                    // for the lookup below. Without one nothing further could resolve it, so the
                    // walk stops with a warning and lists the intermediates.
                    if (!findInter(nextName) && caCount == 0) {
                        CertStr += kCrLf + QStringLiteral("Intermediates, Total ") + QString::number(inters.Count()) +
                                   kCrLf + inters.AllCertInfo(false, false);
                        result = chainWarn;
                        ErrStr = QStringLiteral("Issuer for SSL certificate not found - ") +
                                 inters.X509Base(i)->IssuerOName();
                        return result;
                    }
                }
            }
        }
        // issuerName is still set only if no intermediate matched, so this handles a server
        // certificate issued directly by a listed CA.
        if (!issuerName.isEmpty() && findCA(issuerName, issuerUnit)) {
            upgrade();
            return result;
        }
        // Checks the issuer at the top of the walk, R in the example above, using the unit stored
        // with it.
        if (!nextName.isEmpty() && findCA(nextName, issuerUnit)) {
            upgrade();
            return result;
        }
        if (!issuerName.isEmpty()) {
            result = chainWarn;
            ErrStr = QStringLiteral("Issuer ") + issuerName + QStringLiteral(" not found for SSL certificate - ") + cn;
        } else if (!nextName.isEmpty() && nextName != QLatin1String("DST Root CA X3")) {
            result = chainWarn;
            ErrStr = QStringLiteral("Issuer for SSL certificate not found - ") + nextName;
        }
        // Lifts the result to chainOK when no warning was set, which happens when the last
        // intermediate names no issuer or ends at the root excepted above.
        upgrade();
    } catch (const std::exception& e) {
        // The result keeps the value it had when the exception arose, which is chainFail unless a
        // check had already changed it. EVeskError carries its own message; for other exceptions
        // what() is read in the local encoding.
        const auto* vesk = dynamic_cast<const EVeskError*>(&e);
        ErrStr = QStringLiteral("Failed to check certificate chain: ") + ClassName(e) + u' ' +
                 (vesk ? vesk->Message() : QString::fromLocal8Bit(e.what()));
    }
    return result;
}
