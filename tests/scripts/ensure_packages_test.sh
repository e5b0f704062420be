#!/usr/bin/env bash
# What the scripts do about missing Debian packages (scripts/common.sh's ensure_packages), run as an ordinary
# user: without sudo, and with a sudo that wants a password but has no terminal, they name the packages and
# the one command to install them as root and end the script; with a sudo that works, they say what will be
# installed and its size, then install through sudo; with nothing missing, they say nothing. The packages
# are a repository of this test's own (a Packages file that real apt reads through APT_CONFIG), and sudo is
# a stand-in that records what it is asked and installs nothing.
#   tests/scripts/ensure_packages_test.sh COMMON_SH
set -uo pipefail

common=$1
test_script=$(readlink -f "${BASH_SOURCE[0]}")

# As root, the test runs again as nobody, from a copy in a directory nobody can reach (a clone in root's home
# is out of its reach).
if [ "$(id -u)" -eq 0 ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/brightvale-ensure-packages.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    cp "$test_script" "$scratch/test.sh"
    mkdir "$scratch/scripts"
    cp "$common" "$scratch/scripts/common.sh"
    chmod 755 "$scratch"
    chown -R 65534:65534 "$scratch"
    if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$scratch/test.sh"; then
        echo "skipped: nobody cannot reach $scratch, the copy of the test made for it (TMPDIR)"
        exit 77
    fi
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$PATH" HOME=/nonexistent LANG=C.UTF-8 \
        bash "$scratch/test.sh" "$scratch/scripts/common.sh" "$scratch"
    exit
fi
if [ $# -ge 2 ]; then
    scratch=$2
else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/brightvale-ensure-packages.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    mkdir "$scratch/scripts"
    cp "$common" "$scratch/scripts/common.sh"
fi

# A script of the project's kind: common.sh beside it, ensure_packages with the arguments, then a last line.
cat >"$scratch/scripts/check" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "$@"
echo "went on"
EOF

# The machine's commands, less sudo.
without_sudo="$scratch/without-sudo"
mkdir "$without_sudo"
for command in /usr/local/sbin/* /usr/local/bin/* /usr/sbin/* /usr/bin/* /sbin/* /bin/*; do
    name=${command##*/}
    [ "$name" = sudo ] || [ -e "$without_sudo/$name" ] || ln -s "$command" "$without_sudo/$name"
done

# The repository: a tool that needs a library, 2.5 GB to fetch and 1.0 GB installed between them.
apt="$scratch/apt"
mkdir -p "$apt/repository" "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" \
    "$apt/preferences.d"
cat >"$apt/repository/Packages" <<'EOF'
Package: brightvale-test-tool
Version: 1.0
Architecture: all
Maintainer: Nobody <nobody@example.invalid>
Installed-Size: 2048
Depends: brightvale-test-library
Filename: ./brightvale-test-tool_1.0_all.deb
Size: 1500000
Description: the package a script asks for

Package: brightvale-test-library
Version: 2.0
Architecture: all
Maintainer: Nobody <nobody@example.invalid>
Installed-Size: 1000000
Filename: ./brightvale-test-library_2.0_all.deb
Size: 2500000000
Description: what it needs
EOF
echo "deb [trusted=yes] file:$apt/repository ./" >"$apt/sources.list"
: >"$apt/state/status"
cat >"$apt/apt.conf" <<EOF
Dir::State "$apt/state";
Dir::State::status "$apt/state/status";
Dir::Cache "$apt/cache";
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Debug::NoLocking "true";
EOF
export APT_CONFIG="$apt/apt.conf"
if ! apt-get -qq update >"$scratch/apt-update.log" 2>&1; then
    echo "not ok - the test's own repository: apt-get update failed"
    cat "$scratch/apt-update.log"
    exit 1
fi

# The stand-ins for sudo: each appends its arguments to $SUDO_LOG and installs nothing.
make_sudo() { # make_sudo DIRECTORY BODY
    mkdir -p "$1"
    printf '#!/usr/bin/env bash\necho "sudo $*" >>"$SUDO_LOG"\n%s\n' "$2" >"$1/sudo"
    chmod 755 "$1/sudo"
}
make_sudo "$scratch/sudo-wants-a-password" '
[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }
(exec </dev/tty) 2>/dev/null || { echo "sudo: a terminal is required to read the password" >&2; exit 1; }
exit 1'
make_sudo "$scratch/sudo-that-works" 'exit 0'

failures=0
# run_case NAME PATH-FRONT PACKAGE...: runs scripts/check with the packages, without a terminal, with the
# stand-ins of PATH-FRONT before the machine's commands; sets status, out, err and sudo_calls. Standard output
# and the stand-in's log share one file, so that out shows what came first.
run_case() {
    name=$1 front=$2
    shift 2
    local dir="$scratch/case-$((++case_number))"
    mkdir "$dir"
    : >"$dir/out"
    SUDO_LOG="$dir/out" PATH="$front${front:+:}$without_sudo" timeout 60 setsid -w \
        bash "$scratch/scripts/check" "$@" </dev/null >>"$dir/out" 2>"$dir/err"
    status=$?
    out=$(cat "$dir/out")
    err=$(cat "$dir/err")
}
case_number=0
expect() { # expect DESCRIPTION CONDITION...
    local description=$1
    shift
    if ! "$@"; then
        echo "not ok - $name: $description"
        echo "  exit status $status"
        echo "  standard output and sudo's calls:"
        sed 's/^/    /' <<<"$out"
        echo "  standard error:"
        sed 's/^/    /' <<<"$err"
        failures=$((failures + 1))
    fi
}
equal() { [ "$1" = "$2" ]; }
holds() { grep -qxF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }

size="2 packages in all, about 2.5 GB to download and 1.0 GB on disk"
told_as_root="scripts/check needs these Debian packages, which are not installed ($size): brightvale-test-tool
They cannot be installed from here (REASON). As root, run
    apt-get update && apt-get install -y brightvale-test-tool
then scripts/check again."

# Where nothing can install them: the one message on standard error, and the script ends there.
for front in "" "$scratch/sudo-wants-a-password"; do
    if [ -z "$front" ]; then
        label="no sudo" reason="not root, and no sudo"
    else
        label="sudo wants a password, no terminal"
        reason="not root, and sudo wants a password but has no terminal to ask on"
    fi
    run_case "$label" "$front" bash brightvale-test-tool
    expect "exits with a failure" test "$status" -eq 1
    expect "names the missing package alone and how to install it" equal "$err" "${told_as_root/REASON/$reason}"
    expect "asks sudo for nothing but whether it can ask" equal "$out" "$([ -n "$front" ] && echo "sudo -n true")"
    expect "is not a shell's lookup failure" lacks "$err" "command not found"
done

# Where sudo works: the line with what and how much, then the lists' update and the install through sudo,
# with apt's non-interactive front end (sudo resets the environment, so it is passed inside the command).
run_case "sudo that works" "$scratch/sudo-that-works" brightvale-test-tool bash brightvale-test-tool
expect "goes on" test "$status" -eq 0
expect "says what, how much, then installs through sudo" equal "$out" "sudo -n true
sudo apt-get update -qq
Installing the missing Debian packages ($size): brightvale-test-tool
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq brightvale-test-tool
went on"
expect "prints nothing on standard error" equal "$err" ""

# With everything installed, or nothing named (npm_package where npm is): silence, and no sudo asked.
run_case "nothing missing" "$scratch/sudo-that-works" bash coreutils
expect "goes on silently" equal "$status/$out/$err" "0/went on/"
run_case "nothing named" "$scratch/sudo-that-works"
expect "goes on silently" equal "$status/$out/$err" "0/went on/"

# A package apt does not know: the same message without a size.
run_case "a package unknown to apt" "" brightvale-test-unknown
expect "exits with a failure" test "$status" -eq 1
expect "names it, without a size" holds "$err" \
    "scripts/check needs these Debian packages, which are not installed: brightvale-test-unknown"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed expectations"
    exit 1
fi
echo "ok - every case, as $(id -un 2>/dev/null || id -u)"
