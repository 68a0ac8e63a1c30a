#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only the ones
# that are missing, so a machine that has them all is left alone.
set -euo pipefail
# The GTK 4 and VTE headers build corv-term; Xvfb, xwd (x11-apps) and xdotool
# run its window tests, xclip puts text on its clipboard, desktop-file-utils
# checks its desktop entry. libedit edits the prompt's lines. nlohmann-json
# reads and writes the language server's messages; Neovim is the real editor
# its test attaches to it.
packages=(cmake ninja-build g++ pkg-config python3 libgtest-dev libbenchmark-dev
          libpcg-cpp-dev bc groff-base vim dpkg-dev libgtk-4-dev libvte-2.91-gtk4-dev
          xvfb x11-apps xdotool xclip desktop-file-utils clang-14 libclang-rt-14-dev
          nlohmann-json3-dev neovim libedit-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
