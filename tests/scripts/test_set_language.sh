#!/usr/bin/env bash
# scripts/set-language on a settings file without AppleLanguages (a new one),
# on one that has it, and where there is no file yet.
set -uo pipefail
SOURCE=${1:?the source tree}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
check() {
  local file=$1 expected=$2
  /usr/bin/python3 - "$file" "$expected" <<'PY' || { echo "FAIL $file" >&2; failed=1; }
import os, plistlib, stat, sys
path, expected = sys.argv[1], sys.argv[2].split(',')
with open(path, 'rb') as f:
    settings = plistlib.load(f)
assert settings['AppleLanguages'] == expected, settings['AppleLanguages']
if 'count' in settings:
    assert settings['count'] == 3 and settings['alice@parley.test'] == {'saveDialogIndex': 1}, settings
assert stat.S_IMODE(os.stat(path).st_mode) == 0o600, oct(os.stat(path).st_mode)
PY
}
# A file Parley wrote before any language was set: other values stay as they are.
/usr/bin/python3 - "$WORK/fresh.plist" <<'PY'
import plistlib, sys
with open(sys.argv[1], 'wb') as f:
    plistlib.dump({'count': 3, 'alice@parley.test': {'saveDialogIndex': 1}}, f)
PY
bash "$SOURCE/scripts/set-language" en "$WORK/fresh.plist" 2>/dev/null && check "$WORK/fresh.plist" en || failed=1
bash "$SOURCE/scripts/set-language" ko "$WORK/fresh.plist" 2>/dev/null && check "$WORK/fresh.plist" ko,en || failed=1
bash "$SOURCE/scripts/set-language" en "$WORK/new/Parley/Parley.plist" 2>/dev/null && check "$WORK/new/Parley/Parley.plist" en || failed=1
if bash "$SOURCE/scripts/set-language" fr "$WORK/fresh.plist" 2>/dev/null; then echo "FAIL fr accepted" >&2; failed=1; fi
[ $failed = 0 ] && echo ok
exit $failed
