#!/usr/bin/env bash
# MSIs installed for real under wine, in a wine prefix and a home of the test's own: the Linux
# korvane-deploy makes them (wixl is a Linux program) of a folder with the Windows launcher of
# this build, whose runtime is the test-double JVM (there is no Windows JDK here). Per machine
# and per user: the installed program runs, the shortcuts exist, the uninstall entry names the
# product; 1.0 -> 1.1 replaces the files and a downgrade is refused; a file opened through its
# association reaches main as one argument; a signed program in a signed MSI still verifies
# after the install; uninstalling leaves no file and no registry key of ours. The Windows
# korvane-deploy, which finds no wixl here, says so in one line.
#
#   tst_msi.sh LAUNCHER.exe KORVANE-DEPLOY.exe JVM.dll HOST-KORVANE-DEPLOY OUTPUT-DIRECTORY
#
# Exits with 77 (skipped) without the host's korvane-deploy (scripts/windows-test.sh builds
# it), wixl, msiinfo, osslsigncode or openssl.
set -euo pipefail

wine="${KORVANE_WINE:-wine}"
launcher="$1" deploy_exe="$2" fake_jvm="$3" host_deploy="$4" output="$5"
fake_home="$(dirname "$(dirname "$(dirname "$fake_jvm")")")"

if [[ ! -x "$host_deploy" ]]; then
    echo "SKIP: needs the host's korvane-deploy (KORVANE_HOST_DEPLOY; scripts/windows-test.sh builds it)"
    exit 77
fi
for tool in wixl msiinfo osslsigncode openssl; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: needs $tool (scripts/install-deps.sh, scripts/windows-toolchain.sh install it)"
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
windows_path() { local path="Z:$1"; printf '%s' "${path//\//\\}"; }
server() {
    if [[ "$wine" == *windows-arm64-wine ]]; then "$wine" --server "$@"; else wineserver "$@"; fi
}

# The DLLs the launcher imports, from where wine finds them for the suite.
dll_flags=()
IFS=';' read -ra entries <<<"${WINEPATH:-}"
for entry in "${entries[@]}"; do
    path="${entry#Z:}"
    dll_flags+=(--dll-path "${path//\\//}")
done

# The launcher's processor: the COFF header's machine, after "PE\0\0".
case "$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$launcher") + 4 ))" -N2 "$launcher" | tr -d ' ')" in
    *6486) arch=x64 template="x64;1033" ;;
    *64aa) arch=arm64 template="Arm64;1033" ;;
    *) echo "FAIL: $launcher is for no processor an MSI installs on"; exit 1 ;;
esac

# A fresh prefix, and a home for it: wine links the user's Desktop and Documents to $HOME, and
# its menu builder (off here) would write desktop entries there.
export HOME="$output/home" WINEPREFIX="$output/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
# A user's desktop is seldom empty; wine's uninstall removes an empty one, link target and all.
mkdir -p "$HOME"
echo "the user's own" >"$HOME/notes.txt"
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
server -w
trap 'server -k 2>/dev/null || true' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Korvane test signer" \
    -keyout key.pem -out certificate.pem 2>/dev/null
printf 'extension=hello\nmime-type=application/x-hello\ndescription=Hello document\n' >hello.properties

# The folder of version NUMBER, its program signed, as the README's order has it.
make_folder() {
    local name="$1" build="$2"
    mkdir -p "in-$name-$build"
    printf 'build %s\n' "$build" >"in-$name-$build/app.jar"
    "$host_deploy" package --input "in-$name-$build" --main-jar app.jar --main-class fixture.Main --name "$name" \
        --dest "folder-$build" --launcher "$launcher" --runtime-image "$fake_home" "${dll_flags[@]}" >>package.log
    osslsigncode sign -certs certificate.pem -key key.pem -n "$name" -in "folder-$build/$name/$name.exe" \
        -out signed.exe >>sign.log
    mv signed.exe "folder-$build/$name/$name.exe"
}
make_msi() {
    local name="$1" build="$2" version="$3"
    shift 3
    "$host_deploy" package --type msi --app-image "folder-$build/$name" --dest "msi-$build" --app-version "$version" \
        --vendor "Example Ltd" --file-associations hello.properties "$@" >>package.log
    osslsigncode sign -certs certificate.pem -key key.pem -n "$name" -in "msi-$build/$name-$version-$arch.msi" \
        -out "$name-$version.msi" >>sign.log
}
install() { "$wine" msiexec /i "$(windows_path "$output/$1")" /qn </dev/null >/dev/null 2>&1; }
uninstall() { "$wine" msiexec /x "$(windows_path "$output/$1")" /qn </dev/null >/dev/null 2>&1; }
ran_main() {
    local program="$1" what="$2"
    rm -f jvm.log
    FAKEJVM_LOG="$(windows_path "$output/jvm.log")" "$wine" "$program" </dev/null >run.out 2>run.err \
        || fail "$what: ended with $?: $(cat run.err)"
    grep -q "^main main class main method, 0 arguments" jvm.log 2>/dev/null || fail "$what: main did not run"
}

make_folder Demo 1
make_folder Demo 2
make_msi Demo 1 1.0 --win-menu --win-shortcut
make_msi Demo 2 1.1 --win-menu --win-shortcut
osslsigncode verify -CAfile certificate.pem -in Demo-1.0.msi 2>&1 | grep -q "^Signature verification: ok" \
    || fail "the signed MSI does not verify"
