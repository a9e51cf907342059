#!/usr/bin/env bash
# Makes sure the Debian packages that a piece of work needs are installed.
# usage: scripts/deps.sh GROUP...
#   build    compile the library and the demo (Ninja, which the presets use, and
#            make, CMake's default generator)
#   test     the native test suite
#   aarch64  the cross build for 64-bit Arm Linux and its tests under qemu,
#            the viewer's included: the view group's libraries for arm64
#            (FFmpeg's and libheif's too), the arm64 pkg-config, and the
#            build machine's Node.js and the viewer tests' peers (ffmpeg,
#            GStreamer, mpv, mkvtoolnix, heif-convert); the arm64
#            architecture is added to dpkg
#   armhf, i386, ppc64el, s390x, riscv64
#            the same for Debian's other architectures, without the viewer
#   valgrind memcheck over the test suite
#   coverage line and branch coverage reports
#   fuzz     the libFuzzer targets (clang and its sanitizer runtimes; libheif
#            and the photo libraries for the HEIF target's seeds)
#   lint     clang-format and clang-tidy
#   bench    the benchmark and its plot
#   view     orvane-view and its pixel tests: Mesa's EGL and GLES, cairo,
#            libjpeg, libexif, libpng, FFmpeg's libraries; the ffmpeg program,
#            mpv and GStreamer's tools and plugins as the tests' peers;
#            mkvtoolnix for a Matroska projection; Wayland's, DRM's and
#            GStreamer's headers for the guide's vocabulary table, with
#            wlroots' transform functions, PipeWire's SPA headers and the
#            kernel's documentation (DRM, V4L2); Node.js for the canvas
#            recipe's check; libheif for HEIF and AVIF photos, with its
#            heif-convert as their peer; exiftool to read the kit's JPEG tags; libcamera's headers and reference
#            documentation for the camera columns; Qt's, SDL's and GdkPixbuf's headers and libraries for
#            the guide's toolkit table; the thumbnailers a file manager runs,
#            compared with the viewer's own: ffmpegthumbnailer, heif-thumbnailer,
#            gdk-pixbuf-thumbnailer (libgdk-pixbuf2.0-bin) and totem's
#            totem-video-thumbnailer (totem brings GNOME's player with it:
#            about 70 packages and 100 MB more than the rest of this group)
#   render   the recipes drawn by real renderers (tests/render/), on the view
#            group's photos: Chromium, Firefox ESR, Debian's Python with Pillow, NumPy and
#            OpenCV, Vulkan with Mesa's lavapipe and glslc, and GStreamer's
#            jpegparse for the decoders the guide describes; Weston with
#            wayland-protocols' xdg-shell for the compositor test
#   toolkits the toolkits' tests (tests/toolkits/), on the render group's
#            photos: GTK 4 with GdkPixbuf, SDL 2 with SDL_image; Qt 6's Gui,
#            OpenGL, QML and Quick development files, the QML modules that an
#            Image needs (QtQuick, and QtQml's WorkerScript that it imports), Qt
#            Multimedia, which plays through its GStreamer plugin (in
#            libqt6multimedia6) and GStreamer's MP4 demuxer and H.264 decoder
#            (the view group's peers), and Mesa's GL for Qt's OpenGL route,
#            which the offscreen platform opens through GLX on Xvfb; GLU's
#            headers, which CMake's FindOpenGL under Qt's package looks for,
#            so that it finds the same on every machine
#   stacks   the guide's stacks' programs and tests (tests/stacks/), on the
#            render group's photos: libvips' headers and its vips programs;
#            Node.js, with the npm packages that
#            examples/stacks/node/package-lock.json locks, installed by npm ci
#            into that folder; Debian's rustc and cargo with the crates' sources
#            the Rust program builds from offline (jpeg-decoder, libc);
#            GStreamer's app and video headers, cairo's, libavformat's for the
#            test's videos, and the view group's peers (ffmpeg, gst-launch,
#            qtdemux, avdec_h264); Pillow for the frames' checks; libcamera's
#            headers for the camera program (V4L2's come with the C library's)
#   deb      building the Debian packages natively, test suite and viewer
#            included (debhelper and the build dependencies in debian/control,
#            the viewer's libraries among them)
#   deb-ARCH cross-building the library's packages for the Debian
#            architecture ARCH (deb-arm64): the architecture added to dpkg,
#            crossbuild-essential-ARCH, ARCH's C library, and ARCH's build
#            dependencies without the test suite's and the viewer's (build
#            profiles nocheck and pkg.liborvane.noviewer)
# As root it installs what is missing with apt-get; otherwise it names what
# is missing and fails.
# usage: scripts/deps.sh --list [GROUP...]
#   the packages of those groups (of every group above, deb-ARCH aside), one
#   a line, checking and installing nothing
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Debian's cross compilers for one target (GNU triple, Debian architecture),
# its C library, and the emulator that runs its programs.
cross_packages() {
  echo "g++-$1 gcc-$1 binutils-$1 libc6-dev-$2-cross qemu-user"
}

