# Shared set-up for the project's scripts: makes sure the Debian packages
# they need are installed. Sourced, not run.

# The program alone (the release preset, scripts/demo): a C++ compiler and
# CMake, with make to run the build.
UQ_PROGRAM_PACKAGES=(cmake g++ make)
# What the test build adds, and nothing else needs: GoogleTest, libvterm
# (found with pkg-config) for the end-to-end tests, and screen for the test
# that runs the program under GNU screen.
UQ_TEST_ONLY_PACKAGES=(pkg-config libgtest-dev libgmock-dev libvterm-dev screen)
# The packages the test build (default and the other presets that test)
# needs.
UQ_BUILD_PACKAGES=("${UQ_PROGRAM_PACKAGES[@]}" "${UQ_TEST_ONLY_PACKAGES[@]}")
# scripts/terminal-screenshots: a virtual X display, the terminals it
# photographs (xterm with a TrueType font, tmux, kitty, Konsole, st,
# rxvt-unicode, mlterm, Alacritty, LXTerminal), a way to type into a window
# and to photograph it.
UQ_SCREENSHOT_PACKAGES=(xvfb xterm xfonts-base fonts-dejavu-core tmux kitty konsole stterm rxvt-unicode mlterm
  alacritty lxterminal xdotool x11-utils imagemagick)
# scripts/bench: the references it measures beside the program.
UQ_BENCH_PACKAGES=(time dialog whiptail)
# The fuzz targets are built with clang and its libFuzzer runtime.
UQ_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The libcxx build: clang on LLVM's C++ runtime, with GoogleTest compiled
# from Debian's sources for it; nm shows which runtime a binary is on.
UQ_LIBCXX_PACKAGES=(clang libc++-dev libc++abi-dev googletest binutils)
# The Debian package: cpack finds its library dependencies with
# dpkg-shlibdeps, and tells executables apart with file; lintian checks it.
UQ_PACKAGE_PACKAGES=(dpkg-dev file lintian)
# The windows build: the mingw-w64 cross compiler, and wine to run its tests.
# GoogleTest is built there from Debian's sources of it. Its release holds
# the manual as plain text made by groff, and is checked with unzip.
UQ_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest groff-base unzip)

uq_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Installs whatever of the named packages is missing: with apt-get when root,
# otherwise prints the exact command to run and stops.
uq_need_packages() {
  local missing
  mapfile -t missing < <(uq_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run this, then try again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y "${missing[@]}"; then
    apt-get update
    apt-get install -y "${missing[@]}"
  fi
}

uq_jobs() {
  nproc 2>/dev/null || echo 2
}
