#!/bin/sh
# What the batch tool and the decoder helper load at their start (the NEEDED entries readelf
# lists): the codecs they call themselves and, for the batch tool, Qt Core; never Qt Gui, fonts,
# ICU, libheif or libjxl, which come with the modules that need them. The helper has no Qt at all.
# Usage: startup_libraries.sh VELLORA_BATCH VELLORA_DECODER
status=0
for program in "$@"; do
  extra=
  [ "$program" = "$2" ] && extra=libQt6Core
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "$program: readelf listed no libraries"; exit 1; }
  for heavy in libQt6Gui libQt6Widgets libicuuc libfontconfig libfreetype libheif libjxl libX11 libEGL libopencv $extra; do
    if echo "$needed" | grep -q "^$heavy"; then
      echo "$program loads $heavy at its start"
      status=1
    fi
  done
done
exit $status
