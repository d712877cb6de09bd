#!/bin/sh
# Installs what building and testing kestrun needs on Debian: the vendor
# libraries it loads are 32-bit, so the program and its tests are i386.
set -e
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake pkg-config g++-multilib \
    libxml2-dev:i386 libgtest-dev:i386 libgmock-dev:i386 nlohmann-json3-dev dosfstools python3 \
    clang libclang-rt-14-dev >/dev/null
