#!/usr/bin/env bash
# ktw-ctlprops against a scratch settings root: a new control is saved on OK, a saved one is
# loaded and written back unchanged when nothing was edited, a damaged stream is refused and
# left as it was. The headless host answers the sheet with its default button (OK).
set -euo pipefail
product="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
export KTW_ROOT="$root"
"$product/ktw-regsvr" KTW32.OCX > /dev/null

"$product/ktw-ctlprops" --host=headless "$root/new.ctl" > /dev/null
test -s "$root/new.ctl" || { echo "no stream written for a new control"; exit 1; }

cp "$root/new.ctl" "$root/before.ctl"
"$product/ktw-ctlprops" --host=headless "$root/new.ctl" > /dev/null
cmp "$root/new.ctl" "$root/before.ctl" || { echo "an unedited control changed"; exit 1; }

printf 'not a control' > "$root/bad.ctl"
if "$product/ktw-ctlprops" --host=headless "$root/bad.ctl" > /dev/null 2> "$root/err"; then
  echo "a damaged stream was accepted"; exit 1
fi
grep -q "is no saved control" "$root/err" || { cat "$root/err"; exit 1; }
test "$(cat "$root/bad.ctl")" = "not a control" || { echo "the damaged file was rewritten"; exit 1; }

if "$product/ktw-ctlprops" --host=headless > /dev/null 2>&1; then echo "no FILE accepted"; exit 1; fi
if "$product/ktw-ctlprops" --host=nowhere "$root/new.ctl" > /dev/null 2> "$root/err"; then
  echo "an unknown host was accepted"; exit 1
fi
grep -q 'unknown host "nowhere"' "$root/err" || { cat "$root/err"; exit 1; }
echo "ktw-ctlprops: ok"
