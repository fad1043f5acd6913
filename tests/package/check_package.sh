#!/usr/bin/env bash
# Checks of the Debian package made by CPack from the current build tree.
#
#   check_package.sh build     WORK CPACK BUILD_DIR   makes the .deb in WORK/deb and unpacks it in WORK/root
#   check_package.sh control   WORK VERSION           the control fields
#   check_package.sh contents  WORK WITH_DYXBACKUP WITH_DYXBACKUP_MAN
#                                                     exactly the expected files, nothing else
#   check_package.sh programs  WORK                   the unpacked programs start and do their job
#   check_package.sh desktop   WORK                   desktop-file-validate on the desktop entry
#   check_package.sh units     WORK                   systemd-analyze verify on the backup units
#   check_package.sh clean     WORK
# Exit status 0 passed, 1 failed, 77 skipped (a tool is missing or cannot run here).
set -uo pipefail

mode=$1
work=$2
shift 2
root=$work/root

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*"
    exit 77
}
deb() {
    local found=("$work"/deb/*.deb)
    [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "not exactly one .deb in $work/deb"
    echo "${found[0]}"
}
field() {
    dpkg-deb -f "$(deb)" "$1"
}

case $mode in
build)
    cpack=$1 build_dir=$2
    rm -rf "$work"
    mkdir -p "$work/deb" "$root"
    "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    rm -rf "$work/deb/_CPack_Packages"
    dpkg-deb -x "$(deb)" "$root" || fail "dpkg-deb -x"
    echo "built and unpacked $(basename "$(deb)")"
    ;;

control)
    version=$1
    dpkg-deb -I "$(deb)" || fail "dpkg-deb -I"
    [ "$(field Package)" = dyxwin ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ -n "$(field Description)" ] || fail "no Description"
    [ -n "$(field Section)" ] || fail "no Section"
    [ -n "$(field Priority)" ] || fail "no Priority"
    depends=$(field Depends)
    [ -n "$depends" ] || fail "Depends is empty"
    # Found by dpkg-shlibdeps from what the programs link.
    for lib in libqt6widgets6 libzip4 libdeflate0 libcanberra0 libcurl4; do
        grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    [ "$(field Recommends)" = rclone ] || fail "Recommends is not rclone: $(field Recommends)"
    echo "control fields as expected"
    ;;

contents)
    with_dyxbackup=$1 with_dyxbackup_man=$2
    expected=(
        ./usr/bin/DyxWin ./usr/bin/dyxdbf ./usr/bin/ostrel
        ./usr/lib/systemd/system/dyxbackup-nightly@.service
        ./usr/lib/systemd/system/dyxbackup-nightly@.timer
        ./usr/lib/systemd/system/dyxbackup-failure@.service
        ./usr/share/applications/dyxwin.desktop
        ./usr/share/icons/hicolor/48x48/apps/dyxwin.png
        ./usr/share/man/man1/DyxWin.1.gz ./usr/share/man/man1/dyxdbf.1.gz ./usr/share/man/man1/ostrel.1.gz
    )
    [ "$with_dyxbackup" = 1 ] && expected+=(./usr/bin/dyxbackup)
    [ "$with_dyxbackup_man" = 1 ] && expected+=(./usr/share/man/man1/dyxbackup.1.gz)
    listing=$(dpkg -c "$(deb)") || fail "dpkg -c"
    echo "$listing"
    # Plain files only (directories end in /); a test program or benchmark would show here.
    actual=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
    wanted=$(printf '%s\n' "${expected[@]}" | sort)
    [ "$actual" = "$wanted" ] || fail "the package's files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$actual"))"
    for p in DyxWin dyxdbf ostrel; do
        awk -v p="./usr/bin/$p" '$6 == p && $1 == "-rwxr-xr-x" { ok = 1 } END { exit !ok }' <<<"$listing" ||
            fail "$p is not an executable file of mode 755"
    done
    # The icon lies in the folder of its real size.
    size=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/48x48/apps/dyxwin.png" |
        awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$size" = 48x48 ] || fail "the icon is $size, not 48x48"
    # The desktop entry names the installed program and icon.
    desktop=$root/usr/share/applications/dyxwin.desktop
    grep -qx 'Exec=DyxWin' "$desktop" || fail "desktop entry does not start DyxWin"
    grep -qx 'Icon=dyxwin' "$desktop" || fail "desktop entry does not name the icon dyxwin"
    grep -qx 'Categories=Office;Finance;' "$desktop" || fail "desktop entry categories"
    # Each manual page is gzip data that man can format without warnings.
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        gzip -t "$page" || fail "$page is not gzip data"
        if command -v man >/dev/null; then
            warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
            [ -z "$warnings" ] || fail "man warns about $page: $warnings"
        fi
    done
    echo "contents as expected"
    ;;

programs)
    bin=$root/usr/bin
    out=$work/programs
    rm -rf "$out"
    mkdir -p "$out"
    headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DYX_DRIVES)

    # DyxWin knows no --help; without a display it says so in one line and ends with 2.
    (cd "$out" && "${headless[@]}" "$bin/DyxWin" --help >"$out/dyxwin.out" 2>"$out/dyxwin.err")
    status=$?
    [ $status -eq 2 ] || fail "DyxWin --help without a display: status $status, $(cat "$out/dyxwin.err")"
    [ "$(wc -l <"$out/dyxwin.err")" -eq 1 ] && grep -q '^DyxWin: ' "$out/dyxwin.err" ||
        fail "DyxWin without a display: not one line 'DyxWin: …': $(cat "$out/dyxwin.err")"
    [ ! -s "$out/dyxwin.out" ] || fail "DyxWin printed on its standard output"
    echo "DyxWin: $(cat "$out/dyxwin.err") (status 2)"

    # dyxdbf knows no --help either: any wrong command line gives its usage and status 2.
    "$bin/dyxdbf" --help >"$out/dyxdbf.out" 2>"$out/dyxdbf.err"
    status=$?
    [ $status -eq 2 ] || fail "dyxdbf --help: status $status"
    grep -q '^usage: dyxdbf info FILE' "$out/dyxdbf.err" || fail "dyxdbf --help: no usage: $(cat "$out/dyxdbf.err")"
    "$bin/dyxdbf" info "$out/NOTHERE.DBF" >/dev/null 2>"$out/dyxdbf.err"
    status=$?
    [ $status -eq 1 ] && grep -q '^dyxdbf: ' "$out/dyxdbf.err" ||
        fail "dyxdbf info on a missing table: status $status, $(cat "$out/dyxdbf.err")"
    echo "dyxdbf: usage with status 2, a missing table with status 1"

    # ostrel reads no arguments: it is run on a drive C of its own, where it must put
    # the FILES setting into Config.sys and keep the old file.
    c=$out/c
    mkdir -p "$c"
    printf 'DEVICE=HIMEM.SYS\r\nFILES=40\r\n' >"$c/CONFIG.SYS"
    "${headless[@]}" DYX_DRIVES="C=$c" "$bin/ostrel" --help >"$out/ostrel.out" 2>&1
    status=$?
    [ $status -eq 0 ] || fail "ostrel: status $status, $(cat "$out/ostrel.out")"
    [ "$(cat "$c/CONFIG.SYS")" = "$(printf 'DEVICE=HIMEM.SYS\r\nFiles=120\r')" ] ||
        fail "ostrel left Config.sys as: $(od -c "$c/CONFIG.SYS")"
    [ "$(cat "$c/Config.old")" = "$(printf 'DEVICE=HIMEM.SYS\r\nFILES=40\r')" ] || fail "ostrel kept no Config.old"
    grep -q '^ostrel:  Aviso: Por favor reinicie o computador' "$out/ostrel.out" ||
        fail "ostrel did not ask for a restart: $(cat "$out/ostrel.out")"
    # A second run finds nothing to do and says nothing.
    "${headless[@]}" DYX_DRIVES="C=$c" "$bin/ostrel" >"$out/ostrel.out" 2>&1
    status=$?
    [ $status -eq 0 ] && [ ! -s "$out/ostrel.out" ] || fail "ostrel, nothing to do: status $status, $(cat "$out/ostrel.out")"
    echo "ostrel: puts Files=120 into Config.sys, then finds nothing to do"

    "$bin/dyxbackup" --help >"$out/dyxbackup.out" 2>&1
    status=$?
    [ $status -eq 0 ] && grep -q restore "$out/dyxbackup.out" ||
        fail "dyxbackup --help: status $status, $(cat "$out/dyxbackup.out")"
    "$bin/dyxbackup" --version >"$out/dyxbackup.out" 2>&1
    status=$?
    [ $status -eq 0 ] && [ -s "$out/dyxbackup.out" ] ||
        fail "dyxbackup --version: status $status, $(cat "$out/dyxbackup.out")"
    echo "dyxbackup: --help and --version answer"
    ;;

desktop)
    command -v desktop-file-validate >/dev/null || skip "desktop-file-validate is not installed (package desktop-file-utils)"
    desktop-file-validate "$root/usr/share/applications/dyxwin.desktop" || fail "desktop-file-validate"
    echo "desktop entry valid"
    ;;

units)
    command -v systemd-analyze >/dev/null || skip "systemd-analyze is not installed (package systemd)"
    units=$root/usr/lib/systemd/system
    # First a unit known to be right: when that does not verify, systemd-analyze cannot
    # do its work here (no systemd units on this system, say), and says nothing of ours.
    probe=$work/probe
    rm -rf "$probe"
    mkdir -p "$probe"
    printf '[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$probe/dyxprobe.service"
    if ! probe_out=$(systemd-analyze verify --man=no "$probe/dyxprobe.service" 2>&1) || [ -n "$probe_out" ]; then
        skip "systemd-analyze verify cannot run here: $probe_out"
    fi
    instance=$(systemd-escape --path /srv/dyx)
    verified=$(systemd-analyze verify --man=no "$units/dyxbackup-nightly@$instance.service" \
        "$units/dyxbackup-nightly@$instance.timer" "$units/dyxbackup-failure@$instance.service" 2>&1)
    status=$?
    echo "$verified"
    # verify looks for the program on this system, where the package is not installed:
    # that one complaint is expected while dyxbackup is not in systemd's search path.
    present=0
    for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        [ -x "$d/dyxbackup" ] && present=1
    done
    rest=$verified
    if [ $present -eq 0 ]; then
        rest=$(grep -Ev "^dyxbackup-(nightly|failure)@$instance.service: Command dyxbackup is not executable: No such file or directory\$" <<<"$verified")
    fi
    [ -z "$rest" ] || fail "systemd-analyze verify: $rest"
    [ $status -eq 0 ] || [ $present -eq 0 ] || fail "systemd-analyze verify: status $status"
    # What the units say beyond their syntax.
    service=$units/dyxbackup-nightly@.service
    timer=$units/dyxbackup-nightly@.timer
    grep -qx 'Type=oneshot' "$service" || fail "the service is not a oneshot"
    grep -qx 'ExecStart=dyxbackup -C %f backup' "$service" || fail "the service does not back up the working folder"
    grep -q '^OnCalendar=' "$timer" || fail "the timer has no OnCalendar"
    grep -qx 'Persistent=true' "$timer" || fail "the timer is not persistent"
    # A nightly backup that fails, however it ends, starts the unit that tells the office.
    failure=$units/dyxbackup-failure@.service
    grep -qx 'OnFailure=dyxbackup-failure@%i.service' "$service" || fail "the service starts no failure unit"
    grep -qx 'Type=oneshot' "$failure" || fail "the failure unit is not a oneshot"
    grep -q '^ExecStart=dyxbackup -C %f notify --failure "[^"]*%f[^"]*"$' "$failure" ||
        fail "the failure unit does not send the failure notice of the working folder"
    grep -q '^RandomizedDelaySec=' "$timer" || fail "the timer has no RandomizedDelaySec"
    echo "units verified"
    ;;

clean)
    rm -rf "$work"
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
exit 0
