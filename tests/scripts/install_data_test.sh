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

finish
