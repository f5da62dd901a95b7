#!/usr/bin/env bash
# Configures a fresh build of Ternwick without any test library to be found, and builds the program.
#   program_alone.sh SOURCE_DIR BUILD_DIR GENERATOR CXX_COMPILER BUILD_TYPE
set -euo pipefail
source_dir=$1 build_dir=$2 generator=$3 compiler=$4 build_type=$5
rm -rf "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DTERNWICK_TESTS=OFF -DTERNWICK_BENCH=OFF
cmake --build "$build_dir" -j2 --target ternwick
test -x "$build_dir/ternwick"
