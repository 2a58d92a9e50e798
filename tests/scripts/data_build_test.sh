#!/usr/bin/env bash
# The data set's build rule, on a scratch copy of the sources: a second build
# of the `data` target does nothing; a change to a generator source makes the
# set again; a change elsewhere does not.
#   data_build_test.sh REPO CMAKE CXX_COMPILER C_COMPILER
set -euo pipefail
repo=$1 cmake=$2 cxx=$3 cc=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
src="$scratch/src" build="$scratch/build"
mkdir -p "$src"
tar -C "$repo" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf -
"$cmake" -G Ninja -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DNUPURIKA_BENCH=OFF \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" > "$scratch/configure.log"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
build_data() { "$cmake" --build "$build" --target data -j4 > "$scratch/build.log" 2>&1 || cat "$scratch/build.log"; }
generated() { grep -q 'Generating the data folder' "$scratch/build.log"; }
# What the set is made of, with identities and times: unchanged only if unwritten.
listing() { (cd "$build/run" && find . -printf '%i %T@ %s %p\n' | sort); }

build_data
check "the first build makes the set" generated
check "the set is there" test -s "$build/run/data/system/stage.txt" -a -e "$build/run/data.stamp"

before=$(listing)
build_data
check "a second build does not make it again" not generated
check "a second build writes nothing of it" test "$before" = "$(listing)"

# A source the generator is not built from changes nothing of the set.
echo "// touched by the data-set build test" >> "$src/game/stage.cpp"
build_data
check "a change outside the generator leaves the set alone" not generated

echo "// touched by the data-set build test" >> "$src/tools/datagen/main.cpp"
build_data
check "a change to a generator source makes the set again" generated
check "... and the files anew" test "$before" != "$(listing)"
build_data
check "after which a build does nothing again" not generated

finish
