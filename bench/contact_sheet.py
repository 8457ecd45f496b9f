#!/usr/bin/python3
# Contact sheets: every picture of a folder in each look and rendering of vellora-batch beside the
# peers (OpenCV's edgePreservingFilter, oilPainting, stylization and pencilSketch; ImageMagick's
# -paint, -sketch and -sepia-tone; G'MIC's painting and old photo when gmic is installed), one
# labelled sheet per picture, for anyone to look at.
#
#   bench/contact_sheet.py [--level 0-2] [--batch build/release/src/vellora-batch] [--size 800x600]
#                          [--tile 400] INPUT_FOLDER OUTPUT_FOLDER
#
# Needs python3-opencv (with contrib's xphoto), python3-numpy and ImageMagick (the bench role of
# scripts/install-deps.sh installs them); G'MIC's columns are left out when gmic is missing.
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import cv2
import numpy as np

LOOKS = ["soft", "oil", "watercolour", "pencil", "nostalgic"]
RENDERINGS = ["specified", "vivid", "artist"]
EXTENSIONS = (".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".bmp")


def fitted(path, width, height):
    """The picture fitted inside width x height, as the program's fit mode fits it (no margins)."""
    image = cv2.imread(path, cv2.IMREAD_COLOR)
    if image is None:
        return None
    h, w = image.shape[:2]
    scale = min(width / w, height / h)
    size = (max(1, round(w * scale)), max(1, round(h * scale)))
    return cv2.resize(image, size, interpolation=cv2.INTER_AREA)


def magick(image, *options):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.png")
        target = os.path.join(folder, "out.png")
        cv2.imwrite(source, image)
        subprocess.run(["convert", source, *options, target], check=True, capture_output=True)
        return cv2.imread(target, cv2.IMREAD_COLOR)


def gmic(image, *commands):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.png")
        target = os.path.join(folder, "out.png")
        cv2.imwrite(source, image)
        subprocess.run(["gmic", source, *commands, "-o", target], check=True, capture_output=True)
        return cv2.imread(target, cv2.IMREAD_COLOR)


def peers(image):
    """For each look, (label, picture) of the peers that do the same kind of thing."""
    have_gmic = shutil.which("gmic") is not None
    out = {
        "soft": [("OpenCV edgePreservingFilter", cv2.edgePreservingFilter(image, flags=1, sigma_s=60, sigma_r=0.4))],
        "oil": [("OpenCV xphoto oilPainting 7", cv2.xphoto.oilPainting(image, 7, 1)),
                ("ImageMagick -paint 4", magick(image, "-paint", "4"))],
        "watercolour": [("OpenCV stylization", cv2.stylization(image, sigma_s=60, sigma_r=0.45))],
        "pencil": [("OpenCV pencilSketch (colour)",
                    cv2.pencilSketch(image, sigma_s=60, sigma_r=0.07, shade_factor=0.05)[1]),
                   ("ImageMagick -sketch", magick(image, "-colorspace", "gray", "-sketch", "0x20+120"))],
        "nostalgic": [("ImageMagick -sepia-tone 80%", magick(image, "-sepia-tone", "80%"))],
    }
    if have_gmic:
        out["oil"].append(("G'MIC fx_painting", gmic(image, "fx_painting", "3,1.5,2,0")))
        out["nostalgic"].append(("G'MIC fx_old_photo", gmic(image, "fx_old_photo", "200,50,85")))
    return out


def ours(batch, path, look, level, rendering, size, folder):
    target = os.path.join(folder, f"{look}-{rendering}")
    os.makedirs(target, exist_ok=True)
    subprocess.run([batch, "--no-settings", "--look", look, "--level", str(level), "--rendering", rendering,
                    "--size", size, "--fit", "--format", ".png", "--overwrite", "-q", "-o", target, path],
                   check=True)
    stem = os.path.splitext(os.path.basename(path))[0]
    return cv2.imread(os.path.join(target, stem + ".png"), cv2.IMREAD_COLOR)


def labelled(image, label, tile):
    h, w = image.shape[:2]
    scale = tile / max(w, h)
    small = cv2.resize(image, (max(1, round(w * scale)), max(1, round(h * scale))), interpolation=cv2.INTER_AREA)
    cell = np.full((tile + 24, tile, 3), 255, np.uint8)
    cell[24:24 + small.shape[0], :small.shape[1]] = small
    cv2.putText(cell, label, (4, 17), cv2.FONT_HERSHEY_SIMPLEX, 0.45, (0, 0, 0), 1, cv2.LINE_AA)
    return cell


def sheet(cells, columns):
    rows = []
    for start in range(0, len(cells), columns):
        row = cells[start:start + columns]
        while len(row) < columns:
            row.append(np.full_like(cells[0], 255))
        rows.append(np.hstack(row))
    return np.vstack(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--level", type=int, default=2)
    parser.add_argument("--batch", default="build/release/src/vellora-batch")
    parser.add_argument("--size", default="800x600")
    parser.add_argument("--tile", type=int, default=400)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    os.makedirs(args.output, exist_ok=True)
    pictures = sorted(f for f in os.listdir(args.input) if f.lower().endswith(EXTENSIONS))
    with tempfile.TemporaryDirectory() as scratch:
        for name in pictures:
            path = os.path.join(args.input, name)
            image = fitted(path, width, height)
            if image is None:
                print(f"{name}: cannot be read, left out", file=sys.stderr)
                continue
            # Everyone gets the same fitted picture.
            source = os.path.join(scratch, os.path.splitext(name)[0] + ".png")
            cv2.imwrite(source, image)
            # One row per look: our three renderings, then the peers that do the same.
            blank = np.full((args.tile + 24, args.tile, 3), 255, np.uint8)
            rows = [[labelled(image, os.path.splitext(name)[0], args.tile)]]
            others = peers(image)
            for look in LOOKS:
                row = []
                for rendering in RENDERINGS:
                    result = ours(args.batch, source, look, args.level, rendering, args.size, scratch)
                    row.append(labelled(result, f"Vellora {look} {rendering} {args.level}", args.tile))
                row += [labelled(picture, label, args.tile) for label, picture in others[look]]
                rows.append(row)
            columns = max(len(r) for r in rows)
            cells = [c for r in rows for c in r + [blank] * (columns - len(r))]
            target = os.path.join(args.output, os.path.splitext(name)[0] + "_sheet.jpg")
            cv2.imwrite(target, sheet(cells, columns), [cv2.IMWRITE_JPEG_QUALITY, 88])
            print(target)


if __name__ == "__main__":
    main()
