#!/bin/sh
# Installs the Debian packages Ferlin needs to build, test and run.
# Idempotent: does nothing when everything is present. As root it installs what is
# missing with apt-get; otherwise it prints the command to run.
set -eu

PACKAGES="
cmake ninja-build g++ make pkg-config
qt6-base-dev qt6-base-dev-tools
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
libgtest-dev libgmock-dev libbenchmark-dev
clang libclang-rt-14-dev
fonts-liberation2 fonts-noto-core fonts-wqy-microhei
xvfb xauth python3
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "install-deps: missing packages:$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root:  apt-get update && apt-get install -y$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing
