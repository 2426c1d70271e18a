#!/bin/sh
# Runs the update test program with its local parts: certificates made now
# (a test root, a server certificate for 127.0.0.1, code-signing certificates
# of our publisher, of another one and of an untrusted root), the test
# installer signed and spoiled in each way, packaged, and our update server.
# Usage: run_update_test.sh RUNNER WINE TEST_EXE INSTALLER_EXE WORKDIR SCRIPT_DIR
set -e
runner=$1 wine=$2 test_exe=$3 installer=$4 work=$5 here=$6
rm -rf "$work"
mkdir -p "$work/packages"
cd "$work"

cert() {   # name subject issuer extensions
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    printf '%s\n' "$4" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 30 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
root() {   # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
root root "/CN=TAVRIX Update Test Root"
root stranger "/CN=TAVRIX Untrusted Test Root"
cert server "/CN=localhost" root "subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth"
signing="extendedKeyUsage=codeSigning
keyUsage=critical,digitalSignature"
cert publisher "/CN=TAVRIX Software" root "$signing"
cert other "/CN=Other Publisher" root "$signing"
cert impostor "/CN=TAVRIX Software" stranger "$signing"

sign() {   # cert out
    osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -n "TAVRIX7 installer" \
        -in "$installer" -out "$2" >/dev/null
}
sign publisher good.exe
sign other other.exe
sign impostor untrusted.exe
cp "$installer" unsigned.exe
cp good.exe spoiled.exe
# One byte of the code changed after signing.
python3 -c "
import sys
b = bytearray(open('spoiled.exe','rb').read()); b[0x600] ^= 0xFF
open('spoiled.exe','wb').write(b)"
for variant in good other untrusted unsigned spoiled; do
    python3 -c "
import zipfile, sys
with zipfile.ZipFile('packages/$variant.zip', 'w', zipfile.ZIP_STORED) as z:
    z.write('$variant.exe', 'Install_TAVRIX7/Install_TAVRIX7.exe')"
done

echo "no installer here" >readme.txt
python3 -c "
import zipfile
with zipfile.ZipFile('packages/noinstaller.zip', 'w', zipfile.ZIP_STORED) as z:
    z.write('readme.txt', 'Install_TAVRIX7/readme.txt')"

python3 "$here/update_server.py" "$work" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
# Up to 30 s on a busy machine; the loop ends as soon as the file is there.
i=0
while [ ! -f ports ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
[ -f ports ] || { echo "update server did not start"; exit 1; }
UPDATE_TEST_DIR="$work" "$runner" "$wine" "$test_exe"
