#!/usr/bin/env bash
# Stamping, then signing, as the README shows it: a launcher stamped under wine with an icon and
# version, signed with osslsigncode and a throwaway certificate made here, is accepted by
# osslsigncode verify and still runs its parameters; stamp refuses a signed launcher, whether
# signed as built or after stamping, and writes nothing.
#
# osslsigncode and openssl are Linux programs, which a Windows test program under wine cannot
# run, so bash drives the test. The run uses the test-double JVM: there is no Windows JDK here.
#
#   tst_signing.sh LAUNCHER.exe KORVANE-DEPLOY.exe JVM.dll OUTPUT-DIRECTORY
#
# Exits with 77 (skipped) where osslsigncode, openssl or ImageMagick's convert is missing.
set -euo pipefail

# The Windows programs run through the build's emulator (CMAKE_CROSSCOMPILING_EMULATOR): wine
# for x64, the arm64 wine for Windows on ARM64.
wine="${KORVANE_WINE:-wine}"

launcher="$1" deploy="$2" fake_jvm="$3" output="$4"
fake_home="$(dirname "$(dirname "$(dirname "$fake_jvm")")")"

for tool in osslsigncode openssl convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: needs $tool (scripts/windows-toolchain.sh installs it)"
        exit 77
    fi
done

rm -rf "$output"
mkdir -p "$output"
cd "$output"
failures=0
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

# Wine maps drive Z: to the root directory.
windows_path() { local path="Z:$1"; printf '%s' "${path//\//\\}"; }

convert -size 48x48 xc:'#2060c0' -define icon:auto-resize=48,32,16 app.ico
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Korvane test signer" \
    -keyout key.pem -out certificate.pem 2>/dev/null

# Stamp, with the icon and version; then sign.
"$wine" "$deploy" stamp --launcher "$(windows_path "$launcher")" --output "$(windows_path "$output/Demo.exe")" \
    --mode local --java-home "$(windows_path "$fake_home")" --main-class a.b.Main \
    --icon "$(windows_path "$output/app.ico")" --app-version 1.2.3 --name Demo \
    --vendor "Example Ltd" --description "The demo application" --copyright "(c) Example Ltd"
osslsigncode sign -certs certificate.pem -key key.pem -n Demo -in Demo.exe -out DemoSigned.exe >sign.log

if osslsigncode verify -CAfile certificate.pem -in DemoSigned.exe >verify.log 2>&1; then
    grep -q "^Signature verification: ok" verify.log || fail "osslsigncode verify did not report \"Signature verification: ok\""
else
    fail "osslsigncode verify refused the signed program: $(tail -n 3 verify.log)"
fi

# Signing added the signature, and kept the resources and the parameters.
resources="$(llvm-readobj --coff-resources DemoSigned.exe)"
for type in "ICON (ID 3)" "GROUP_ICON (ID 14)" "VERSIONINFO (ID 16)" "MANIFEST (ID 24)"; do
    grep -qF "Type: $type" <<<"$resources" || fail "the signed program has no resource $type"
done
status=0
FAKEJVM_LOG="$(windows_path "$output/jvm.log")" "$wine" DemoSigned.exe >run.out 2>run.err || status=$?
[[ $status == 0 ]] || fail "the signed program ended with $status: $(cat run.err)"
grep -q "^main main class main method, 0 arguments" jvm.log || fail "the signed program did not run main"

# A signature is made after stamping: stamp refuses a program or a launcher that carries one.
refused() {
    local in="$1" what="$2"
    local out="$output/Refused.exe" status=0
    "$wine" "$deploy" stamp --launcher "$(windows_path "$in")" --output "$(windows_path "$out")" \
        --mode local >refused.out 2>refused.err || status=$?
    local expected="korvane-deploy: $(windows_path "$in") carries a signature, which stamping would break: stamp the unsigned launcher, then sign the stamped program"
    [[ $status == 1 ]] || fail "$what: stamp ended with $status"
    [[ "$(tr -d '\r' <refused.err)" == "$expected" ]] || fail "$what: stamp printed \"$(cat refused.err)\""
    [[ ! -e "$out" ]] || fail "$what: stamp wrote $out"
}
refused "$output/DemoSigned.exe" "the signed program"
osslsigncode sign -certs certificate.pem -key key.pem -in "$launcher" -out LauncherSigned.exe >>sign.log
refused "$output/LauncherSigned.exe" "the launcher signed as built"

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
echo "PASS: stamped, signed and verified: $(grep '^Signature verification' verify.log)"