[[ "$(msiinfo suminfo Demo-1.0.msi | sed -n 's/^Template: //p')" == "$template" ]] || fail "the MSI's template is not $template"

drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Example Ltd/Demo"
install Demo-1.0.msi || fail "installing 1.0 per machine ended with $?"
ran_main "$installed/Demo.exe" "the installed 1.0"
osslsigncode verify -CAfile certificate.pem -in "$installed/Demo.exe" 2>&1 | grep -q "^Signature verification: ok" \
    || fail "the installed program's signature does not verify"
[[ -n "$(find "$drive" -path '*Start Menu/Programs/Example Ltd/Demo.lnk')" ]] || fail "no Start menu shortcut"
[[ -n "$(find "$HOME" "$drive" -name Demo.lnk -not -path '*Start Menu*')" ]] || fail "no desktop shortcut"
entry="$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r')"
for value in "DisplayName    REG_SZ    Demo" "DisplayVersion    REG_SZ    1.0" "Publisher    REG_SZ    Example Ltd"; do
    grep -qF "$value" <<<"$entry" || fail "the uninstall entry has no $value"
done
"$wine" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | grep -q 'ProductIcon' \
    || fail "the product has no icon"

# A document opened by its type, as Explorer opens it, with a space and a non-ASCII letter.
mkdir -p docs
document="$output/docs/a d\u00f6c.hello"
document="$(printf "$document")"
printf 'hello\n' >"$document"
rm -f jvm.log
FAKEJVM_LOG="$(windows_path "$output/jvm.log")" "$wine" start /wait /unix "$document" </dev/null >/dev/null 2>&1 || true
units="$(printf '%s' "$(windows_path "$document")" | iconv -f UTF-8 -t UTF-16LE | od -An -tx2 -v)"
expected="main main class main method, 1 arguments: ["
for unit in $units; do expected+="$(printf ' %x' "0x$unit")"; done
expected+=" ]"
grep -qF "$expected" jvm.log 2>/dev/null || fail "the document did not reach main as one argument: $(cat jvm.log 2>/dev/null)"

install Demo-1.1.msi || fail "upgrading to 1.1 ended with $?"
[[ "$(cat "$installed/app/app.jar")" == "build 2" ]] || fail "the upgrade did not replace app.jar"
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' >entries.txt
[[ "$(grep -c 'DisplayName    REG_SZ    Demo$' entries.txt)" == 1 ]] || fail "after the upgrade, not one uninstall entry"
grep -qF "DisplayVersion    REG_SZ    1.1" entries.txt || fail "after the upgrade, the entry is not of 1.1"
status=0
install Demo-1.0.msi || status=$?
# msiexec's 1603 (ERROR_INSTALL_FAILURE), of which a Unix exit status keeps the low byte.
[[ $status == $((1603 % 256)) ]] || fail "installing 1.0 over 1.1 ended with $status, not 1603"
[[ "$(cat "$installed/app/app.jar")" == "build 2" ]] || fail "the refused downgrade changed app.jar"
uninstall Demo-1.1.msi || fail "uninstalling 1.1 ended with $?"

# Per user, in LocalAppData, with no elevation.
make_folder Solo 1
make_msi Solo 1 1.0 --win-per-user-install --win-menu
install Solo-1.0.msi || fail "installing per user ended with $?"
ran_main "$(find "$drive/users" -path '*AppData/Local/Programs/Solo/Solo.exe' | head -n1)" "the program installed per user"
[[ -n "$(find "$drive" -path '*Start Menu/Programs/Example Ltd/Solo.lnk')" ]] || fail "no Start menu shortcut per user"
uninstall Solo-1.0.msi || fail "uninstalling per user ended with $?"

# Nothing of ours is left: no file, and no registry key once the server has saved them.
[[ -f "$HOME/notes.txt" ]] || fail "uninstalling removed the user's file on the desktop"
left="$(find "$drive" "$HOME" -path "$HOME/.*" -prune -o \( -name 'Demo*' -o -name 'Solo*' -o -name 'Example Ltd' \) -print)"
[[ -z "$left" ]] || fail "left after uninstalling: $left"
server -w
keys="$(grep -h -i -e 'Example Ltd' -e 'Demo\.hello' -e 'Solo\.hello' -e '\\\\\.hello' -e 'x-hello' "$WINEPREFIX"/*.reg || true)"
[[ -z "$keys" ]] || fail "registry keys left after uninstalling: $keys"

# The Windows korvane-deploy finds no wixl under wine, and says so.
status=0
"$wine" "$deploy_exe" package --type msi --app-image "$(windows_path "$output/folder-1/Demo")" \
    --dest "$(windows_path "$output/windows-dest")" </dev/null >windows.out 2>windows.err || status=$?
[[ $status == 1 ]] || fail "the Windows korvane-deploy without wixl ended with $status"
[[ "$(tr -d '\r' <windows.err)" == "korvane-deploy: an MSI is made with wixl and msibuild (msitools), and PATH holds no wixl; install msitools (Debian's packages wixl and msitools)" ]] \
    || fail "the Windows korvane-deploy without wixl printed \"$(cat windows.err)\""
[[ -z "$(ls -A windows-dest 2>/dev/null)" ]] || fail "the Windows korvane-deploy without wixl left files"

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
echo "PASS: $arch MSIs installed, upgraded, opened by type and uninstalled under wine"