# The viewer's libraries for a target architecture, its pkg-config among
# them; the video work's FFmpeg libraries and libheif come with them.
target_view_packages() {
  local package
  for package in libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libexif-dev libjpeg-dev \
    libpng-dev libcairo2-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libheif-dev \
    pkgconf; do
    printf '%s:%s ' "$package" "$1"
  done
}

# The build machine's programs that the viewer's tests compare with or make
# their videos and photos with, natively and under qemu alike.
peer_packages() {
  echo ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    gstreamer1.0-libav mpv mkvtoolnix libheif-examples
}

# The file managers' own thumbnailing code that the thumbnailer tests drive
# (tests/thumbnailers/): gnome-desktop's factory through Python, with the
# bubblewrap it runs thumbnailers in, and tumbler with the ffmpeg plugin a
# user adds, on a private session bus; strace tells which program ran.
consumer_packages() {
  echo gir1.2-gnomedesktop-4.0 python3-gi bubblewrap tumbler tumbler-plugins-extra dbus-daemon \
    shared-mime-info strace
}

packages_for() {
  case "$1" in
  build) echo cmake ninja-build make g++ gcc libc6-dev binutils ;;
  test) echo googletest libbenchmark-dev locales binutils pkgconf dpkg-dev file lintian abigail-tools \
    mandoc debhelper dh-exec devscripts diffoscope python3 autopkgtest mmdebstrap dctrl-tools git cmark-gfm ;;
  aarch64) echo "$(cross_packages aarch64-linux-gnu arm64) $(target_view_packages arm64) $(peer_packages) nodejs" ;;
  armhf) cross_packages arm-linux-gnueabihf armhf ;;
  i386) cross_packages i686-linux-gnu i386 ;;
  ppc64el) cross_packages powerpc64le-linux-gnu ppc64el ;;
  s390x) cross_packages s390x-linux-gnu s390x ;;
  riscv64) cross_packages riscv64-linux-gnu riscv64 ;;
  valgrind) echo valgrind ;;
  coverage) echo gcovr ;;
  fuzz) echo clang libclang-rt-14-dev libheif-dev libexif-dev libjpeg-dev libpng-dev pkgconf ;;
  lint) echo clang clang-format clang-tidy ;;
  bench) echo libbenchmark-dev gnuplot-nox python3 time ;;
  view) echo libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libexif-dev libjpeg-dev libpng-dev libcairo2-dev pkgconf nodejs \
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev "$(peer_packages)" libimage-exiftool-perl libgstreamer1.0-dev \
    libwayland-dev libdrm-dev libheif-dev libcamera-dev libcamera-doc linux-doc-6.1 libwlroots-dev libspa-0.2-dev \
    qt6-base-dev libsdl2-dev libgdk-pixbuf-2.0-dev ffmpegthumbnailer heif-thumbnailer libgdk-pixbuf2.0-bin totem time \
    "$(consumer_packages)" ;;
  render) echo "$(packages_for view) chromium firefox-esr python3 python3-pil python3-numpy python3-opencv" \
    mesa-vulkan-drivers libvulkan-dev glslc gstreamer1.0-plugins-bad \
    weston wayland-protocols ;;
  toolkits) echo libgtk-4-dev libgdk-pixbuf-2.0-dev libsdl2-dev libsdl2-image-dev \
    qt6-base-dev libqt6opengl6-dev qt6-declarative-dev qml6-module-qtquick \
    qml6-module-qtqml-workerscript qt6-multimedia-dev libqt6multimedia6 "$(peer_packages)" \
    libgl1-mesa-dri libegl-mesa0 xvfb libglu1-mesa-dev ;;
  stacks) echo libvips-dev libvips-tools python3 python3-pil python3-numpy python3-opencv nodejs rustc cargo librust-jpeg-decoder-dev \
    librust-libc-dev libgstreamer-plugins-base1.0-dev libcairo2-dev libavformat-dev libavcodec-dev \
    libavutil-dev libswscale-dev pkgconf gstreamer1.0-gl xvfb xauth libgl1-mesa-dri libcamera-dev "$(peer_packages)" ;;
  deb) echo build-essential dpkg-dev debhelper dh-exec ;;
  deb-?*) echo build-essential dpkg-dev debhelper dh-exec "crossbuild-essential-${1#deb-}" "libc6-dev:${1#deb-}" ;;
  *)
    echo "deps.sh: unknown group '$1'" >&2
    return 1
    ;;
  esac
}

