#!/usr/bin/env bash
# Makes the test desktop's disk image: a Debian root file system with
# systemd, udev, dbus and Xorg (image/packages), the harness's files
# (image/root), the kernel's modules, and this build installed as
# docs/desktop-setup.md says. The Debian part is made with debootstrap and
# kept between runs under $VELNOR_KERNEL_CACHE (default ~/.cache/velnor),
# keyed by a hash of what goes into it; the build's part is added on every
# run, which takes seconds.
#   make-image.sh BUILD_DIR OUT_DIR DESKTOP_GUEST AGENT TEXT_WINDOW
# leaves OUT_DIR/desktop.img and OUT_DIR/machine.env (KERNEL=, INITRD=), for
# the kernel that `DESKTOP_GUEST kernel` names.
# Needs root, as debootstrap and the file owners in the image do.
set -euo pipefail

[ $# -eq 5 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
build=$(realpath "$1") out=$(realpath -m "$2") desktop_guest=$3 agent=$4 text_window=$5
here=$(dirname "$(realpath "$0")")
mirror=${VELNOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${VELNOR_KERNEL_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/velnor}
user=velnor

fail() { echo "make-image.sh: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the desktop image needs root (debootstrap, and the owners of its files)"
for tool in debootstrap mkfs.ext4 depmod usermod; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup"
done

# Debian's kernel, the newest one with its modules, and its initrd.
kernel_lines=$("$desktop_guest" kernel) || fail "no kernel to boot"
{ read -r version; read -r kernel; read -r initrd; read -r modules; } <<< "$kernel_lines"
[ -n "$initrd" ] || fail "$kernel has no initrd in /boot: reinstall linux-image-amd64"

# The Debian part, once for all runs with the same key; a lock keeps two
# runs at once from making it twice.
make_base() {
    local root=$base.new
    rm -rf "$root"
    echo "make-image.sh: debootstrap bookworm from $mirror into $root"
    if ! debootstrap --variant=minbase --include="$packages" bookworm "$root" "$mirror" \
            > "$base.log" 2>&1; then
        tail -n 30 "$base.log" >&2
        [ -f "$root/debootstrap/debootstrap.log" ] && tail -n 30 "$root/debootstrap/debootstrap.log" >&2
        fail "debootstrap failed (whole log: $base.log)"
    fi
    rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
    echo velnor-guest > "$root/etc/hostname"
    echo '/dev/vda / ext4 rw 0 1' > "$root/etc/fstab"
    chroot "$root" useradd --create-home --uid 1000 --shell /bin/bash "$user"
    # Lingering: the user's manager, and so the session, starts at boot.
    mkdir -p "$root/var/lib/systemd/linger"
    touch "$root/var/lib/systemd/linger/$user"
    # The drivers of the emulated machine and of hotplugged devices; the
    # initrd brings the disk's own.
    mkdir -p "$root$modules/kernel/drivers"
    for folder in input hid usb char virtio; do
        cp -a "$modules/kernel/drivers/$folder" "$root$modules/kernel/drivers/"
    done
    cp "$modules"/modules.order "$modules"/modules.builtin* "$root$modules/"
    depmod -b "$root" "$version"
    cp -a "$here/image/root/." "$root/"
    chroot "$root" systemctl enable velnor-test-xorg.service velnor-test-agent.service >/dev/null 2>&1
    chroot "$root" systemctl --global enable velnor-test-session.service >/dev/null 2>&1
    # No network in the guest: nothing to fetch on a timer.
    chroot "$root" systemctl mask apt-daily.timer apt-daily-upgrade.timer >/dev/null 2>&1
    mv "$root" "$base"
}

packages=$(grep -v '^#' "$here/image/packages" | paste -sd, -)
# The key: all that make_base puts into the Debian part.
key=$( (declare -f make_base; cat "$here/image/packages"; echo "$version $mirror"
        cd "$here/image/root" && find . -type f | LC_ALL=C sort | xargs sha256sum) |
      sha256sum | cut -c1-16)
base=$cache/desktop-base-$key

mkdir -p "$cache" "$out"
exec 9> "$cache/desktop-base.lock"
flock 9
[ -d "$base" ] || make_base
touch "$base"
# Parts made for other keys (other branches, older package lists): the
# three used last stay, the others go.
ls -dt "$cache"/desktop-base-*/ | tail -n +4 | while read -r old; do
    rm -rf "${old%/}" "${old%/}.log"
done

# This run's image: the Debian part, then the build installed as a user
# would, following docs/desktop-setup.md step by step.
stage=$out/stage
rm -rf "$stage"
cp -a "$base" "$stage"
flock -u 9
DESTDIR=$stage cmake --install "$build" --prefix /usr/local > "$out/install.log"
# The rule where udev reads it, uinput loaded at boot, the user in the
# input group.
cp "$stage/usr/local/lib/udev/rules.d/60-velnor-uinput.rules" "$stage/etc/udev/rules.d/"
echo uinput > "$stage/etc/modules-load.d/velnor-uinput.conf"
usermod --root "$stage" -aG input "$user"
# systemctl --user enable velnor-input-server, as the user.
home=$stage/home/$user
wants=$home/.config/systemd/user/graphical-session.target.wants
mkdir -p "$wants"
ln -s /usr/local/share/systemd/user/velnor-input-server.service "$wants/"
chown -R 1000:1000 "$home/.config"
# The harness's own programs.
install -D -t "$stage/usr/local/libexec/velnor-test" "$agent" "$text_window"

size=$(( $(du -sm "$stage" | cut -f1) + 512 ))
rm -f "$out/desktop.img"
truncate -s "${size}M" "$out/desktop.img"
mkfs.ext4 -q -F -L velnor-desktop -d "$stage" "$out/desktop.img"
rm -rf "$stage"
printf 'KERNEL=%s\nINITRD=%s\n' "$kernel" "$initrd" > "$out/machine.env"
echo "make-image.sh: $out/desktop.img (${size} MiB) from $base"
