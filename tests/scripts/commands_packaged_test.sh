#!/usr/bin/env bash
# Every command the scripts, tests and benchmarks run comes from a package that
# scripts/install-deps.sh installs (or that one of those pulls in), or from Debian's base system
# (priority required or important, what a fresh debootstrap holds).
#
#   commands_packaged_test.sh SOURCE_DIR
#
# A machine that happens to have a tool hides its absence from the lists until a fresh machine
# meets it; this finds it here. Commands are the words of the shell scripts (comments left out)
# and of the string literals of the end-to-end tests and their Python stand-ins that name a
# program on this machine's system PATH; each is mapped to its package with dpkg. Tools that our
# tools run by themselves are listed below, as nothing of ours names them.
set -euo pipefail

root="${1:?usage: $0 SOURCE_DIR}"
cd "$root"

# Run by other programs, not by name in our files.
indirect_commands=(
    file           # CPack's Debian generator, for the program's shared libraries
    dpkg-shlibdeps # the packer's dependencies, resolved at build time (cmake/Pack.cmake)
    Xvfb           # started by with-desktop.sh through a variable
    dbus-daemon    # dbus-run-session's and with-desktop.sh's bus
)

system_path=/usr/sbin:/usr/bin:/sbin:/bin

# "WORD FILE" for every word that may be a command: in shell scripts every word outside comments,
# here-documents and quoted texts with spaces (messages); in C++ and Python the literals that are one
# word, as the program of an argument list is written ({"gdb", "-batch", ...}, ['curl', ...]).
candidates() {
    local file
    printf '%s (run by other tools)\n' "${indirect_commands[@]}"
    while IFS= read -r -d '' file; do
        awk 'ended != "" { if ($0 ~ "^[[:space:]]*" ended "$") ended = ""; next }
             match($0, /<<-?[[:space:]]*["\x27]?[A-Za-z_]+/) {
                 ended = substr($0, RSTART, RLENGTH); gsub(/[<"\x27[:space:]-]/, "", ended)
             }
             { print }' "$file" |
            sed -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[[:space:]].*//' \
            -e 's/"[^"]* [^"]*"//g' |
            grep -oE '[A-Za-z][A-Za-z0-9_.+-]*' | sed "s|\$| $file|"
    done < <(find scripts tests bench -name '*.sh' -print0)
    while IFS= read -r -d '' file; do
        grep -ohE "[\"'][A-Za-z][A-Za-z0-9_.+-]*[\"']" "$file" | tr -d "\"'" | sed "s|\$| $file|"
    done < <(find tests/e2e bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.py' \) -print0)
}

# Each command found, with the file that provides it and the first of ours that names it.
declare -A path_of=() named_in=()
while read -r word file; do
    [[ -z "${path_of[$word]:-}" ]] || continue
    path=""
    for dir in ${system_path//:/ }; do
        if [[ -f "$dir/$word" && -x "$dir/$word" ]]; then
            path="$dir/$word"
            break
        fi
    done
    [[ -n "$path" ]] || continue
    path_of[$word]="$path"
    named_in[$word]="$file"
done < <(candidates | LC_ALL=C sort -s -u -k1,1)

# Which package owns each program file, from dpkg's own lists (a merged /usr puts /bin/sh at
# /usr/bin/sh; alternatives link to the file a package holds).
declare -A owner_of=()
while IFS=' ' read -r package file; do
    owner_of[$file]="$package"
done < <(grep -E '^(/usr)?/s?bin/' /var/lib/dpkg/info/*.list |
    sed -E 's|^/var/lib/dpkg/info/([^:/]+)(:[^/]*)?\.list:|\1 |')
package_for() {
    local path candidate
    for path in "$1" "$(readlink -f "$1")"; do
        for candidate in "$path" "${path#/usr}" "/usr$path"; do
            if [[ -n "${owner_of[$candidate]:-}" ]]; then
                echo "${owner_of[$candidate]}"
                return
            fi
        done
    done
}
declare -A package_of=()
for word in "${!path_of[@]}"; do
    package_of[$word]="$(package_for "${path_of[$word]}")"
done

mapfile -t listed < <(bash scripts/install-deps.sh --list full)
# What installing the lists is sure to bring: the listed packages and what they depend on. A
# package that is only recommended counts as missing, as nothing guarantees it: a fresh
# machine lacked `file`, which many packages of ours recommend.
declare -A installed_by_us=()
while read -r package; do
    installed_by_us[$package]=1
done < <(apt-cache depends --recurse --important "${listed[@]}" 2>/dev/null |
    grep -E '^[a-z0-9]' | sed 's/:.*//')

failures=0
for word in $(printf '%s\n' "${!package_of[@]}" | LC_ALL=C sort); do
    package="${package_of[$word]}"
    if [[ -z "$package" ]]; then
        echo "FAIL: $word (${path_of[$word]}, named in ${named_in[$word]}) belongs to no Debian package" >&2
        failures=$((failures + 1))
        continue
    fi
    [[ -z "${installed_by_us[$package]:-}" ]] || continue
    priority="$(dpkg-query -W -f='${Priority}' "$package" 2>/dev/null || true)"
    [[ "$priority" != required && "$priority" != important ]] || continue
    echo "FAIL: $word (named in ${named_in[$word]}) comes from $package, which" \
        "scripts/install-deps.sh does not install" >&2
    failures=$((failures + 1))
done

if [[ $failures -gt 0 ]]; then
    echo "$failures command(s) without a package in the lists" >&2
    exit 1
fi
echo "all ${#package_of[@]} commands found come from listed or base packages"
