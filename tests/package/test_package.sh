#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks that
# what the menu entry names is where it says, and that the metadata validates.
set -euo pipefail
build=$1
source=$2
for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The desktop entry and the metainfo as the build writes them from their templates.
desktop_src="$build/app/vn.oskavin.SubscriptionManager.desktop"
desktop-file-validate "$desktop_src" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$build/app/vn.oskavin.SubscriptionManager.metainfo.xml" \
  || fail "metainfo does not validate"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null) \
  || fail "cpack failed"
deb=$(ls "$scratch"/out/*.deb)
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

desktop="$root/usr/share/applications/vn.oskavin.SubscriptionManager.desktop"
[ -f "$desktop" ] || fail "no desktop entry in the package"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not in /usr/bin"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "no scalable icon $icon_name"
for size in 16 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] || fail "no ${size}px icon"
done
metainfo="$root/usr/share/metainfo/vn.oskavin.SubscriptionManager.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo in the package"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" \
  || fail "metainfo does not launch the desktop entry"

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
case "$depends" in *libqt6widgets6*) ;; *) fail "Depends lacks Qt Widgets: $depends" ;; esac
# Loaded at the first alert rather than linked, so named by hand.
case "$depends" in *libcanberra0*) ;; *) fail "Depends lacks libcanberra: $depends" ;; esac
case "$recommends" in *fonts-liberation2*) ;; *) fail "Recommends lacks fonts-liberation2: $recommends" ;; esac
unexpected=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/oskavin|share/(applications|metainfo|icons|doc)/)' || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
echo "package $(basename "$deb"): files where the desktop entry says, metadata valid"
