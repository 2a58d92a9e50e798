#!/usr/bin/env bash
# scripts/play as a player runs it, on a scratch copy of the scripts: it puts
# the data set into the game folder's data/ before the game starts there, on a
# first launch and after a rebuild; it never puts records left in the build over
# the player's; and two launches at once both reach the game with the set the
# build made. Installing and building are stood in for: deps and configure do
# nothing, and cmake on the PATH "builds" by emptying build/run/data, waiting
# STUB_BUILD_SECONDS and copying a prepared set there, and writing a program
# that notes the folder it runs in, the checksums of the data/ it finds and the
# lock files it holds open (as the build does).
#   play_test.sh REPO
set -euo pipefail
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
copy="$scratch/repo" bin="$scratch/bin"
mkdir -p "$copy/scripts" "$bin" "$scratch/set/system" "$scratch/set/images/背景"
cp "$repo/scripts/play" "$repo/scripts/install-data" "$repo/scripts/build-lock" "$copy/scripts/"
printf '#!/bin/sh\n' > "$copy/scripts/deps"
printf '#!/bin/sh\n' > "$copy/scripts/configure"
cat > "$bin/cmake" <<'STUB'
#!/bin/sh
set -e
ls -l /proc/$$/fd | grep -c 'lock$' > "$STUB_LOG.build-locks" || true
touch "$STUB_LOG.building"
rm -rf build/run/data
sleep "${STUB_BUILD_SECONDS:-0}"
mkdir -p build/run
cp -r "$STUB_SET" build/run/data
cat > build/nupurika <<'PROGRAM'
#!/bin/sh
pwd > "$STUB_LOG"
(cd data && find . -type f ! -name save.dat -exec sha256sum {} + | sort -k2) >> "$STUB_LOG"
ls -l /proc/$$/fd | grep -c 'lock$' > "$STUB_LOG.locks" || true
touch "$STUB_LOG.started"
# Told to, it runs on until another game has started.
if [ -n "${STUB_AWAIT:-}" ]; then
  for i in $(seq 100); do [ -e "$STUB_AWAIT" ] && break; sleep 0.1; done
  [ -e "$STUB_AWAIT" ] && echo met > "$STUB_LOG.await"
fi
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
expected() { pwd; (cd "$scratch/set" && find . -type f ! -name save.dat -exec sha256sum {} + | sort -k2); }

"$copy/scripts/play" > /dev/null
check "a first launch starts the game in the game folder" test "$(head -n1 "$scratch/program.log")" = "$game"
check "... with the data set in its data/" test "$(cd "$game" && expected)" = "$(cat "$scratch/program.log")"
check "... holding no lock file open" test "$(cat "$scratch/program.log.locks")" = 0
check "the build inherits no lock file either" test "$(cat "$scratch/program.log.build-locks")" = 0

printf '7,7,3,3\r\n' > "$scratch/set/system/stage.txt"
printf 'sound' > "$scratch/set/08.wav"
"$copy/scripts/play" > /dev/null
check "after a rebuild the game finds the new set" test "$(cd "$game" && expected)" = "$(cat "$scratch/program.log")"

# Records an earlier version kept in the build: moved along where the player
# has none, never put over the player's own.
printf 'build records' > "$scratch/set/save.dat"
printf 'player records' > "$game/data/save.dat"
"$copy/scripts/play" > /dev/null
check "records in the build never replace the player's" test "$(cat "$game/data/save.dat")" = "player records"
rm "$game/data/save.dat"
"$copy/scripts/play" > /dev/null
check "... and move along where the player has none" test "$(cat "$game/data/save.dat")" = "build records"
printf 'player records' > "$game/data/save.dat"
"$copy/scripts/play" > /dev/null
check "... once" test "$(cat "$game/data/save.dat")" = "player records"
check "no copy of them is left beside" test -z "$(find "$game/data" -name 'save.dat.*')"
rm "$scratch/set/save.dat"

# Two launches at once, into a new game folder, the second started once the
# first's build (which takes a second and leaves build/run/data empty
# meanwhile) has begun: the second waits for the first's build and install,
# and says so; both games start, the first running on until the second's has
# started, so no game holds the build's lock.
rm -rf "$game"
printf 'tiles' > "$scratch/set/images/背景/背景 2.png"
launch() {
  STUB_BUILD_SECONDS=1 STUB_LOG="$scratch/$1.log" STUB_AWAIT=${2:+$scratch/$2.log.started} \
    timeout 60 "$copy/scripts/play" > "$scratch/$1.out" 2>&1
}
launch first second & first=$!
await() { for i in $(seq 300); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }
await "$scratch/first.log.building"
launch second & second=$!
wait "$first" && first_status=0 || first_status=$?
wait "$second" && second_status=0 || second_status=$?
check "two launches at once both end well" test "$first_status.$second_status" = 0.0
for which in first second; do
  check "the $which launch's game finds the build's set" test "$(cd "$game" && expected)" = "$(cat "$scratch/$which.log")"
  check "... holding no lock file open" test "$(cat "$scratch/$which.log.locks")" = 0
done
check "the second launch says that it waits" test "$(grep -c waiting "$scratch/second.out")" = 1
check "... and the first does not" not grep -q waiting "$scratch/first.out"
check "a running game holds up no other launch" test -e "$scratch/first.log.await"
check "the installed set is the build's" diff -r "$scratch/set" "$game/data"

# A launch from another clone, whose build is its own, installing into the
# same game folder: a launch waits for its install and says so.
rm -rf "$game"
mkdir -p "$game"
flock "$game/.data-set.lock" sh -c "touch '$scratch/held'; sleep 1" & holder=$!
await "$scratch/held"
STUB_LOG="$scratch/third.log" "$copy/scripts/play" > "$scratch/third.out" 2>&1
wait "$holder"
check "a launch waits for another's install into the game folder" grep -q "waiting.*installing" "$scratch/third.out"
check "... then installs the build's set" diff -r "$scratch/set" "$game/data"

finish
