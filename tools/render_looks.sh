#!/bin/sh
# Renders photographs in every look, level and rendering with vellora-batch, to look at them:
# one PNG per rendering, and with ImageMagick's montage a sheet per photo and look (the levels
# across; the specified, vivid and artist renderings down).
#
#   tools/render_looks.sh [-b VELLORA_BATCH] [-o FOLDER] [PHOTO...]
#
# Without photos it takes a few of tests/data; the folder is /tmp/vellora_looks unless -o names
# another. The pictures are made at 800 x 600, cropped, without settings of the user's.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
batch=$here/build/release/src/vellora-batch
out=/tmp/vellora_looks
while getopts b:o: option; do
  case $option in
    b) batch=$OPTARG ;;
    o) out=$OPTARG ;;
    *) echo "usage: $0 [-b VELLORA_BATCH] [-o FOLDER] [PHOTO...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ -x "$batch" ] || { echo "$0: $batch: no vellora-batch there (build first, or give -b)" >&2; exit 1; }
if [ $# -eq 0 ]; then
  set -- "$here/tests/data/photo/Landscape_6.jpg" "$here/tests/data/photo/exif-72dpi-int.jpg" \
    "$here/tests/data/photo/flower.jpg" "$here/tests/data/jpeg/cat.jpg"
fi
mkdir -p "$out"
looks="original soft oil watercolour pencil nostalgic"
for photo in "$@"; do
  stem=$(basename "$photo"); stem=${stem%.*}
  for look in $looks; do
    for level in 0 1 2; do
      for rendering in standard vivid artist; do
        [ "$look" = original ] && { [ $level -eq 1 ] && [ $rendering = standard ] || continue; }
        option=$rendering
        [ "$rendering" = standard ] && option=specified
        dir=$out/.work/$stem-$look-$level-$rendering
        mkdir -p "$dir"
        "$batch" -q --no-settings --look "$look" --level $level --rendering $option --size 800x600 --clip \
          --format png --overwrite -o "$dir" "$photo"
        if [ "$look" = original ]; then name=${stem}_original
        else name=${stem}_${look}_${level}_$rendering; fi
        mv "$dir"/*.png "$out/$name.png"
      done
    done
    if [ "$look" != original ] && command -v montage >/dev/null 2>&1; then
      montage "$out/${stem}_${look}"_[012]_standard.png "$out/${stem}_${look}"_[012]_vivid.png \
        "$out/${stem}_${look}"_[012]_artist.png -tile 3x3 -geometry 400x300+2+2 "$out/${stem}_${look}_sheet.png"
    fi
  done
done
rm -rf "$out/.work"
echo "$out"
