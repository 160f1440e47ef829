#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically (PCRE2, libxml2,
# libcurl, SQLite, GoogleTest) with the mingw-w64 cross compiler, from Debian 12's own
# source packages (Debian's patches applied), into a prefix outside the clone.
# The prefix is keyed by the source versions, this script and the compiler, and
# reused when it is already complete. Prints the prefix on its last line.
#
# Usage: scripts/windows/build-deps.sh            (cache in $CORVANEL_WINDOWS_DEPS_CACHE,
#                                                 default ~/.cache/corvanel/windows-deps)
set -euo pipefail

cache_root=${CORVANEL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvanel/windows-deps}
host=x86_64-w64-mingw32
jobs=$(nproc)
here=$(cd "$(dirname "$0")" && pwd)

# The source index lives in a private apt state folder: /etc/apt is not touched.
apt_dir="$cache_root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Sandbox::User=root)
apt-get "${apt_opts[@]}" update -qq >&2

packages=(pcre2 libxml2 curl sqlite3)
# The newest version of each that the archive serves (a mirror may list a
# security update whose files it does not carry); the downloads are kept.
sources="$cache_root/sources"
mkdir -p "$sources"
versions=
for p in "${packages[@]}"; do
  fetched=
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$p" | awk '/^Version:/ {print $2}' | sort -rV); do
    if [ -f "$sources/$p=$v/.fetched" ] ||
       (rm -rf "$sources/$p=$v" && mkdir -p "$sources/$p=$v" && cd "$sources/$p=$v" &&
        apt-get "${apt_opts[@]}" source -qq --download-only "$p=$v" >/dev/null 2>&1 &&
        touch .fetched); then
      fetched=$v
      break
    fi
    echo "$p $v: not served by the archive, trying an older version" >&2
  done
  [ -n "$fetched" ] || { echo "$p: no source version could be fetched" >&2; exit 1; }
  versions+="$p=$fetched"$'\n'
done
compiler=$($host-g++-posix --version | head -1)
headers=$(dpkg-query -W -f='${Version} ' nlohmann-json3-dev libcli11-dev libtomlplusplus-dev)
gtest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || dpkg-query -W -f='${Version}' libgtest-dev)
key=$(printf '%s\n' "$versions" "$compiler" "gtest=$gtest" "headers=$headers" | cat - "$0" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "building the Windows libraries into $prefix:" >&2
echo "$versions" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

toolchain="$here/../../cmake/toolchain-mingw64.cmake"
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
              -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)

cd "$work"
for p in "${packages[@]}"; do
  v=$(echo "$versions" | sed -n "s/^$p=//p")
  dpkg-source -x --no-check "$sources/$p=$v/"*.dsc "$work/$p-src" >/dev/null
done

src_of() { echo "$work/$1-src"; }

# PCRE2: 8-bit library only, with the JIT the regex object relies on for speed.
cmake -S "$(src_of pcre2)" -B build-pcre2 "${cmake_common[@]}" \
  -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
  -DPCRE2_SUPPORT_LIBREADLINE=OFF >&2
cmake --build build-pcre2 -j"$jobs" >&2
cmake --install build-pcre2 >&2

# libxml2: the parser only; no iconv (input is UTF-8), no network, no Python.
cmake -S "$(src_of libxml2)" -B build-libxml2 "${cmake_common[@]}" \
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
  -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
  -DLIBXML2_WITH_THREADS=ON -DLIBXML2_WITH_MODULES=OFF >&2
cmake --build build-libxml2 -j"$jobs" >&2
cmake --install build-libxml2 >&2

# libcurl: HTTP(S) only, TLS through Schannel (Windows' own certificate store).
cmake -S "$(src_of curl)" -B build-curl "${cmake_common[@]}" \
  -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_ZLIB=ON -DENABLE_UNICODE=OFF -DBUILD_CURL_EXE=OFF -DCURL_DISABLE_LDAP=ON \
  -DCURL_STATICLIB=ON -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >&2
cmake --build build-curl -j"$jobs" >&2
cmake --install build-curl >&2

# SQLite: its one-file form generated from Debian's source tree on the build
# machine (the generators need tclsh), then compiled with the cross compiler
# into a static library. No extension loading: nothing the history needs.
mkdir -p build-sqlite3
(cd build-sqlite3 && "$(src_of sqlite3)/configure" --disable-tcl >&2 && make -j"$jobs" sqlite3.c >&2)
$host-gcc-posix -O2 -c build-sqlite3/sqlite3.c -o build-sqlite3/sqlite3.o \
  -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 >&2
mkdir -p "$prefix/include" "$prefix/lib"
$host-ar rcs "$prefix/lib/libsqlite3.a" build-sqlite3/sqlite3.o
cp build-sqlite3/sqlite3.h "$prefix/include/"

# GoogleTest from Debian's own copy of its source.
cmake -S /usr/src/googletest -B build-gtest "${cmake_common[@]}" -Dgtest_disable_pthreads=OFF >&2
cmake --build build-gtest -j"$jobs" >&2
cmake --install build-gtest >&2

# The header-only libraries, copied so that the cross build finds them inside
# its own root and never sees the build machine's /usr/include.
for d in nlohmann CLI toml++; do cp -r "/usr/include/$d" "$prefix/include/"; done
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/share/cmake/"

echo "$versions" >"$prefix/VERSIONS"
touch "$prefix/.complete"
echo "$prefix"
