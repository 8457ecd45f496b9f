# Helpers of the whole-process bench scripts, sourced after they have set $work (a scratch folder)
# and $batch (the vellora-batch to measure).
export LC_ALL=C

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# "seconds peak-MiB" of one command, the seconds to the millisecond. A failing command stops the
# script with its message; run_any takes failures too (a refused bomb).
measure() {
  local mode=$1 status=0 start end kb
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null 2>"$work/stderr" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ] && [ "$mode" = strict ]; then
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    return 1
  fi
  # a failing command puts a status line before the figure
  kb=$(tail -1 "$work/time")
  printf '%.3f %d\n' "$(echo "$end - $start" | bc -l)" $((kb / 1024))
}
run() { measure strict "$@"; }
run_any() { measure any "$@"; }

# The 640 x 480 JPEG of one picture by vellora-batch, vipsthumbnail and ImageMagick (with
# -define jpeg:size for JPEG input), each on one thread, in reps interleaved runs: prints a row per
# tool with the median seconds and peak MiB, and sets ours, ours_mib and peer (the faster peer's
# median seconds).
one_thread_peers() {
  local input=$1 reps=$2 hint=() tool s m
  [[ $input == *.jpg ]] && hint=(-define jpeg:size=1280x960)
  for tool in vellora vips magick; do : > "$work/$tool.s"; : > "$work/$tool.m"; done
  for _ in $(seq "$reps"); do
    for tool in vellora vips magick; do
      rm -rf "$work/out"; mkdir -p "$work/out"
      case $tool in
        vellora) read -r s m < <(run env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j 1 --size 640x480 --format jpg -o "$work/out" "$input") ;;
        vips) read -r s m < <(run env VIPS_CONCURRENCY=1 vipsthumbnail "$input" --size 640x480 -o "$work/out/%s.jpg") ;;
        magick) read -r s m < <(run env MAGICK_THREAD_LIMIT=1 /usr/bin/convert "${hint[@]}" "$input" -resize 640x480 "$work/out/o.jpg") ;;
      esac
      echo "$s" >> "$work/$tool.s"; echo "$m" >> "$work/$tool.m"
    done
  done
  for tool in vellora vips magick; do
    printf '%-14s %-9s %9s %9s\n' "$(basename "$input")" "$tool" "$(median < "$work/$tool.s")" "$(median < "$work/$tool.m")"
  done
  ours=$(median < "$work/vellora.s")
  ours_mib=$(median < "$work/vellora.m")
  peer=$(printf '%s\n%s\n' "$(median < "$work/vips.s")" "$(median < "$work/magick.s")" | sort -g | head -1)
}
