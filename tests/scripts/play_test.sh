#!/usr/bin/env bash
# scripts/play as a player runs it, on a scratch copy of the scripts: it puts
# the data set into the game folder's data/ before the game starts there, on a
# first launch and after a rebuild. Installing and building are stood in for:
# deps and configure do nothing, and cmake on the PATH "builds" by copying a
# prepared set into build/run/data and writing a program that notes the folder
# it runs in and the checksums of the data/ it finds.
#   play_test.sh REPO
set -euo pipefail
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
copy="$scratch/repo" bin="$scratch/bin"
mkdir -p "$copy/scripts" "$bin" "$scratch/set/system" "$scratch/set/images/背景"
cp "$repo/scripts/play" "$repo/scripts/install-data" "$copy/scripts/"
printf '#!/bin/sh\n' > "$copy/scripts/deps"
printf '#!/bin/sh\n' > "$copy/scripts/configure"
cat > "$bin/cmake" <<'STUB'
#!/bin/sh
set -e
rm -rf build/run/data
mkdir -p build/run
cp -r "$STUB_SET" build/run/data
cat > build/nupurika <<'PROGRAM'
#!/bin/sh
pwd > "$STUB_LOG"
(cd data && find . -type f ! -name save.dat -exec sha256sum {} + | sort -k2) >> "$STUB_LOG"
PROGRAM
chmod +x build/nupurika
STUB
chmod +x "$copy/scripts/deps" "$copy/scripts/configure" "$bin/cmake"
export PATH="$bin:$PATH" STUB_SET="$scratch/set" STUB_LOG="$scratch/program.log" HOME="$scratch/home"
unset XDG_DATA_HOME
game="$HOME/.local/share/nupurika-puzzle"
printf '6,7,4,2\r\n' > "$scratch/set/system/stage.txt"
printf 'picture' > "$scratch/set/images/背景/背景 1.jpg"
# What the program must find: the set's checksums, as it lists them.
expected() { pwd; (cd "$scratch/set" && find . -type f -exec sha256sum {} + | sort -k2); }

"$copy/scripts/play" > /dev/null
check "a first launch starts the game in the game folder" test "$(head -n1 "$scratch/program.log")" = "$game"
check "... with the data set in its data/" test "$(cd "$game" && expected)" = "$(cat "$scratch/program.log")"

printf '7,7,3,3\r\n' > "$scratch/set/system/stage.txt"
printf 'sound' > "$scratch/set/08.wav"
"$copy/scripts/play" > /dev/null
check "after a rebuild the game finds the new set" test "$(cd "$game" && expected)" = "$(cat "$scratch/program.log")"

finish
