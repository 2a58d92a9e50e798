#!/usr/bin/env bash
# Two runs of scripts/test at once, on a scratch copy of the scripts: each
# build folder (build, build-sanitize, build-fuzz) is configured and built by
# one run at a time, the fuzz runs included, and both runs end well. Building
# is stood in for: deps, ctest, clang++ and scripts/fuzz do nothing, and cmake
# on the PATH notes in a log when it starts and ends in a build folder, taking
# 0.3 s in build and 1 s in the others; scripts/fuzz notes the same for
# build-fuzz.
#   test_script_test.sh REPO
set -euo pipefail
repo=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
copy="$scratch/repo" bin="$scratch/bin"
mkdir -p "$copy/scripts" "$bin"
cp "$repo/scripts/test" "$repo/scripts/configure" "$repo/scripts/build-lock" "$copy/scripts/"
printf '#!/bin/sh\n' > "$copy/scripts/deps"
for tool in ctest clang++; do printf '#!/bin/sh\n' > "$bin/$tool"; done
cat > "$bin/cmake" <<'STUB'
#!/bin/sh
# cmake --build FOLDER ... or cmake ... -B FOLDER ...
folder=
previous=
for argument in "$@"; do
  if [ "$previous" = --build ] || [ "$previous" = -B ]; then folder=$argument; fi
  previous=$argument
done
mkdir -p "$folder"
echo "start $folder" >> "$STUB_LOG"
# Later stages take longer, so a second run reaches each while the first is there.
if [ "$folder" = build ]; then sleep 0.3; else sleep 1; fi
echo "end $folder" >> "$STUB_LOG"
STUB
cat > "$copy/scripts/fuzz" <<'STUB'
#!/bin/sh
echo "start $1" >> "$STUB_LOG"
sleep 1
echo "end $1" >> "$STUB_LOG"
STUB
chmod +x "$copy/scripts/"* "$bin/"*
export PATH="$bin:$PATH" STUB_LOG="$scratch/builds.log"

"$copy/scripts/test" > "$scratch/first.out" 2>&1 & first=$!
# The second starts once the first builds.
for i in $(seq 300); do grep -qs '^start build$' "$STUB_LOG" && break; sleep 0.1; done
"$copy/scripts/test" > "$scratch/second.out" 2>&1 & second=$!
wait "$first" && first_status=0 || first_status=$?
wait "$second" && second_status=0 || second_status=$?
check "two runs at once both end well" test "$first_status.$second_status" = 0.0
# In each folder, every start is followed by its end before the next start.
one_at_a_time() {
  local lines
  lines=$(grep " $1\$" "$STUB_LOG" | cut -d' ' -f1 | tr '\n' ' ')
  [ -n "$lines" ] && [ "${lines//start end /}" = "" ]
}
for folder in build build-sanitize build-fuzz; do
  check "$folder is built by one run at a time" one_at_a_time "$folder"
  check "... by both runs" test "$(grep -c "^start $folder\$" "$STUB_LOG")" -ge 4
done
check "the second run says that it waits" grep -q waiting "$scratch/second.out"

finish
