#!/usr/bin/env bash
# Whole-process peak memory and time of vellora-batch on hostile and on very large inputs, and of
# 24 MP PNG and TIFF photos to 640 x 480 JPEG beside vipsthumbnail and ImageMagick (one thread).
#   - three bombs: a 36-byte GIF whose screen claims 16000 x 16000, a 55-byte 1-bit BMP claiming
#     16000 x 16000, a 30-byte BMP claiming 6835 x 29575; each alone and a folder of 16 of them
#     at -j of all cores;
#   - a valid 16000 x 16000 PNG of zero RGBA16 samples (2 MB) and a 16000 x 16000 photo PNG, alone
#     and four of each at -j of all cores;
#   - 6000 x 4000 PNG and TIFF photos, median of five interleaved runs per tool.
# Usage: bench/decode_memory.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh bench
build=${1:-build/release}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (./run.sh or cmake --build $build)"; exit 1; }
for tool in vips vipsthumbnail /usr/bin/convert /usr/bin/time python3 bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=tests/data/photo

python3 - "$work" <<'EOF'
import struct, sys, zlib
work = sys.argv[1]
le16 = lambda v: struct.pack('<H', v)
le32 = lambda v: struct.pack('<I', v)
gif = (b'GIF89a' + le16(16000) + le16(16000) + b'\0\0\0' + b'\x21\xfe\x06bomb!!\0' +
       b'\x2c' + le16(0) + le16(0) + le16(1) + le16(1) + b'\0' + b'\x02\x02\x44\x01\0\x3b')
bmp1 = b'BM' + le32(0) + le32(0) + le32(62) + le32(40) + le32(16000) + le32(16000) + le16(1) + le16(1) + le32(0) * 6 + b'\0'
bmp2 = b'BM' + le32(0) + le32(0) + le32(26) + le32(12) + le16(6835) + le16(29575) + le16(1) + le16(24) + b'\0' * 4
for name, data in (('screen.gif', gif), ('mono.bmp', bmp1), ('fuzzed.bmp', bmp2)):
    open(f'{work}/{name}', 'wb').write(data)
# 16000 x 16000 RGBA16, every sample zero: about 1000:1 under deflate, a valid picture.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
w = h = 16000
z = zlib.compressobj(9)
row = b'\0' * (w * 8 + 1)
idat = b''.join(z.compress(row) for _ in range(h)) + z.flush()
with open(f'{work}/zero16.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 16, 6, 0, 0, 0)))
    f.write(chunk(b'IDAT', idat) + chunk(b'IEND', b''))
EOF
vips resize "$photos/iphone_hdr_NO.jpg" "$work/photo16k.v" 4.902 --vscale 6.536
vips copy "$work/photo16k.v" "$work/photo16k.png[compression=1]"
rm -f "$work/photo16k.v"
vips resize "$photos/iphone_hdr_NO.jpg" "$work/p24.v" 1.8383 --vscale 1.634
vips copy "$work/p24.v" "$work/photo24.png"
vips copy "$work/p24.v" "$work/photo24.tif[compression=lzw]"
rm -f "$work/p24.v"

. bench/common.sh

echo "== vellora-batch on bombs and huge pictures, $cores cores =="
printf '%-46s %8s %10s\n' case seconds "peak MiB"
for f in screen.gif mono.bmp fuzzed.bmp zero16.png photo16k.png; do
  rm -rf "$work/out"
  read -r s m < <(run_any "$batch" --no-settings -q -j "$cores" -o "$work/out" "$work/$f")
  printf '%-46s %8s %10s\n' "$f ($(stat -c %s "$work/$f") bytes)" "$s" "$m"
done
mkdir -p "$work/bombs" "$work/huge"
for i in $(seq 1 16); do
  case $((i % 3)) in 0) b=screen.gif ;; 1) b=mono.bmp ;; *) b=fuzzed.bmp ;; esac
  cp "$work/$b" "$work/bombs/$i-$b"
done
for i in 1 2; do ln -s "$work/zero16.png" "$work/huge/zero$i.png"; ln -s "$work/photo16k.png" "$work/huge/photo$i.png"; done
rm -rf "$work/out"
read -r s m < <(run_any "$batch" --no-settings -q -j "$cores" -o "$work/out" "$work/bombs")
printf '%-46s %8s %10s\n' "folder of 16 bombs, -j $cores" "$s" "$m"
rm -rf "$work/out"
read -r s m < <(run_any "$batch" --no-settings -q -j "$cores" -o "$work/out" "$work/huge")
printf '%-46s %8s %10s\n' "4 pictures of 16000 x 16000, -j $cores" "$s" "$m"

echo
echo "== 6000 x 4000 to 640 x 480 JPEG, one thread, median of 5 =="
printf '%-14s %-9s %9s %9s\n' input tool seconds "peak MiB"
for input in photo24.png photo24.tif; do one_thread_peers "$work/$input" 5; done
