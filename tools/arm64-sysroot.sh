#!/usr/bin/env bash
# Makes (once) the arm64 sysroot the cross build compiles against and qemu
# runs in: Debian's own arm64 packages of the game's libraries, their whole
# dependency closure, unpacked side by side with dpkg-deb. It prints the
# sysroot's path on stdout (progress goes to stderr).
#
# apt runs on a private configuration (APT_CONFIG: its own sources list with
# the arm64 architecture, its own state, cache and an empty dpkg status), so
# the machine's installed packages, sources and caches stay as they were.
# The sysroot is kept outside the clone, under a key made from the package
# list and the sources, so a second run (or another clone) reuses it:
#   ${SLUSH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/slush}/arm64-sysroot-<key>
# It keeps the package versions of the day it was made; remove it to take
# Debian's updates.
set -euo pipefail

# What the build links and the tests load at run time. The two font packages
# give fontconfig under qemu the faces the x86 game finds (DejaVu for Latin
# letters, Droid Sans Fallback for CJK); without them CJK text draws as boxes.
packages=(
  libc6-dev libstdc++-12-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libpng-dev libbox2d-dev libfontconfig-dev nlohmann-json3-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fontconfig-config fonts-dejavu-core fonts-droid-fallback
)
# The same archive the machine itself installs from (Debian 12).
sources='deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main'
# Bump when the way the sysroot is laid out changes.
layout=2

cache=${SLUSH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/slush}
key=$(printf '%s\n' "$layout" "$sources" "${packages[@]}" | sha256sum | cut -c1-12)
root=$cache/arm64-sysroot-$key
if [ -f "$root/.complete" ]; then
  echo "$root"
  exit 0
fi

mkdir -p "$cache"
# One maker at a time per cache (two CI runs on one machine); the loser of
# the race finds the finished sysroot.
exec 9>"$cache/arm64-sysroot.lock"
flock 9
if [ -f "$root/.complete" ]; then
  echo "$root"
  exit 0
fi

work=$cache/arm64-apt-$key
rm -rf "$work" "$root.partial"
mkdir -p "$work"/{state/lists/partial,cache/archives/partial,etc/parts,etc/prefs}
: >"$work/state/status"
printf '%s\n' "$sources" >"$work/etc/sources.list"
cat >"$work/apt.conf" <<CONF
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
APT::Install-Suggests "false";
Dir::State "$work/state";
Dir::State::status "$work/state/status";
Dir::Cache "$work/cache";
Dir::Etc::SourceList "$work/etc/sources.list";
Dir::Etc::SourceParts "$work/etc/parts";
Dir::Etc::Parts "$work/etc/parts";
Dir::Etc::Preferences "$work/etc/prefs/none";
Dir::Etc::PreferencesParts "$work/etc/prefs";
Acquire::Languages "none";
Acquire::Check-Valid-Until "false";
Debug::NoLocking "true";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$work/apt.conf

echo "arm64-sysroot: resolving and downloading ${#packages[@]} packages and their dependencies" >&2
apt-get update -qq >&2
# With an empty dpkg status every dependency is missing, so --download-only
# fetches the whole closure (less what apt calls essential: the libc and
# libstdc++ packages are named above).
apt-get install -qq -y --download-only "${packages[@]}" >&2
mapfile -t debs < <(find "$work/cache/archives" -maxdepth 1 -name '*.deb' | sort)
echo "arm64-sysroot: unpacking ${#debs[@]} packages" >&2

# The merged /usr layout of an installed Debian 12: /lib, /bin and /sbin are
# links into /usr, so the dynamic loader's /lib path and the libraries' /usr
# paths meet.
mkdir -p "$root.partial/usr/lib" "$root.partial/usr/bin" "$root.partial/usr/sbin"
for d in lib bin sbin; do ln -s "usr/$d" "$root.partial/$d"; done
for deb in "${debs[@]}"; do
  # Manuals, translations and package docs are of no use to a build.
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$root.partial" \
    --exclude=./usr/share/doc --exclude=./usr/share/man --exclude=./usr/share/locale
  basename "$deb" >>"$root.partial/.packages"
done
# Absolute links (some lib*.so of the -dev packages) would point into the
# machine's own /usr: make them relative, inside the sysroot.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  case $target in
    /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root.partial$target")" "$link" ;;
  esac
done < <(find "$root.partial" -type l -print0)
# fontconfig's cache for the sysroot's fonts, made now with the machine's
# fc-cache, where the emulated game looks first (qemu -L maps
# /var/cache/fontconfig into the sysroot): otherwise every run rescans.
mkdir -p "$root.partial/var/cache/fontconfig"
if command -v fc-cache >/dev/null; then fc-cache -y "$root.partial" -s >/dev/null 2>&1 || true; fi

touch "$root.partial/.complete"
mv "$root.partial" "$root"
rm -rf "$work"
echo "arm64-sysroot: ready ($(du -sh "$root" | cut -f1)) at $root" >&2
echo "$root"
