#!/bin/bash
# Command-line manners of both programs, run with no display, no XDG_RUNTIME_DIR and no Qt
# platform chosen, as from a plain terminal or a cron job.
# Usage: command_line.sh VELLORA VELLORA_BATCH VERSION TEST_DATA MAN_FOLDER
set -u
vellora=$1
batch=$2
version=$3
data=$4
man=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs a command in a bare environment; its output goes to $work/out and $work/err.
bare() {
  env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    LSAN_OPTIONS="suppressions=$(dirname "$0")/../e2e/lsan.supp" "$@" >"$work/out" 2>"$work/err"
}
expect() {  # expect WHAT STATUS STDOUT-PATTERN STDERR-PATTERN   ("" = must be empty)
  local what=$1 status=$2 out=$3 err=$4 got=$5
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, wanted $status"
  if [ -z "$out" ]; then
    [ -s "$work/out" ] && fail "$what: printed on stdout: $(head -c 300 "$work/out")"
  else
    grep -qE "$out" "$work/out" || fail "$what: stdout lacks '$out': $(head -c 300 "$work/out")"
  fi
  if [ -z "$err" ]; then
    [ -s "$work/err" ] && fail "$what: printed on stderr: $(head -c 300 "$work/err")"
  else
    grep -qE "$err" "$work/err" || fail "$what: stderr lacks '$err': $(head -c 300 "$work/err")"
  fi
}

bare "$vellora" --help; expect "vellora --help" 0 "^Usage: vellora" "" $?
bare "$vellora" --version; expect "vellora --version" 0 "^vellora $version\$" "" $?
bare "$vellora" --no-splash --frobnicate; expect "vellora unknown option" 2 "" "unknown option --frobnicate" $?
bare "$batch" --help; expect "vellora-batch --help" 0 "^Usage: vellora-batch" "" $?
bare "$batch" --version; expect "vellora-batch --version" 0 "^vellora-batch $version\$" "" $?
bare "$batch" --frobnicate -o "$work/x" a.jpg; expect "vellora-batch unknown option" 2 "" "frobnicate" $?

# The help fits an 80-column terminal; a flag given a value says so.
bare "$batch" --help
long=$(awk 'length($0) > 79' "$work/out")
[ -z "$long" ] || fail "vellora-batch --help is wider than 80 columns: $long"
bare "$batch" --clip=yes -o "$work/x" a.jpg; expect "vellora-batch --clip=yes" 2 "" "option --clip takes no value" $?
# --info under the plain C locale: one English "Label: value" line each; --info=json for scripts.
bare "$batch" --no-settings --info "$data/photo/flower.jpg"
expect "vellora-batch --info" 0 "^Size: 480 x 360\$" "" $?
[ "$(wc -l <"$work/out")" -eq 6 ] || fail "vellora-batch --info: not six lines: $(cat "$work/out")"
bare "$batch" --no-settings --info=json "$data/photo/flower.jpg" "$data/gif/hopper.gif"
expect "vellora-batch --info=json" 0 '"width": 480' "" $?
if command -v python3 >/dev/null 2>&1; then
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert sorted(p["name"] for p in d) == ["flower", "hopper"]' \
    "$work/out" || fail "vellora-batch --info=json: not the JSON of two pictures: $(cat "$work/out")"
fi

# -q: nothing at all on success, with and without text to draw.
bare "$batch" -q --no-settings -o "$work/plain" "$data/photo/flower.jpg" "$data/tiff/hopper_lzw.tif"
expect "vellora-batch -q" 0 "" "" $?
bare "$batch" -q --no-settings --text "写真 Vellora" --memo "2026 夏" -o "$work/text" "$data/photo/flower.jpg"
expect "vellora-batch -q with text" 0 "" "" $?
[ -s "$work/text/flower.jpg" ] || fail "vellora-batch -q with text wrote nothing"
# Without text no GUI application is made: an unusable platform choice does not matter then.
bare env QT_QPA_PLATFORM=no-such-platform "$batch" -q --no-settings -o "$work/noapp" "$data/photo/flower.jpg"
expect "vellora-batch without a platform" 0 "" "" $?
# A failure is still reported under -q, naming the file.
bare "$batch" -q --no-settings -o "$work/bad" "$data/bad/empty.jpg" "$data/photo/flower.jpg"
expect "vellora-batch -q with a bad input" 1 "" "empty\\.jpg" $?

# Every option of the help appears in the man page.
for pair in "vellora:$vellora" "vellora-batch:$batch"; do
  name=${pair%%:*}
  page=$(zcat "$man/$name.1.gz" | sed 's/\\-/-/g')
  for option in $("${pair#*:}" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "$name(1) does not describe $option"
  done
  grep -qF "Vellora $version" <<<"$page" || fail "$name(1) does not carry version $version"
done

[ "$failures" -eq 0 ] && echo "command line: all checks passed"
exit $((failures > 0))
