#!/usr/bin/env bash
# trob_master_password writes the transform as hex into the user's settings
# file (0600) and nothing else of the password; a mismatch or a password
# longer than the login's field changes nothing, nor does one with a
# character the stored form lacks (it is told which may be used); --off
# removes it.
#   master_password.sh TOOL WORK_FOLDER
set -euo pipefail
TOOL="$1" WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
export XDG_CONFIG_HOME="$WORK/config"
INI="$XDG_CONFIG_HOME/Lumvar/Trob.ini"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'Glavna12\nGlavna12\n' | "$TOOL" >"$WORK/out" 2>"$WORK/err" || fail "exit status $?"
[ -f "$INI" ] || fail "no settings file"
[ "$(stat -c %a "$INI")" = 600 ] || fail "mode $(stat -c %a "$INI")"
grep -qE '^AdminMasterPassword=[0-9A-F]{16}$' "$INI" || fail "no transform: $(cat "$INI")"
head -1 "$INI" | grep -qx '\[Settings\]' || fail "not in [Settings]"
! grep -rq Glavna12 "$WORK" || fail "the clear password was written somewhere"
SET="$(cat "$INI")"

for input in 'Glavna12\nglavna12\n' 'Predugacka-lozinka\nPredugacka-lozinka\n' '\n\n'; do
    if printf "$input" | "$TOOL" >/dev/null 2>&1; then fail "accepted: $input"; fi
    [ "$(cat "$INI")" = "$SET" ] || fail "changed by: $input"
done
# Cyrillic has no place in the stored form: "ЖЖЖЖ" would be kept as "????".
for input in 'ЖЖЖЖ\nЖЖЖЖ\n' 'Жаба1\nЖаба1\n'; do
    if printf "$input" | "$TOOL" >/dev/null 2>"$WORK/err"; then fail "accepted: $input"; fi
    [ "$(cat "$INI")" = "$SET" ] || fail "changed by: $input"
    grep -q 'samo slova srpske latinice, cifre i znake sa tastature' "$WORK/err" || fail "not told why: $(cat "$WORK/err")"
done
if "$TOOL" Glavna12 </dev/null >/dev/null 2>&1; then fail "took the password as an argument"; fi

"$TOOL" --off >/dev/null || fail "--off"
! grep -q AdminMasterPassword "$INI" || fail "--off left the value"
echo ok
