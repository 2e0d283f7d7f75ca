#!/usr/bin/env bash
# The folder check as an ordinary user sees it: runs the FolderTrustAsUser cases of win_tests.exe as the user
# spskonfig-test (made by scripts/setup.sh), in a Wine prefix of that user's own, on folders made here by root:
# root's 0755 folder, root's 0777 folder with a 0755 one inside, and a folder of the user's. As root, Wine
# ignores Unix permissions and reads every folder as its user's. Exits 77 (skipped) where it cannot run so.
#   folder_trust_as_user.sh WIN_TESTS_EXE WORK_FOLDER
set -euo pipefail
tests_exe=$(realpath "$1")
work=$(realpath -m "$2")
user=spskonfig-test

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "not root: no other user to run as"
home=$(getent passwd "$user" | cut -d: -f6) || skip "no user $user (scripts/setup.sh makes it where it runs as root)"
# Wine shows a folder's "other" bits as Everyone's rights: every folder above the work folder must be root's
# and closed to others' writing, or the check rightly refuses them all.
folder=$(dirname "$work")
while :; do
  [ "$(stat -c %u "$folder")" = 0 ] && [ $(($(stat -c 0%a "$folder") & 2)) = 0 ] ||
    skip "$folder is not root's or others may write it"
  [ "$folder" = / ] && break
  folder=$(dirname "$folder")
done

prefix=$home/wineprefix-folder-trust
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH="$PATH" WINEPREFIX="$prefix" \
    WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
as_user test -r "$tests_exe" || skip "$user may not read $tests_exe"

# One run at a time in the user's prefix, whose server is stopped at the end.
exec 9>/tmp/spskonfig-folder-trust-as-user.lock
flock 9
trap 'as_user wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

rm -rf "$work"
mkdir -p "$work/root755" "$work/root777/root755" "$work/own"
chmod 755 "$work" "$work/root755" "$work/root777/root755"
chmod 777 "$work/root777"
chown "$user:" "$work/own"
chmod 755 "$work/own"

[ -f "$prefix/system.reg" ] || as_user wineboot -i </dev/null >/dev/null 2>&1
# Output through a file: Wine's helper processes hold a pipe open until the server ends.
out=$work/output.txt
touch "$out"
chown "$user:" "$out"
status=0
as_user env SPS_FOLDER_TRUST_AS_USER="Z:${work//\//\\}" wine "$tests_exe" --gtest_filter='FolderTrustAsUser.*' \
  </dev/null >"$out" 2>&1 || status=$?
cat "$out"
grep -q '^\[  PASSED  \] 4 tests' "$out" || { echo "expected the 4 cases to pass as $user"; [ $status != 0 ] || status=1; }
exit $status
