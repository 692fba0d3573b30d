#!/usr/bin/env bash
# Makes the certificate fixtures of the TLS tests once; the generated files are
# committed and the tests never run this. Certificates are valid from 2000 to
# 2199 (fixed dates, whatever the clock of the machine that made them) except
# for the ones that are expired or not yet valid on purpose.
#
#   root  "Vesk Test Root CA"          self-signed
#   inter "Vesk Test Intermediate CA"  issued by root, OCSP responder database in ca-inter/
#   leaf, wildcard, twocn, expired, notyet, revoked: issued by inter through its database
#   unknown: issued by inter outside the database (OCSP answers "unknown")
#   dstroot "DST Root CA X3" -> dstinter "Vesk Test R3" -> dstleaf
#   expinter (expired, issued by root) -> expleaf
set -euo pipefail
cd "$(dirname "$0")"
rm -rf ca-* ./*.crl.pem ./*.pem ./*.key ./*.der ./*.p12 ./*.p7b ./*.crt ./*.csr ./*.cnf ./*.srl ./*.txt
export OPENSSL_CONF=/dev/null
FROM=20000101000000Z
UNTIL=21991231235959Z
export CA_NAME=root

cat > ca.cnf <<'EOF'
[ ca ]
default_ca = the_ca
[ the_ca ]
dir = ./ca-$ENV::CA_NAME
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
default_md = sha256
policy = any_policy
unique_subject = no
copy_extensions = none
preserve = yes
[ any_policy ]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = optional
emailAddress = optional
serialNumber = optional
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ v3_root ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ v3_inter ]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ v3_leaf ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:switch.example.test, DNS:*.wild.example.test, DNS:xn--mnchen-3ya.example.test, IP:127.0.0.1, IP:::1, email:admin@example.test
authorityInfoAccess = OCSP;URI:http://OCSP.Example.TEST:8888/Status, caIssuers;URI:http://Certs.Example.TEST/inter.crt
certificatePolicies = 1.3.6.1.4.1.34697.2.1, 2.23.140.1.1
crlDistributionPoints = URI:http://crl.example.test/inter.crl
[ v3_plain ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
authorityKeyIdentifier = keyid
authorityInfoAccess = OCSP;URI:http://ocsp.example.test:8888/
EOF

for n in root inter dstroot dstinter expinter misc; do
  mkdir -p ca-$n/newcerts
  : > ca-$n/index.txt
done
echo 1000 > ca-root/serial
echo 0a1b2c3d4e5f60 > ca-inter/serial
echo 02 > ca-dstroot/serial
echo 04 > ca-dstinter/serial
echo 05 > ca-expinter/serial
echo 7777 > ca-misc/serial

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
csr() { openssl req -new -config ca.cnf -key "$1.key" -subj "$2" -out "$1.csr"; }
# sign <database> <issuer> <extensions> <name> [-startdate .. -enddate ..]: <name>.csr -> <name>.pem
sign() {
  local db=$1 issuer=$2 ext=$3 name=$4; shift 4
  local dates=(-startdate $FROM -enddate $UNTIL)
  [ $# -gt 0 ] && dates=("$@")
  local signer=(-cert $issuer.pem -keyfile $issuer.key)
  [ "$issuer" = "$name" ] && signer=(-selfsign -keyfile $name.key)
  CA_NAME=$db openssl ca -batch -config ca.cnf -notext "${signer[@]}" -extensions $ext "${dates[@]}" \
    -in $name.csr -out $name.pem 2>/dev/null
}
# A new key and a certificate for it.
make() { # database issuer extensions name subject [dates]
  local db=$1 issuer=$2 ext=$3 name=$4 subj=$5; shift 5
  key $name.key
  csr $name "$subj"
  sign $db $issuer $ext $name "$@"
}

make root root v3_root root "/C=DE/O=Vesk Test/OU=Test Root/CN=Vesk Test Root CA"
make root root v3_inter inter "/C=DE/O=Vesk Test/OU=Test Intermediate/CN=Vesk Test Intermediate CA"

# The leaf: every name kind, alternative names of each type, OCSP address in mixed case, an EV policy.
make inter inter v3_leaf leaf \
  "/C=DE/ST=Berlin/L=Berlin/O=Vesk Test/OU=Devices/CN=switch.example.test/emailAddress=admin@example.test/serialNumber=SW-0001"
openssl pkey -in leaf.key -aes256 -passout pass:secret -out leaf_enc.key
key other.key

make inter inter v3_plain wildcard "/O=Vesk Test/CN=*.example.test"
make inter inter v3_plain twocn "/O=Vesk Test/CN=alpha.example.test/CN=beta.example.test"
make inter inter v3_plain expired "/O=Vesk Test/CN=expired.example.test" -startdate 20000101000000Z -enddate 20010101000000Z
make inter inter v3_plain notyet "/O=Vesk Test/CN=notyet.example.test" -startdate 20900101000000Z -enddate 21200101000000Z
make inter inter v3_plain revoked "/O=Vesk Test/CN=revoked.example.test"
CA_NAME=inter openssl ca -config ca.cnf -cert inter.pem -keyfile inter.key -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null
CA_NAME=inter openssl ca -config ca.cnf -cert inter.pem -keyfile inter.key -gencrl -crldays 36500 -out inter.crl.pem 2>/dev/null
# Issued by inter outside its database: the responder does not know it.
make misc inter v3_plain unknown "/O=Vesk Test/CN=unknown.example.test"
# A P-256 leaf below inter (outside its database): a server handshake that
# costs little, for the TLS fuzz target, which makes one per input.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ecleaf.key 2>/dev/null
csr ecleaf "/O=Vesk Test/CN=ec.example.test"
sign misc inter v3_plain ecleaf

# A chain whose root is missing from every store and is named "DST Root CA X3".
make dstroot dstroot v3_root dstroot "/O=Vesk Test DST/CN=DST Root CA X3"
make dstroot dstroot v3_inter dstinter "/O=Vesk Test DST/CN=Vesk Test R3"
make dstinter dstinter v3_plain dstleaf "/O=Vesk Test DST/CN=dst.example.test"
cat dstleaf.pem dstinter.pem > dstchain.pem

# An intermediate that expired long ago with a current leaf below it.
make root root v3_inter expinter "/O=Vesk Test/OU=Test Old/CN=Vesk Test Old Intermediate" \
  -startdate 20000101000000Z -enddate 20010101000000Z
make expinter expinter v3_plain expleaf "/O=Vesk Test/CN=old.example.test"

# Bundles and other file forms.
cat leaf.pem inter.pem root.pem > chain.pem
cat ecleaf.pem inter.pem root.pem > ecchain.pem
cat leaf.pem leaf.key inter.pem root.pem > leaf_full.pem
cat leaf.pem other.key > leaf_otherkey.pem
cp leaf.pem leaf.crt
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile <(cat inter.pem root.pem) \
  -name "switch.example.test" -passout pass:test123 -out leaf.p12
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile <(cat inter.pem root.pem) \
  -nomac -keypbe NONE -certpbe NONE -passout pass: -out leaf_nomac.p12
openssl pkcs12 -export -legacy -in leaf.pem -inkey leaf.key -certfile inter.pem \
  -passout pass:test123 -out leaf_legacy.p12
openssl pkcs12 -export -nokeys -in <(cat inter.pem root.pem) -passout pass: -out cas.p12
openssl crl2pkcs7 -nocrl -certfile chain.pem -outform DER -out chain.p7b
openssl crl2pkcs7 -nocrl -certfile chain.pem -out chain_pem.p7b

rm -rf ./*.csr ca-root ca-dst* ca-expinter ca-misc ca-inter/newcerts ca-inter/serial* ca-inter/index.txt.attr* ca-inter/index.txt.old
chmod 600 ./*.key
