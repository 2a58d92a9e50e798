#!/usr/bin/env bash
# scripts/install-data copies into the game folder only what the build changed:
# a second install rewrites nothing, a file the player changed stays until the
# build changes it, a missing one is put back, and the records are never copied
# nor touched.
#   install_data_test.sh REPO
set -euo pipefail
install="$1/scripts/install-data"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
set_dir="$scratch/build/run/data" game="$scratch/game"
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
listing() { (cd "$game" && find . "$@" -printf '%i %T@ %s %p\n' | sort); }

mkdir -p "$set_dir/images/背景" "$set_dir/system" "$set_dir/sounds"
printf 'picture' > "$set_dir/images/背景/背景 1.jpg"
printf '6,7,4,2\r\n' > "$set_dir/system/stage.txt"
printf 'sound' > "$set_dir/sounds/08.wav"
printf 'build records' > "$set_dir/save.dat"
printf '' > "$set_dir/save.dat.lock"
mkdir -p "$game/data"
printf 'player records' > "$game/data/save.dat"

"$install" "$set_dir" "$game" > /dev/null
check "first install copies the set" cmp -s "$set_dir/images/背景/背景 1.jpg" "$game/data/images/背景/背景 1.jpg"
check "records are not copied" test "$(cat "$game/data/save.dat")" = "player records"
check "the lock is not copied" test ! -e "$game/data/save.dat.lock"

before=$(listing)
"$install" "$set_dir" "$game" > /dev/null
check "a second install rewrites nothing" test "$before" = "$(listing)"
# A folder filled by a version that kept no checksums: equal files stay.
rm "$game/.data-set.sha256"
before=$(listing -path ./data/\*)
"$install" "$set_dir" "$game" > /dev/null
check "equal files are not rewritten" test "$before" = "$(listing -path ./data/\*)"

printf '5,5,2,1\r\n' > "$game/data/system/stage.txt"
rm "$game/data/sounds/08.wav"
"$install" "$set_dir" "$game" > /dev/null
check "a file the player changed stays" test "$(cat "$game/data/system/stage.txt")" = $'5,5,2,1\r'
check "a missing file is put back" cmp -s "$set_dir/sounds/08.wav" "$game/data/sounds/08.wav"

# The generator runs again: same bytes, new times; then one file changes.
touch -d '+1 minute' "$set_dir/images/背景/背景 1.jpg" "$set_dir/system/stage.txt"
before=$(listing)
"$install" "$set_dir" "$game" > /dev/null
check "a set made again alike rewrites nothing" test "$before" = "$(listing)"
printf '7,7,3,3\r\n' > "$set_dir/system/stage.txt"
"$install" "$set_dir" "$game" > /dev/null
check "a file the build changed is copied" cmp -s "$set_dir/system/stage.txt" "$game/data/system/stage.txt"
check "records are never touched" test "$(cat "$game/data/save.dat")" = "player records"
check "no copy is left half-way" test -z "$(find "$game" -name '*.copy-*' -o -name '*.new-*')"
# ... and the checksums kept say so: a change the player makes to it now
# stays at the next launch.
printf '9,9,2,2\r\n' > "$game/data/system/stage.txt"
"$install" "$set_dir" "$game" > /dev/null
check "a later change the player makes to it stays" test "$(cat "$game/data/system/stage.txt")" = $'9,9,2,2\r'

