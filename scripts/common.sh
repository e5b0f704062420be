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
# Firefox tests), and Node.js for the test harness (its npm packages go under tests/web/node_modules).
web_packages=(
    emscripten python3-glad libstb-dev
    chromium firefox-esr
    nodejs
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

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Some Node.js packages bring npm along; Debian's has it apart. The browser build runs npm itself (the page's
# shader viewer is bundled from npm packages), and so do the web tests.
ensure_npm() {
    command -v npm >/dev/null || ensure_packages npm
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
