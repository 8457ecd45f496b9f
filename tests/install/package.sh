#!/bin/bash
# Builds the Debian package of a finished build with CPack, unpacks it into a scratch root and
# checks what it installs: both programs (which run and tell the version), the face detector's
# module (which the installed batch tool finds: its subject crop of FACE_PICTURE equals the build's),
# the decoder helper and the modules loaded on first use (a HEIF picture with a text overlay, read
# and drawn by the installed ones, equals the build's),
# the menu entry, the icons, the metainfo and the man pages; its dependencies come from
# dpkg-shlibdeps.
# Usage: package.sh BUILD_DIR VERSION FACE_PICTURE [hardened|sanitized]
#   (exit 77 = skipped: dpkg-deb or dpkg-shlibdeps missing; a sanitizer build is not hardened)
set -u
build=$1
version=$2
face=$3
kind=${4:-hardened}
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.txt" 2>&1 ||
  { cat "$work/cpack.txt"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/out/vellora_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls -R "$work/out"; echo "FAIL: no vellora_${version}_*.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

[ "$(dpkg-deb -f "$deb" Package)" = vellora ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libqt6gui6 libqt6core6 liblcms2-2 libjpeg62-turbo libcanberra0 \
           qt6-qpa-plugins qt6-image-formats-plugins fonts-ipafont-gothic libopencv-objdetect406; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done

# The face cascades are data, loaded at run time: named, since without them faces are never found.
grep -qE "(^|, )opencv-data( |,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks opencv-data"
# No ldconfig: the package holds no library of the system's.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ -e "$work/control/$script" ] && fail "the package has a $script: $(cat "$work/control/$script")"
done

dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's#^\./#/#' >"$work/contents.txt"
want=(
  /usr/bin/vellora /usr/bin/vellora-batch
  /usr/share/applications/org.tamberlyn.vellora.desktop
  /usr/share/metainfo/org.tamberlyn.vellora.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/vellora.svg
  /usr/share/man/man1/vellora.1.gz /usr/share/man/man1/vellora-batch.1.gz
  /usr/share/doc/vellora/copyright /usr/share/doc/vellora/changelog.gz
)
for size in 16 32 48 64 128 256; do want+=("/usr/share/icons/hicolor/${size}x${size}/apps/vellora.png"); done
for f in "${want[@]}"; do grep -qxF "$f" "$work/contents.txt" || fail "the package lacks $f"; done
module=$(grep -E '^/usr/lib/(.+/)?vellora/vellora-faces\.so$' "$work/contents.txt")
[ -n "$module" ] || fail "the package lacks the face detector's module"
# Beside it the decoder helper and the modules loaded on first use.
helpers=()
for name in vellora-decoder vellora-heif.so vellora-jxl.so vellora-tiff.so vellora-qtimage.so vellora-text.so; do
  grep -qxF "$(dirname "$module")/$name" "$work/contents.txt" && helpers+=("$(dirname "$module")/$name") ||
    fail "the package lacks $name beside the face module"
done
# Nothing under /usr/local, nothing of the build or the tests.
grep -E '^/usr/local|/include/|test|\.a$' "$work/contents.txt" && fail "unexpected files in the package"

root=$work/root
dpkg -x "$deb" "$root"
for f in "${want[@]}"; do [ -s "$root$f" ] || fail "$f is empty or missing after dpkg -x"; done
for p in vellora vellora-batch; do
  [ -x "$root/usr/bin/$p" ] || fail "/usr/bin/$p is not executable"
  out=$(env -u DISPLAY "$root/usr/bin/$p" --version 2>&1)
  [ "$out" = "$p $version" ] || fail "$p --version says '$out'"
done
# The installed batch tool loads the installed module: with the cascades present, its subject
# crop of a picture with a face off centre is the build's, and not the centred crop.
if [ -f /usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml ]; then
  mkdir -p "$work/installed" "$work/built" "$work/centre"
  crop() { env -u DISPLAY "$1" --no-settings -q --clip --crop "$2" --format png -o "$3" "$face" || fail "$1 --crop $2"; }
  crop "$root/usr/bin/vellora-batch" subject "$work/installed"
  crop "$build/src/vellora-batch" subject "$work/built"
  crop "$build/src/vellora-batch" centre "$work/centre"
  name=$(basename "${face%.*}").png
  cmp -s "$work/installed/$name" "$work/built/$name" || fail "the installed batch tool crops otherwise than the build's"
  cmp -s "$work/built/$name" "$work/centre/$name" && fail "the subject crop of $face is the centred one"
else
  echo "note: no face cascades (opencv-data), the module's use not checked"
fi
# The installed batch tool finds the installed helper and modules: a HEIF picture with a text drawn
# on it comes out as the build's.
heif=$(dirname "$(dirname "$face")")/flower.heic
mkdir -p "$work/heif-installed" "$work/heif-built"
for tool in "$root/usr/bin/vellora-batch" "$build/src/vellora-batch"; do
  out=$work/heif-built
  [ "$tool" = "$root/usr/bin/vellora-batch" ] && out=$work/heif-installed
  env -u DISPLAY "$tool" --no-settings -q --text Vellora --format png -o "$out" "$heif" || fail "$tool on $heif"
done
cmp -s "$work/heif-installed/flower.png" "$work/heif-built/flower.png" ||
  fail "the installed batch tool converts a HEIF picture with a text otherwise than the build's"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.tamberlyn.vellora.metainfo.xml" ||
  fail "the metainfo names another version"
grep -qx 'Icon=vellora' "$root/usr/share/applications/org.tamberlyn.vellora.desktop" || fail "desktop entry icon"
grep -q 'inode/directory' "$root/usr/share/applications/org.tamberlyn.vellora.desktop" &&
  fail "the desktop entry claims folders"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/org.tamberlyn.vellora.desktop" || fail "desktop-file-validate"
else
  echo "note: desktop-file-validate not installed, not run"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.tamberlyn.vellora.metainfo.xml" ||
    fail "appstreamcli validate"
else
  echo "note: appstreamcli not installed, not run"
fi
for page in vellora vellora-batch; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -qE '^\.TH [^ ]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" ' ||
    fail "$page.1.gz is not a man page with its date"
done
zcat "$root/usr/share/doc/vellora/changelog.gz" | head -1 | grep -q "^vellora ($version) " ||
  fail "the changelog's first entry is not version $version"
grep -q 'image/avif;' "$root/usr/share/applications/org.tamberlyn.vellora.desktop" || fail "the desktop entry lacks AVIF"
# Hardened as the distribution's packages are: bound at start, read-only relocations, fortified
# functions where the binaries use them, a stack protector. A sanitizer build (never shipped)
# leaves the hardening out, as its checks replace it.
[ "$kind" = hardened ] && for binary in "$root/usr/bin/vellora" "$root/usr/bin/vellora-batch" "$root$module" \
    "${helpers[@]/#/$root}"; do
  readelf -d "$binary" | grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || fail "$binary is not bound at start (-z now)"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$binary has no read-only relocations"
done
[ "$kind" = hardened ] && for binary in "$root/usr/bin/vellora" "$root/usr/bin/vellora-batch"; do
  readelf -h "$binary" | grep -q 'DYN' || fail "$binary is not a position-independent executable"
  readelf -sW --dyn-syms "$binary" | grep -q '__[a-z]*_chk@' || fail "$binary calls no fortified function"
  readelf -sW --dyn-syms "$binary" | grep -q '__stack_chk_fail@' || fail "$binary has no stack protector"
done
# What Debian's package checker says: no error and no warning.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' >"$work/lintian.txt"
  status=${PIPESTATUS[0]}
  cat "$work/lintian.txt"
  [ "$status" = 0 ] || fail "lintian found errors or warnings"
else
  echo "note: lintian not installed, not run"
fi

[ "$failures" -eq 0 ] && echo "package: all checks passed"
exit $((failures > 0))
