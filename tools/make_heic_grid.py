#!/usr/bin/env python3
"""Writes a HEIC file whose primary image is a grid of HEVC tiles, as phones store their photos.

Usage: make_heic_grid.py PICTURE COLUMNS ROWS TILE_WIDTH TILE_HEIGHT OUTPUT [irot=N|imir=N]...
The picture is cut into COLUMNS x ROWS tiles of TILE_WIDTH x TILE_HEIGHT (ImageMagick's convert)
and each tile is coded by heif-enc; the canvas is the picture's size, so the last column and row
may reach past it. The grid gets the turns named after the output, in their order: irot=N, N
quarter turns anticlockwise; imir=0 mirrors about the vertical axis, imir=1 about the horizontal.
Needs convert and heif-enc on the PATH.
"""
import os
import struct
import subprocess
import sys
import tempfile


def boxes(data, start, end):
    at = start
    while at < end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack('>Q', data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind.decode('latin-1'), at + header, at + size
        at += size


def coded_tile(path):
    """The hvcC payload and the coded bytes of the primary image of a one-image HEIC."""
    data = open(path, 'rb').read()
    meta = next(b for b in boxes(data, 0, len(data)) if b[0] == 'meta')
    config, ranges = None, []
    for kind, start, end in boxes(data, meta[1] + 4, meta[2]):
        if kind == 'iprp':
            for k2, s2, e2 in boxes(data, start, end):
                if k2 == 'ipco':
                    for k3, s3, e3 in boxes(data, s2, e2):
                        if k3 == 'hvcC' and config is None:
                            config = data[s3:e3]
        elif kind == 'pitm':
            primary = struct.unpack('>H', data[start + 4:start + 6])[0]
        elif kind == 'iloc':
            version = data[start]
            p = start + 4
            offset_size, length_size = data[p] >> 4, data[p] & 15
            base_size, index_size = data[p + 1] >> 4, (data[p + 1] & 15) if version else 0
            p += 2
            count = struct.unpack('>H', data[p:p + 2])[0]
            p += 2

            def read(n):
                nonlocal p
                value = int.from_bytes(data[p:p + n], 'big')
                p += n
                return value
            for _ in range(count):
                item = read(2)
                if version:
                    read(2)
                read(2)
                base = read(base_size)
                for _ in range(read(2)):
                    read(index_size)
                    offset, length = read(offset_size), read(length_size)
                    ranges.append((item, base + offset, length))
    coded = b''.join(data[o:o + n] for item, o, n in ranges if item == primary)
    return config, coded


def box(kind, payload):
    return struct.pack('>I4s', 8 + len(payload), kind.encode()) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack('>I', (version << 24) | flags) + payload)


def main():
    picture, columns, rows, tile_w, tile_h, output = sys.argv[1:7]
    turns = [arg.split('=') for arg in sys.argv[7:]]
    columns, rows, tile_w, tile_h = int(columns), int(rows), int(tile_w), int(tile_h)
    size = subprocess.check_output(['convert', picture, '-format', '%w %h', 'info:']).split()
    width, height = int(size[0]), int(size[1])
    tiles = []
    with tempfile.TemporaryDirectory() as work:
        for r in range(rows):
            for c in range(columns):
                png = os.path.join(work, 't.png')
                heic = os.path.join(work, 't.heic')
                subprocess.check_call(['convert', picture, '-crop', f'{tile_w}x{tile_h}+{c * tile_w}+{r * tile_h}',
                                       '+repage', '-background', 'gray', '-extent', f'{tile_w}x{tile_h}', png])
                subprocess.check_call(['heif-enc', '-q', '90', png, '-o', heic], stdout=subprocess.DEVNULL)
                tiles.append(coded_tile(heic))
    config = tiles[0][0]
    if any(t[0] != config for t in tiles):
        sys.exit('the tiles were coded with different parameter sets')
    count = len(tiles)
    grid_id = count + 1
    grid = struct.pack('>BBBBHH', 0, 0, rows - 1, columns - 1, width, height)
    infe = [full_box('infe', 2, 1, struct.pack('>HH', i + 1, 0) + b'hvc1' + b'\0') for i in range(count)]
    infe.append(full_box('infe', 2, 0, struct.pack('>HH', grid_id, 0) + b'grid' + b'\0'))
    iinf = full_box('iinf', 0, 0, struct.pack('>H', len(infe)) + b''.join(infe))
    iref = full_box('iref', 0, 0, box('dimg', struct.pack('>HH', grid_id, count) +
                                      b''.join(struct.pack('>H', i + 1) for i in range(count))))
    turn_boxes = [box(kind, bytes([int(value)])) for kind, value in turns]
    ipco = box('ipco', box('hvcC', config) + full_box('ispe', 0, 0, struct.pack('>II', tile_w, tile_h)) +
               full_box('ispe', 0, 0, struct.pack('>II', width, height)) + b''.join(turn_boxes))
    entries = b''.join(struct.pack('>HBBB', i + 1, 2, 0x81, 0x02) for i in range(count))
    # The grid: its size, then its turns (essential, as libheif requires of transformations).
    entries += struct.pack('>HB', grid_id, 1 + len(turns)) + bytes([0x03] + [0x84 + k for k in range(len(turns))])
    ipma = full_box('ipma', 0, 0, struct.pack('>I', count + 1) + entries)
    hdlr = full_box('hdlr', 0, 0, b'\0' * 4 + b'pict' + b'\0' * 12 + b'\0')
    pitm = full_box('pitm', 0, 0, struct.pack('>H', grid_id))
    ftyp = box('ftyp', b'heic' + b'\0\0\0\0' + b'mif1heic')
    idat = box('idat', grid)

    def meta_with(offsets):
        # iloc version 1: the tiles in the mdat (method 0), the grid description in idat (method 1).
        rows_ = [struct.pack('>HHHH', i + 1, 0, 0, 1) + struct.pack('>II', offsets[i], len(tiles[i][1]))
                 for i in range(count)]
        rows_.append(struct.pack('>HHHH', grid_id, 1, 0, 1) + struct.pack('>II', 0, len(grid)))
        iloc = full_box('iloc', 1, 0, struct.pack('>BBH', 0x44, 0x00, count + 1) + b''.join(rows_))
        return full_box('meta', 0, 0, hdlr + pitm + iloc + iinf + iref + box('iprp', ipco + ipma) + idat)

    head = len(ftyp) + len(meta_with([0] * count)) + 8
    offsets, at = [], head
    for _, coded in tiles:
        offsets.append(at)
        at += len(coded)
    mdat = box('mdat', b''.join(coded for _, coded in tiles))
    with open(output, 'wb') as f:
        f.write(ftyp + meta_with(offsets) + mdat)


if __name__ == '__main__':
    main()