if [ "${1-}" = --list ]; then
  shift
  [ "$#" -gt 0 ] || set -- build test aarch64 armhf i386 ppc64el s390x riscv64 valgrind coverage \
    fuzz lint bench view render toolkits stacks deb
  for group in "$@"; do
    packages_for "$group"
  done | tr ' ' '\n' | grep -v '^$' | sort -u
  exit
fi

wanted=()
foreign=()
for group in "$@"; do
  read -ra list <<<"$(packages_for "$group")"
  wanted+=("${list[@]}")
done
# Another architecture's packages (NAME:ARCH) need that architecture in dpkg.
for package in "${wanted[@]}"; do
  case "$package" in
  *:*) [[ " ${foreign[*]-} " == *" ${package#*:} "* ]] || foreign+=("${package#*:}") ;;
  esac
done
root=false
[ "$(id -u)" -ne 0 ] || root=true
export DEBIAN_FRONTEND=noninteractive

# Another package manager (unattended upgrades, apt-daily right after boot,
# another build) may hold the dpkg lock: apt-get waits for it, up to
# lock_wait seconds, then fails and says so.
lock_wait=900
apt_get() {
  apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" && return 0
  echo "deps.sh: apt-get $1 failed; if it could not get the dpkg lock, another package" \
    "manager held it for $((lock_wait / 60)) minutes: wait for it to finish and run again" >&2
  return 1
}
lock_note="deps.sh: waiting for the dpkg lock if another package manager holds it (at most $((lock_wait / 60)) minutes)"

# A cross build needs the architecture's packages, which dpkg and apt only
# know of once the architecture is added.
updated=false
for arch in ${foreign[@]+"${foreign[@]}"}; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    if ! $root; then
      echo "deps.sh: the architecture $arch is not set up; as root:" \
        "dpkg --add-architecture $arch && apt-get update" >&2
      exit 1
    fi
    echo "deps.sh: adding the architecture $arch"
    dpkg --add-architecture "$arch"
    updated=true
  fi
done
if $updated; then
  apt_get update -q || echo "deps.sh: apt-get update failed; trying the cached lists" >&2
fi

# Build dependencies as debian/control states them, checked after the
# packages above are in place: natively with the test suite's, for another
# architecture without (a cross build cannot run the tests).
build_dependencies() {
  local group arch
  for group in "$@"; do
    case "$group" in
    deb) build_dependency_check "" ;;
    deb-?*)
      arch=${group#deb-}
      build_dependency_check "$arch" -a "$arch" -Pnocheck,pkg.liborvane.noviewer
      ;;
    esac
  done
}
build_dependency_check() { # build_dependency_check ARCH [OPTIONS...]
  local what=${1:-native}
  shift
  dpkg-checkbuilddeps "$@" debian/control 2>/dev/null && return 0
  if ! $root; then
    dpkg-checkbuilddeps "$@" debian/control || true
    echo "deps.sh: install the $what build dependencies as root: apt-get build-dep $* ./" >&2
    return 1
  fi
  echo "deps.sh: installing the $what build dependencies"
  echo "$lock_note"
  apt_get build-dep -y -q --no-install-recommends "$@" ./
}

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  if [[ "$status" != ii* ]] && [[ " ${missing[*]-} " != *" $package "* ]]; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  if ! $root; then
    echo "deps.sh: missing Debian packages: ${missing[*]}" >&2
    echo "deps.sh: install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "deps.sh: installing ${missing[*]}"
  $updated || apt_get update -q || echo "deps.sh: apt-get update failed; trying the cached lists" >&2
  echo "$lock_note"
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
build_dependencies "$@"

# The Node.js stack's npm packages, as its lock file names them, installed
# into its folder by npm ci (which takes nothing but the lock file) when
# they are missing or the lock file has changed since.
for group in "$@"; do
  [ "$group" = stacks ] || continue
  node_folder=examples/stacks/node
  if ! [ "$node_folder/node_modules/.package-lock.json" -nt "$node_folder/package-lock.json" ]; then
    echo "deps.sh: installing the npm packages of $node_folder/package-lock.json"
    (cd "$node_folder" && npm ci --no-audit --no-fund)
  fi
done
