# Shared by the scripts: package installation and the build.
# shellcheck shell=bash

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the program needs, from Debian; a display is provided by Xvfb when there is none.
program_packages=(
    cmake g++ make
    libglfw3-dev python3-glad libstb-dev
    libgl1-mesa-dri
    xvfb xauth xdotool imagemagick
)
# The one private X server of a run, for every xvfb-run here. -noreset: a server resets when its last client
# leaves, and a client that connects during the reset is refused ("X11: Failed to open display"); parallel
# test processes and the benchmark's restarts leave and connect at any moment. -maxclients: its default of 255
# connections is what a test run on a many-core machine can exceed.
xvfb_options="-screen 0 1024x768x24 -nolisten tcp -noreset -maxclients 2048"

# What the tests need on top.
test_packages=(
    "${program_packages[@]}"
    libgtest-dev libgmock-dev
    clang-format-19
    glslang-tools
)
# What the browser build, its page check and its tests need: the compiler, the browsers (Firefox ESR for the
# Firefox tests), Node.js for the test harness (its npm packages go under tests/web/node_modules), and
# pdftotext (poppler-utils) to read the printed handout page by page.
web_packages=(
    emscripten python3-glad libstb-dev
    chromium firefox-esr
    nodejs
    poppler-utils
)
# What scripts/plot-bench needs to draw the benchmark's table: gnuplot without its X11 and Qt front ends.
plot_packages=(
    gnuplot-nox
)

# What scripts/fuzz needs: clang, for libFuzzer and the sanitizers, and the program's libraries.
fuzz_packages=(
    cmake clang make
    libglfw3-dev python3-glad libstb-dev
)
# What scripts/windows needs to cross-compile the program for Windows: the compilers, dpkg-source for
# GLFW's Debian source package, GoogleTest's sources (Debian ships them) for the logic tests, and Python
# and ImageMagick for the icon and the zip.
windows_packages=(
    cmake make
    mingw-w64 dpkg-dev
    python3-glad libstb-dev libglfw3-dev
    googletest
    python3 imagemagick
)
# What the Windows layer of scripts/test needs on top: wine, a display and input, wrestool (icoutils) to
# read the .exe's resources back, and the Linux program's packages (scripts/windows --wine-tests builds it).
windows_test_packages=(
    "${windows_packages[@]}"
    wine wine64
    xvfb xauth xdotool imagemagick
    icoutils
    "${program_packages[@]}"
)

# What scripts/fresh-check needs to make a fresh Debian root.
fresh_check_packages=(debootstrap)

# The Debian mirror apt is configured with here: the first Debian URI of the deb822 sources, or of
# sources.list.
debian_mirror() {
    local mirror=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
            /etc/apt/sources.list)
    fi
    echo "${mirror:-http://deb.debian.org/debian}"
}

# missing_packages PACKAGE...: those of the packages that are not installed, each once, in their order.
missing_packages() {
    [ $# -gt 0 ] || return 0
    local installed
    # dpkg-query fails when it knows a name not at all.
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | awk '/ install ok installed$/ {print $1}') ||
        true
    printf '%s\n' "$@" | awk -v installed="$installed" '
        BEGIN { n = split(installed, names, "\n"); for (i = 1; i <= n; ++i) skip[names[i]] = 1 }
        !($0 in skip) { skip[$0] = 1; print }'
}

# install_size PACKAGE...: how many packages installing these brings in all, with what they need, and their
# size, from apt's simulation, the archives it would fetch and the packages' Installed-Size: "1,104 packages in
# all, about 2.1 GB to download and 7.9 GB on disk". Empty when apt cannot tell (no package lists yet, or a
# name it does not know).
install_size() {
    local simulated
    simulated=$(apt-get -s -qq install "$@" 2>/dev/null) || return 0
    local -a versions
    mapfile -t versions < <(awk '$1 == "Inst" { v = $0; sub(/^[^(]*\(/, "", v); sub(/ .*/, "", v); print $2 "=" v }' \
        <<<"$simulated")
    [ ${#versions[@]} -gt 0 ] || return 0
    local download disk
    download=$(apt-get --print-uris -qq install "$@" 2>/dev/null | awk '{ total += $3 } END { print total + 0 }') ||
        return 0
    disk=$(apt-cache show "${versions[@]}" 2>/dev/null | awk '
        /^Package:/ { package = $2 } /^Version:/ { version = $2 }
        /^Installed-Size:/ && !((package, version) in seen) { seen[package, version] = 1; total += $2 * 1024 }
        END { print total + 0 }') || return 0
    awk -v count=${#versions[@]} -v download="$download" -v disk="$disk" '
        function size(bytes) {
            if (bytes >= 1e9) return sprintf("%.1f GB", bytes / 1e9)
            if (bytes >= 1e6) return sprintf("%d MB", int(bytes / 1e6 + 0.5))
            return sprintf("%d kB", int(bytes / 1e3 + 0.5))
        }
        BEGIN {
            shown = count < 1000 ? count : sprintf("%d,%03d", count / 1000, count % 1000)
            printf "%s package%s in all, about %s to download and %s on disk\n", shown,
                (count == 1 ? "" : "s"), size(download), size(disk)
        }'
}

# ensure_packages PACKAGE...: installs those of the Debian packages that are missing, as root or through sudo,
# after one line that says what and how much. Where they cannot be installed from here (no sudo, or a sudo
# that wants a password and has no terminal to ask on), it names them and the command to install them as
# root, and ends the script.
ensure_packages() {
    local -a missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    local -a privileged=()
    local obstacle=""
    if ! command -v apt-get >/dev/null 2>&1; then
        obstacle="no apt-get here"
    elif [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            obstacle="not root, and no sudo"
        elif ! sudo -n true 2>/dev/null && ! (exec </dev/tty) 2>/dev/null; then
            obstacle="not root, and sudo wants a password but has no terminal to ask on"
        else
            privileged=(sudo)
        fi
    fi
    if [ -z "$obstacle" ] && ! "${privileged[@]}" apt-get update -qq; then
        [ ${#privileged[@]} -eq 0 ] && exit 1 # as root: apt-get has said why
        obstacle="sudo refused"
    fi
    local size
    size=$(install_size "${missing[@]}") || size=""
    if [ -n "$obstacle" ]; then
        local script="scripts/${0##*/}"
        {
            echo "$script needs these Debian packages, which are not installed${size:+ ($size)}: ${missing[*]}"
            echo "They cannot be installed from here ($obstacle). As root, run"
            echo "    apt-get update && apt-get install -y ${missing[*]}"
            echo "then $script again."
        } >&2
        exit 1
    fi
    echo "Installing the missing Debian packages${size:+ ($size)}: ${missing[*]}"
    "${privileged[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# npm_package: "npm" when there is no npm yet. Some Node.js packages bring npm along; Debian's has it apart.
npm_package() {
    command -v npm >/dev/null || echo npm
}

# The browser build runs npm itself (the page's shader viewer is bundled from npm packages), and so do the
# web tests.
ensure_npm() {
    ensure_packages $(npm_package)
}

# The web tests' npm packages, as package-lock.json pins them; puppeteer-core drives the system's Chromium and
# downloads no browser.
ensure_web_node_modules() {
    local dir="$project_root/tests/web"
    ensure_npm
    if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
        echo "Installing the web tests' npm packages"
        (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
}

# build PRESET [BUILD_PRESET]: configure with one of CMakePresets.json's configure presets and build with
# the build preset of the same name, or the one given.
build() {
    local preset=$1 build_preset=${2:-$1}
    (cd "$project_root" && cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$build_preset" --parallel "$(nproc)")
}
