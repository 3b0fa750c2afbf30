#!/usr/bin/env bash
# install_test.sh BUILD_DIR SAMPLE_LIBRARY_TOOL [CFLAGS]
# Installs BUILD_DIR into a scratch DESTDIR and uses it as an installed user would: builds a C
# program with pkg-config alone, opens a report and runs it. No KTW.INI names the runtime program
# and nothing of the build tree is reachable, so the run succeeds only if the installed library
# finds ktwrun in its own directory.
set -euo pipefail
build=$(cd "$1" && pwd)
sample_tool=$2
extra_cflags=${3:-}
src=$(cd "$(dirname "$0")/.." && pwd)

scratch=$(mktemp -d)
# cmake --install rewrites the build tree's manifest; a real install's list is kept.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$scratch/manifest.kept"
restore() {
  if [ -f "$scratch/manifest.kept" ]; then cp "$scratch/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap restore EXIT
stage=$scratch/stage
prefix=/opt/ktw-install-test   # never made: everything goes under DESTDIR
product=$stage$prefix/lib/ktw
failures=0
fail() { echo "install_test: $*" >&2; failures=$((failures + 1)); }
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null

# 1. The layout.
for f in include/ktrpt32.h lib/pkgconfig/ktrpt32.pc lib/ktw/libktrpt32.so lib/ktw/ktwsql.ini; do
  [ -f "$stage$prefix/$f" ] || fail "not installed: PREFIX/$f"
done
[ -x "$product/ktwrun" ] || fail "not installed: PREFIX/lib/ktw/ktwrun"
[ "$failures" -eq 0 ] || exit 1

# 2. The SONAME is the API's major version, and nothing installed points back into the build.
api_major=$(sed -n 's/^#define KTRPT32_API_VERSION 0x0*\([0-9a-f]*\)0000u.*/\1/p' \
  "$stage$prefix/include/ktrpt32.h")
soname=$(readelf -d "$product/libktrpt32.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libktrpt32.so.$api_major" ] ||
  fail "SONAME is '$soname', the API version's major is '$api_major'"
[ -e "$product/$soname" ] || fail "no $soname in the product directory"
for f in "$product/libktrpt32.so" "$product/ktwrun"; do
  rp=$(runpath "$f")
  case "$rp" in *"$build"*) fail "$(basename "$f") keeps the build tree in its RUNPATH: $rp" ;; esac
done
[ "$(runpath "$product/libktrpt32.so")" = '$ORIGIN' ] ||
  fail "libktrpt32.so would not find the libraries beside it: RUNPATH '$(runpath "$product/libktrpt32.so")'"

# 3. A C program built with pkg-config alone (the sysroot stands for DESTDIR).
export PKG_CONFIG_LIBDIR=$stage$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
case " $(pkg-config --libs ktrpt32) " in
  *" -Wl,-rpath,$prefix/lib/ktw "*) ;;
  *) fail "ktrpt32.pc gives no rpath to PREFIX/lib/ktw: $(pkg-config --libs ktrpt32)" ;;
esac
mkdir -p "$scratch/bin"
program=$scratch/bin/installed_caller
# The rpath of the .pc names PREFIX/lib/ktw, which is under DESTDIR here; the extra rpath to the
# staged copy stands in for moving the tree into place. It applies to the program's own
# libraries only, so libktrpt32.so must still find the libraries beside it by itself.
# shellcheck disable=SC2046,SC2086  # the flags are words by design
cc -std=c11 -Wall -Wextra -Werror $extra_cflags "$src/tools/demo/installed_caller.c" -o "$program" \
  $(PKG_CONFIG_SYSROOT_DIR=$stage pkg-config --cflags --libs ktrpt32) -Wl,-rpath,"$product"

# 4. Run it as an installed user: a settings root without ProgDir32, a report library, and
# neither the build tree nor a ktwrun on PATH.
root=$scratch/root
mkdir -p "$root/windows" "$root/data"
"$sample_tool" "$root/data/DEMO.RP6"
out=$root/data/customers.txt
run() {
  (cd "$scratch" && env -u KTWRUN_SCRIPT -u LD_LIBRARY_PATH KTW_ROOT="$root" PATH=/usr/bin:/bin \
     "$program" "$root/data/DEMO.RP6" Customers "$out")
}
if ! log=$(run 2>&1); then
  fail "the installed program failed:"
  echo "$log" >&2
elif ! grep -q '^Report: Customers$' "$out" 2>/dev/null; then
  fail "the runtime program wrote no run summary of the report"
  echo "$log" >&2
fi

# Without the installed ktwrun the same run must fail: nothing else may be what was found.
mv "$product/ktwrun" "$scratch/ktwrun.away"
rm -f "$out"
if log=$(run 2>&1) || ! grep -q 'status X' <<<"$log"; then
  fail "without the installed runtime program the run did not fail to start it:"
  echo "$log" >&2
fi
mv "$scratch/ktwrun.away" "$product/ktwrun"

[ "$failures" -eq 0 ] || exit 1
echo "install_test: installed under DESTDIR, built with pkg-config, report run by PREFIX/lib/ktw/ktwrun"
