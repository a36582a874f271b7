#!/bin/sh
# The Windows packages as a person gets them, under Wine: the installer run silently into a fresh
# Wine folder, the installed quavel-cli.exe run once, then the installed window, quavel.exe,
# started on Xvfb and driven by keys (Wine has no accessibility bus): Ctrl+O, a C:\ path typed into
# the open dialog, Ctrl+S, a path typed into the save dialog, then a picture of the window with the
# file loaded. What the window saves (its default, the exact conversion) must be the Linux
# quavel-cli's --exact bytes, and so must what the installed quavel-cli.exe writes.
#
# Usage: tests/package/test_window_wine.sh WINDOWS_BUILD LINUX_QUAVEL_CLI
# A missing tool skips it with a message; every wait has a deadline, and the whole is cut at
# QUAVEL_WINE_TIMEOUT seconds (240), so that a hung Wine fails the run rather than holding it.
set -eu

say() { printf 'test_window_wine: %s\n' "$*" >&2; }
skip() { say "skipped: $*"; exit 0; }
fail() { say "FAILED: $*"; exit 1; }

# Under Xvfb: the window driven. The files are in DRIVE (the Wine folder's drive_c).
if [ "${1:-}" = --drive ]; then
    wine=$2 drive=$3 exe=$4 picture=$5
    # The windows of the program's title: the dialog, and a file chooser or message box while one
    # is open (Wine's chooser does not count as viewable to xdotool, so all are counted).
    windows() { xdotool search --name "^Quavel$" 2>/dev/null | wc -l; }
    # Up to $1 tenths of a second for the shell condition $2.
    await() {
        n=0
        until eval "$2"; do
            n=$((n + 1))
            [ "$n" -le "$1" ] || return 1
            sleep 0.1
        done
    }
    # KEY sent to the window until its file chooser opens (the window takes LOAD once it is up,
    # SAVE once the file is read), then PATH typed into the chooser. The Xvfb has no window
    # manager: Wine gives the chooser the keyboard itself, and xdotool's complaints about the
    # focus are noise.
    choose() {
        n=0
        until [ "$(windows)" -gt "$base" ]; do
            [ "$n" -lt 30 ] || { import -window root "$picture" || true; fail "$1 opened no file chooser (picture: $picture)"; }
            xdotool key --window "$dlg" "$1" 2>/dev/null
            n=$((n + 1))
            sleep 1
        done
        sleep 1
        xdotool type --delay 10 "$2" 2>/dev/null
        xdotool key Return 2>/dev/null
        await 300 '[ "$(windows)" -eq "$base" ]' || fail "the file chooser stayed open after $2 was typed"
    }
    "$wine" "$exe" >"$drive/window.log" 2>&1 &
    await 600 'xdotool search --onlyvisible --name "^Quavel$" >/dev/null 2>&1' || fail "the window did not open (log: $drive/window.log)"
    dlg=$(xdotool search --onlyvisible --name "^Quavel$" | head -n 1)
    base=$(windows)
    choose ctrl+o 'C:\sounds\voice.wav'
    choose ctrl+s 'C:\sounds\window.txt'
    await 300 '[ -s "$drive/sounds/window.txt" ]' ||
        { import -window root "$picture" || true; fail "the window wrote no C:\\sounds\\window.txt (picture: $picture)"; }
    # The window as it stands after the save, the file still loaded.
    sleep 1
    import -window root "$picture" || say "no picture taken (ImageMagick's import is missing)"
    exit 0
fi

[ "$#" -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD LINUX_QUAVEL_CLI" >&2; exit 2; }
build=$(cd "$1" && pwd) cli=$2
installer=$build/Quavel-1.0.0.1-win64.exe
for tool in xvfb-run xauth xdotool sox timeout; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (make test-windows installs it: apt-get install xvfb xauth xdotool sox coreutils)"
done
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || skip "wine64 is not installed (apt-get install wine64)"
[ -f "$build/quavel.exe" ] || skip "$build has no quavel.exe (no Qt for mingw: make windows-qt, then make windows)"
[ -x "$cli" ] || fail "$cli: no Linux quavel-cli to compare with; build it: cmake --build --preset release --target quavel-cli"
for exe in quavel.exe quavel-cli.exe; do
    [ -f "$installer" ] && [ -n "$(find "$installer" -newer "$build/$exe")" ] || fail "$installer is missing or older than $exe; make it: make windows"
done

# A folder of its own beside the build, which Wine reaches (Z:), left to read where a step failed.
dir=$build/window-test
rm -rf "$dir"
mkdir -p "$dir"
# The installed programs find their DLLs beside them or not at all: no WINEPATH of the build's.
export WINEPREFIX="$dir/wine" WINEDEBUG=-all
unset WINEPATH
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
trap '"$wineserver" -k 2>/dev/null || true' EXIT
start=$(date +%s)
limit=${QUAVEL_WINE_TIMEOUT:-240}
within() {
    left=$((limit - ($(date +%s) - start)))
    [ "$left" -gt 0 ] || fail "over $limit s before $1 could start"
    timeout -k 5 "$left" "$@"
}

within "$wine" wineboot -i >"$dir/wineboot.log" 2>&1 || fail "wineboot did not make the Wine folder (log: $dir/wineboot.log)"
within "$wine" "$installer" /S >"$dir/install.log" 2>&1 && within "$wineserver" -w ||
    fail "the installer did not finish (log: $dir/install.log)"
drive=$WINEPREFIX/drive_c
bin=$drive/Program\ Files/Quavel/bin
[ -f "$bin/quavel.exe" ] && [ -f "$bin/quavel-cli.exe" ] || fail "the installer put no quavel.exe and quavel-cli.exe in $bin"

# A stereo 16-bit recording at 44,100 Hz: the exact conversion normalises it and steps it to 8 kHz.
mkdir -p "$drive/sounds"
sox -n -r 44100 -c 2 -b 16 "$drive/sounds/voice.wav" synth 1 sine 440 sine 660 gain -3
"$cli" convert "$drive/sounds/voice.wav" "$dir/linux.txt" --exact || fail "the Linux quavel-cli did not convert the recording"
within "$wine" 'C:\Program Files\Quavel\bin\quavel-cli.exe' convert 'C:\sounds\voice.wav' 'C:\sounds\cli.txt' --exact \
    >"$dir/cli.log" 2>&1 || fail "the installed quavel-cli.exe failed (log: $dir/cli.log)"
cmp "$dir/linux.txt" "$drive/sounds/cli.txt" || fail "the installed quavel-cli.exe wrote other bytes than the Linux quavel-cli"

# Wine's desktop process, started above without a display, would keep the window off the Xvfb:
# the window starts with a server of its own.
within "$wineserver" -w || fail "Wine's server did not end after quavel-cli.exe"
picture=$build/window-under-wine.png
within xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --drive "$wine" "$drive" "$bin/quavel.exe" "$picture" ||
    fail "driving the window failed or took over $limit s (picture: $picture)"
cmp "$dir/linux.txt" "$drive/sounds/window.txt" || fail "the window's SAVE wrote other bytes than quavel-cli --exact"
# Some 750 MB of Wine folder and installed programs, kept only where something failed.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
rm -rf "$dir"
say "passed in $(($(date +%s) - start)) s: the installed window loaded and saved quavel-cli's exact bytes (picture: $picture)"
