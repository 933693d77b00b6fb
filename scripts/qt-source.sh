# Sourced by the Windows toolchain scripts, which cross-build Qt from Debian's own source.
#
# fetch_qt_source WORK VERSION: unpacks qt6-base=VERSION with Debian's patches applied into
# WORK (a qt6-base-* directory appears there). A deb-src entry for each archive the machine
# installs from goes into a private apt configuration below WORK that lives only for this
# fetch, so the machine's own sources stay as they were.
fetch_qt_source() {
    local work="$1" version="$2" apt_state="$1/apt"
    mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial" "$apt_state/archives/partial"
    # apt fetches the index as the unprivileged _apt user, which must be able to reach it.
    chmod 755 "$work" "$apt_state"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -e "$file" ]] || continue
        sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$file" \
            >"$apt_state/sources.list.d/$(basename "$file")"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_state/sources.list"
    else
        : >"$apt_state/sources.list"
    fi
    local apt_options=(
        -o "Dir::Etc::SourceList=$apt_state/sources.list"
        -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
        -o "Dir::State::Lists=$apt_state/lists"
        -o "Dir::Cache::Archives=$apt_state/archives"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    )
    apt-get "${apt_options[@]}" update -qq
    # Without --download-only apt-get unpacks the source and applies Debian's patches. It
    # downloads into the current directory, which is root's; the files are checked against the
    # signed index all the same.
    (cd "$work" && apt-get "${apt_options[@]}" -o APT::Sandbox::User=root \
        source -qq "qt6-base=$version" >&2)
}