# Whatever stands at a data file's name, the file is put in place, or the run
# stops naming what is in the way; nothing there is opened, so a FIFO is
# never waited on. Each case for a file the build changed and for one it did
# not. Limited to 20 s, in case it waits.
outside="$scratch/outside"
mkdir -p "$outside/folder"
mkfifo "$outside/fifo"
printf 'players own' > "$outside/picture.jpg"
plain_and_equal() { [ -f "$2" ] && [ ! -L "$2" ] && cmp -s "$1" "$2"; }
run() { timeout 20 "$install" "$set_dir" "$game" > "$scratch/out.txt" 2> "$scratch/err.txt"; }
picture="$game/data/images/背景/背景 1.jpg"
for changed in no yes; do
  while IFS='|' read -r what make; do
    rm -rf "$picture"
    eval "$make"
    if [ "$changed" = yes ]; then printf 'picture %s' "$what" > "$set_dir/images/背景/背景 1.jpg"; fi
    run && status=0 || status=$?
    case="$what (build changed it: $changed)"
    check "$case: exit 0" test "$status" -eq 0
    # Compared only once it is a plain file: cmp would wait on a FIFO.
    check "$case: the file in place" plain_and_equal "$set_dir/images/背景/背景 1.jpg" "$picture"
    check "$case: counted" grep -q '^data set: 1 files brought up to date' "$scratch/out.txt"
  done <<'CASES'
an empty folder|mkdir "$picture"
a FIFO|mkfifo "$picture"
a link to a FIFO|ln -s "$outside/fifo" "$picture"
a link to a folder|ln -s "$outside/folder" "$picture"
a link that leads nowhere|ln -s "$outside/none" "$picture"
a link to a device|ln -s /dev/zero "$picture"
CASES
done
check "what the links led to is untouched" test -p "$outside/fifo" -a -z "$(ls -A "$outside/folder")"
rm -f "$picture" && ln -s "$outside/picture.jpg" "$picture"
printf 'picture once more' > "$set_dir/images/背景/背景 1.jpg"
run || true
check "a link to the player's own file is replaced, not written through" \
  test -f "$picture" -a ! -L "$picture" -a "$(cat "$outside/picture.jpg")" = "players own"

# What is in the way and could be the player's is named, and nothing is
# reported brought up to date. The stage table is one the build changes.
while IFS='|' read -r what make named; do
  rm -rf "$game/data"
  "$install" "$set_dir" "$game" > /dev/null
  eval "$make"
  printf '%s\r\n' "$what" > "$set_dir/system/stage.txt"
  run && status=0 || status=$?
  check "$what: exit non-zero" test "$status" -ne 0
  check "$what: named" grep -qF "$named" "$scratch/err.txt"
  check "$what: no report of files brought up to date" not grep -q 'brought up to date' "$scratch/out.txt"
done <<'CASES'
a folder holding files at a file's name|rm "$game/data/system/stage.txt"; mkdir -p "$game/data/system/stage.txt/mine"|data/system/stage.txt
a file at a folder's name|rm -r "$game/data/system"; printf 'mine' > "$game/data/system"|data/system
a FIFO at a folder's name|rm -r "$game/data/system"; mkfifo "$game/data/system"|data/system
a link to no folder at a folder's name|rm -r "$game/data/system"; ln -s "$outside/picture.jpg" "$game/data/system"|data/system
a link that leads nowhere at data/|rm -r "$game/data"; ln -s "$outside/none" "$game/data"|data
CASES
rm -rf "$game/data" && mkdir -p "$game/data/system/stage.txt/mine"
run || true
check "a folder in the way keeps what it holds" test -d "$game/data/system/stage.txt/mine"
# A set file whose name sha256sum marks (a backslash in it) is not left out
# quietly either.
rm -rf "$game/data"
printf 'x' > "$set_dir/system/a\\b.txt"
run && status=0 || status=$?
check "a set file named with a backslash: exit non-zero" test "$status" -ne 0
check "a set file named with a backslash: named" grep -qF 'a\b.txt' "$scratch/err.txt"
rm "$set_dir/system/a\\b.txt"
# A link at data/ to a folder is where the player keeps the set.
rm -rf "$game/data" "$outside/data" && mkdir "$outside/data" && ln -s "$outside/data" "$game/data"
run || true
check "a link at data/ to a folder is installed into" cmp -s "$set_dir/sounds/08.wav" "$outside/data/sounds/08.wav"
check "no copy is left half-way after all" test -z "$(find "$game" "$outside" -name '*.copy-*' -o -name '*.new-*')"

finish
