# What the build-*-deps scripts share: the private deb-src apt folder, the versions of Debian's
# source packages, fetching and unpacking one, building one with CMake or configure, and the
# licences. Sourced with $script (the script's name for its messages) and $sources (the source
# packages it takes) set; $work, $prefix and $jobs before fetch and the builds. Each build takes
# the target's own options from $cmake_target (CMake) and $configure_target (configure), and
# $pinned, the flags that map the C library's transcendental functions to the pinned ones
# (glibc-math.sh), once these are built. Those are given to the compiler after the configure
# step: with math.h included, its checks (`char lrint (void);` and the like) would fail against
# math.h's own declarations, and a library would take its fallbacks.

say() { echo "$script: $*" >&2; }

# A private apt folder with the deb-src lines of the system's own Debian sources: the machine's
# apt configuration is not touched, and nothing but Debian's archive is asked.
apt_dir=$cache/apt
apt_in() {
  tool=$1; shift
  "$tool" -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root "$@"
}
listed() { for p in $sources; do grep -q "^$p=" "$apt_dir/versions" 2>/dev/null || return 1; done; }
read_versions() {
  listed && return 0
  say "reading the source package lists into $apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" && echo
  done > "$apt_dir/sources.list.d/debian-src.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources.list.d/debian-src.list"
  fi
  apt_in apt-get update >/dev/null
  # Every package any of the scripts takes, so that one list serves them all.
  for p in libsoxr libogg flac libvorbis opus mpg123 lame libsndfile glibc; do
    v=$(apt_in apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
    [ -n "$v" ] || { say "no source package $p in the Debian lists"; exit 1; }
    echo "$p=$v"
  done > "$apt_dir/versions.tmp"
  mv "$apt_dir/versions.tmp" "$apt_dir/versions"
}

version_of() { sed -n "s/^$1=//p" "$apt_dir/versions"; }

download() {
  v=$(version_of "$1")
  (cd "$apt_dir/cache" && apt_in apt-get source --download-only --only-source "$1=$v" >/dev/null 2>"$work/$1.fetch.log") || true
}

fetch() {
  v=$(version_of "$1")
  say "$1 $v: fetching the Debian source package"
  download "$1"
  # A missing upstream signature (.asc) is no loss: the .dsc's checksums are still checked.
  dsc=$(ls "$apt_dir/cache/$1_"*.dsc 2>/dev/null | grep -F "_${v#*:}.dsc" | head -n 1)
  [ -n "$dsc" ] || { cat "$work/$1.fetch.log" >&2; say "$1: the source package cannot be fetched"; exit 1; }
  dpkg-source --no-check -x "$dsc" "$work/src/$1" >"$work/$1.unpack.log" 2>&1 ||
    { cat "$work/$1.unpack.log" >&2; exit 1; }
}

# glibc's upstream tarball only: the math recipe takes a few files from it.
glibc_tarball() {
  v=$(version_of glibc)
  download glibc
  t=$apt_dir/cache/glibc_${v%%-*}.orig.tar.xz
  [ -f "$t" ] || { cat "$work/glibc.fetch.log" >&2; say "glibc: the source package cannot be fetched"; exit 1; }
  echo "$t"
}

failed() { tail -n 40 "$work/$1.log" >&2; say "$1 failed: $work/$1.log"; exit 1; }

# The first argument: the package, or the folder of its CMake files inside it (package/folder).
# The build type's own flags are emptied: every library gets $CFLAGS and nothing else.
cmake_build() {
  name=${1%%/*}; src=$work/src/$1; shift
  say "$name: configuring, building and installing (CMake)"
  # shellcheck disable=SC2086
  ($cmake_wrap cmake -S "$src" -B "$work/build/$name" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG \
      -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
      -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_TESTING=OFF $cmake_target "$@" &&
    { [ -z "${pinned:-}" ] || cmake -S "$src" -B "$work/build/$name" -DCMAKE_C_FLAGS="${CFLAGS:-} $pinned"; } &&
    cmake --build "$work/build/$name" -j "$jobs" && cmake --install "$work/build/$name") \
    >"$work/$name.log" 2>&1 || failed "$name"
}

autotools_build() {
  name=$1; shift
  say "$name: configuring, building and installing (configure)"
  # shellcheck disable=SC2086
  (cd "$work/src/$name" &&
    $configure_wrap ./configure --prefix="$prefix" --libdir="$prefix/lib" $configure_target "$@" &&
    $configure_wrap make -j "$jobs" CPPFLAGS="$(sed -n 's/^CPPFLAGS = //p' Makefile) ${pinned:-}" &&
    $configure_wrap make install) \
    >"$work/$name.log" 2>&1 || failed "$name"
}

# libsoxr installs a pkg-config file on some systems only; this one says where the pinned math
# is when libsoxr is a static library ($1: the libraries it needs besides itself).
write_soxr_pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(version_of libsoxr | sed 's/-.*//')
Libs: -L\${libdir} -lsoxr
Libs.private: $1
Cflags: -I\${includedir}
PC
}

copy_licences() {
  for p in $packages; do
    src="$work/src/$p"
    for f in "$src"/COPYING* "$src"/LICENSE* "$src"/LICENCE* "$src/debian/copyright"; do
      if [ -f "$f" ]; then mkdir -p "$prefix/share/licences/$p" && cp "$f" "$prefix/share/licences/$p/"; fi
    done
  done
}

# CLI11 and nlohmann/json are headers only: Debian's copies, with their CMake files, which find
# them beside themselves, so that no -I/usr/include brings the native C library's headers in.
copy_headers() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}
