#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: prints
# nothing and touches nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libzip-dev libpugixml-dev libxlsxwriter-dev
  nlohmann-json3-dev libcli11-dev zlib1g-dev libexpat1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl python3-pytest pybind11-dev python3-dev dpkg-dev hyperfine time libxml2-utils
  clang clang-format libclang-rt-14-dev
  libreoffice-calc-nogui python3-uno libreoffice-script-provider-python
  gnucash python3-gnucash libdbd-sqlite3
  libpq-dev postgresql libdbd-pgsql
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >&2
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
