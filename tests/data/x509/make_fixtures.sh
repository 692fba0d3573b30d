#!/usr/bin/env bash
# Makes the certificate fixtures of the TLS tests once; the generated files are
# committed and the tests never run this. Validity is 100 years except for the
# certificates that are expired or not yet valid on purpose.
#
#   root  "Vesk Test Root CA"          self-signed
#   inter "Vesk Test Intermediate CA"  issued by root, OCSP responder database in ca-inter/
#   leaf, wildcard, twocn, expired, notyet, revoked: issued by inter through its database
#   unknown: issued by inter outside the database (OCSP answers "unknown")
#   dstroot "DST Root CA X3" -> dstinter "Vesk Test R3" -> dstleaf
#   expinter (expired, issued by root) -> expleaf
set -euo pipefail
cd "$(dirname "$0")"
rm -rf ca-root ca-inter ./*.pem ./*.key ./*.der ./*.p12 ./*.p7b ./*.crt ./*.csr ./*.cnf ./*.srl ./*.txt
export OPENSSL_CONF=/dev/null
DAYS=36500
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

for n in root inter; do
  mkdir -p ca-$n/newcerts
  : > ca-$n/index.txt
done
echo 1000 > ca-root/serial
echo 0a1b2c3d4e5f60 > ca-inter/serial

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
ca() { CA_NAME=$1 openssl ca -batch -config ca.cnf -notext "${@:2}" 2>/dev/null; }

key root.key
openssl req -new -x509 -config ca.cnf -key root.key -days $DAYS -sha256 -extensions v3_root \
  -subj "/C=DE/O=Vesk Test/OU=Test Root/CN=Vesk Test Root CA" -set_serial 1 -out root.pem

key inter.key
openssl req -new -config ca.cnf -key inter.key -subj "/C=DE/O=Vesk Test/OU=Test Intermediate/CN=Vesk Test Intermediate CA" -out inter.csr
ca root -cert root.pem -keyfile root.key -days $DAYS -extensions v3_inter -in inter.csr -out inter.pem

# The leaf: every name kind, alternative names of each type, OCSP address in mixed case, an EV policy.
key leaf.key
openssl req -new -config ca.cnf -key leaf.key -out leaf.csr \
  -subj "/C=DE/ST=Berlin/L=Berlin/O=Vesk Test/OU=Devices/CN=switch.example.test/emailAddress=admin@example.test/serialNumber=SW-0001"
ca inter -cert inter.pem -keyfile inter.key -days $DAYS -extensions v3_leaf -in leaf.csr -out leaf.pem
openssl pkey -in leaf.key -aes256 -passout pass:secret -out leaf_enc.key
key other.key

issue() { # name subject [ca options...]
  local name=$1 subj=$2; shift 2
  key $name.key
  openssl req -new -config ca.cnf -key $name.key -subj "$subj" -out $name.csr
  ca inter -cert inter.pem -keyfile inter.key -extensions v3_plain -in $name.csr -out $name.pem "$@"
}
issue wildcard "/O=Vesk Test/CN=*.example.test" -days $DAYS
issue twocn "/O=Vesk Test/CN=alpha.example.test/CN=beta.example.test" -days $DAYS
issue expired "/O=Vesk Test/CN=expired.example.test" -startdate 20000101000000Z -enddate 20010101000000Z
issue notyet "/O=Vesk Test/CN=notyet.example.test" -startdate 20900101000000Z -enddate 21200101000000Z
issue revoked "/O=Vesk Test/CN=revoked.example.test" -days $DAYS
CA_NAME=inter openssl ca -config ca.cnf -cert inter.pem -keyfile inter.key -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null

key unknown.key
openssl req -new -config ca.cnf -key unknown.key -subj "/O=Vesk Test/CN=unknown.example.test" -out unknown.csr
openssl x509 -req -in unknown.csr -CA inter.pem -CAkey inter.key -set_serial 0x7777 -days $DAYS -sha256 \
  -extfile ca.cnf -extensions v3_plain -out unknown.pem 2>/dev/null

# A chain whose root is missing from every store and is named "DST Root CA X3".
key dstroot.key
openssl req -new -x509 -config ca.cnf -key dstroot.key -days $DAYS -sha256 -extensions v3_root \
  -subj "/O=Vesk Test DST/CN=DST Root CA X3" -set_serial 2 -out dstroot.pem
key dstinter.key
openssl req -new -config ca.cnf -key dstinter.key -subj "/O=Vesk Test DST/CN=Vesk Test R3" -out dstinter.csr
openssl x509 -req -in dstinter.csr -CA dstroot.pem -CAkey dstroot.key -set_serial 3 -days $DAYS -sha256 \
  -extfile ca.cnf -extensions v3_inter -out dstinter.pem 2>/dev/null
key dstleaf.key
openssl req -new -config ca.cnf -key dstleaf.key -subj "/O=Vesk Test DST/CN=dst.example.test" -out dstleaf.csr
openssl x509 -req -in dstleaf.csr -CA dstinter.pem -CAkey dstinter.key -set_serial 4 -days $DAYS -sha256 \
  -extfile ca.cnf -extensions v3_plain -out dstleaf.pem 2>/dev/null
cat dstleaf.pem dstinter.pem > dstchain.pem

# An intermediate that expired long ago with a current leaf below it.
key expinter.key
openssl req -new -config ca.cnf -key expinter.key -subj "/O=Vesk Test/OU=Test Old/CN=Vesk Test Old Intermediate" -out expinter.csr
ca root -cert root.pem -keyfile root.key -extensions v3_inter -in expinter.csr -out expinter.pem \
  -startdate 20000101000000Z -enddate 20010101000000Z
key expleaf.key
openssl req -new -config ca.cnf -key expleaf.key -subj "/O=Vesk Test/CN=old.example.test" -out expleaf.csr
openssl x509 -req -in expleaf.csr -CA expinter.pem -CAkey expinter.key -set_serial 5 -days $DAYS -sha256 \
  -extfile ca.cnf -extensions v3_plain -out expleaf.pem 2>/dev/null

# Bundles and other file forms.
cat leaf.pem inter.pem root.pem > chain.pem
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

rm -rf ./*.csr ./*.srl ca-root ca-inter/newcerts ca-inter/serial* ca-inter/index.txt.attr* ca-inter/index.txt.old
chmod 600 ./*.key
