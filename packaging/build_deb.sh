#!/usr/bin/env bash
# build_deb.sh ROOT OUTPUT_FOLDER: makes the Debian package of an installed tree (ROOT holds usr/...,
# as `cmake --install BUILD --prefix ROOT/usr --strip` leaves it) and prints the package's path.
#
# The version is the version marker of the program in the tree. The dependencies are those of the
# libraries the two programs link (dpkg-shlibdeps), and the packages of the libraries they open
# when a service is first used, which no link names.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: build_deb.sh ROOT OUTPUT_FOLDER" >&2; exit 2; }
root=$(readlink -f "$1")
out=$2
program=$root/usr/lib/corvanta/program

fail() { echo "build_deb.sh: $*" >&2; exit 1; }
if [ ! -x "$program/Corvanta" ] || [ ! -x "$program/Lundrel" ]; then fail "no installed programs under $program"; fi

version=$(LC_ALL=C grep -a -o -m1 -P '\x01CorvantaFileVersion:[\x21-\x7e]{1,64}\x02' "$program/Corvanta" |
  LC_ALL=C tr -d '\001\002' | sed -n '1s/^CorvantaFileVersion://p')
[ -n "$version" ] || fail "$program/Corvanta carries no version marker"
dpkg --validate-version "$version" 2>/dev/null || fail "the version marker \"$version\" is no package version"
# The launcher reads file names one a line.
if find "$root" -name '*
*' | grep -q .; then fail "a file name in the tree holds a line break"; fi

arch=$(dpkg --print-architecture)
debian=$root/DEBIAN
rm -rf "$debian"
mkdir -p "$debian" "$out"

# Libraries opened at first use, by the name a linked program would record.
opened_libraries=(libcurl.so.4 libqrencode.so.4 libcups.so.2 libSDL2-2.0.so.0 libgsf-1.so.114)
opened=()
for library in "${opened_libraries[@]}"; do
  path=$(ldconfig -p | awk -v name="$library" '$1 == name && !found { print $NF; found = 1 }')
  [ -n "$path" ] || fail "$library is not installed on this machine"
  package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p') ||
    fail "no package holds $path"
  opened+=("$package")
done

# dpkg-shlibdeps reads the package's name from a source description in its working folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: corvanta\n\nPackage: corvanta\nArchitecture: any\n' >"$work/debian/control"
linked=$(cd "$work" && dpkg-shlibdeps -O "$program/Corvanta" "$program/Lundrel" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$linked" ] || fail "dpkg-shlibdeps found no dependencies"
depends=$linked
for package in "${opened[@]}"; do depends+=", $package"; done

# The package's own changelog (a native package: one entry, for this version).
doc=$root/usr/share/doc/corvanta
mkdir -p "$doc"
{
  echo "corvanta ($version) stable; urgency=medium"
  echo
  echo "  * Corvanta $version."
  echo
  echo " -- Corvanta developers <dev@corvanta.invalid>  $(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
} | gzip -9n >"$doc/changelog.gz"

# Manual pages are installed compressed.
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9nf {} + 2>/dev/null || true

# Files 0644, folders and programs 0755, whatever the umask of the build.
find "$root/usr" -type d -exec chmod 0755 {} +
find "$root/usr" -type f -exec chmod u+rw,go+r,go-w {} +

installed_size=$(du -sk --apparent-size "$root/usr" | cut -f1)
cat >"$debian/control" <<CONTROL
Package: corvanta
Version: $version
Architecture: $arch
Maintainer: Corvanta developers <dev@corvanta.invalid>
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-wqy-zenhei | fonts-noto-cjk, cups
Section: misc
Priority: optional
Description: payment assistant for a shop's checkout counter
 Corvanta collects payments at the checkout counter through WeChat Pay and
 Alipay: the cashier types an amount and scans the customer's payment code or
 shows a QR code. Each payment is booked in a local bill book, printed as a
 receipt and announced by voice. Its companion program Lundrel updates it.
 .
 Each user runs a copy of the program in ~/.local/share/corvanta, made at the
 first start from the menu; the shop's bill book is ldb/xx.mdb there.
CONTROL

(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$debian/md5sums"

deb=$out/corvanta_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
rm -rf "$debian"
echo "$deb"
