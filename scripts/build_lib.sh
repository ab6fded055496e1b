# The one way Emblemix's scripts build a preset, shared by scripts/build.sh
# and bench/run_bench.sh. Source this file, then call:
#
#   emblemix_build PRESET   configures and builds PRESET (CMakePresets.json)
#                           with every core; progress goes to stderr
emblemix_build() {
  echo "build: $1" >&2
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$(nproc)" >&2
}
