#!/usr/bin/env bash
# Installs everything Quarvel needs to build, test and run on Debian 12.
# Uses sudo when not run as root. Safe to run again: apt-get skips what is there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
APT_OPTS=(-y -q -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
$SUDO apt-get "${APT_OPTS[@]}" update
$SUDO apt-get "${APT_OPTS[@]}" install --no-install-recommends \
  g++ clang clang-format cmake ninja-build make \
  libclang-rt-14-dev \
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  libgl1-mesa-dri libegl-mesa0 libegl-dev libgl-dev libglu1-mesa-dev \
  xvfb xauth \
  libgtest-dev libgmock-dev libbenchmark-dev \
  locales ffmpeg admesh assimp-utils view3dscene desktop-file-utils
# locales: the de_DE sources from which the writer tests build a decimal-comma locale (no
# locale-gen needed); ffmpeg: ffprobe reads our AVI films back in the tests; admesh checks that
# exported STL meshes are closed; view3dscene's tovrmlx3d parses exported VRML files and
# assimp-utils loads its X3D output (assimp itself reads no VRML); desktop-file-utils validates
# packaging/quarvel.desktop.
