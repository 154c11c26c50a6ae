#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need,
# skipping those already present. Works as root or through sudo.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxrender-dev libjpeg-dev libflac-dev libogg-dev libvorbis-dev
    lv2-dev # the LV2 entry's headers
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libfftw3-dev binutils jalv jackd2 ardour xvfb xauth x11-utils imagemagick xdotool
    liblilv-dev sordi # the LV2 bundle as hosts read it, its Turtle validated
    util-linux procps # flock, setpriv and pgrep: the JACK tests' lock and their servers' lifetime
    # sanitizer and fuzzing builds (scripts/check-sanitizers.sh)
    clang-14 libclang-rt-14-dev llvm-14 lld-14
    # the engine for aarch64, and its tests under emulation (scripts/check-portable.sh)
    g++-aarch64-linux-gnu qemu-user
    # source formatting
    clang-format
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
