// Box reduction of decoded rows by 1, 2, 4 or 8 while they arrive.
#include "platform/codecs/row_reducer.h"

#include <algorithm>
#include <cstring>

#include "platform/decode_result.h"
#include "platform/surface.h"
#include "platform/work_fit.h"

namespace codecs {

// Takes the largest factor that still leaves the longer side at least sizeHint pixels, so a later
// fit only has to shrink. For 4000 x 3000 and a hint of 600, 8 would leave 500, so 4 is chosen and
// leaves 1000. A hint of 0 or less means full size.
int ReductionFor(int width, int height, int sizeHint) {
  if (sizeHint <= 0) return 1;
  // The wider type keeps the rounding sum below from overflowing.
  const int64_t longer = std::max(width, height);
  for (int d : {8, 4, 2})
    if ((longer + d - 1) / d >= sizeHint) return d;
  return 1;
}

namespace {

// Row y of an opaque block as 32-bit B, G, R, 0 pixels.
void BgrxRow(const PixelBlock& b, int y, uint8_t* out) {
  // Whatever the depth, the pixel is first brought to 0x00RRGGBB in v, the form of the palette
  // entries, and then written out lowest byte first.
  const uint8_t* row = b.Row(y);
  for (int x = 0; x < b.width; ++x, out += 4) {
    uint32_t v = 0;
    switch (b.bitsPerPixel) {
      case 1: v = b.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
      case 4: v = b.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
      case 8: v = b.palette[row[x]]; break;
      case 16: {
        const uint32_t w = row[2 * x] | (row[2 * x + 1] << 8);
        const uint32_t r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
        // Repeats the top bits of each 5-bit sample in the low ones, so that 31 becomes 255 and 16
        // becomes 132; a plain shift would stop at 248.
        v = (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) | ((b5 << 3) | (b5 >> 2));
        break;
      }
      case 24: v = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16); break;
      default: v = row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16); break;
    }
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = 0;
  }
}

// The planner's region of the decoded picture, its rows pushed through the row stretch; false when
// the planner declines or the block's reduction is not one the stretch models.
bool CropDecoded(DecodedPicture& picture, const RegionPlanner& planner, int fullWidth, int fullHeight, FitBox copy) {
  OutputRegion r;
  // A block with a lead offset is left to the caller's general stretch. The planner's copy size
  // must also match the fit box exactly, or the region would belong to a copy of another scale.
  if (picture.leadX != 0 || picture.leadY != 0 || !planner(fullWidth, fullHeight, r) || r.copyWidth != copy.width ||
      r.copyHeight != copy.height || r.outWidth <= 0 || r.outHeight <= 0)
    return false;
  const PixelBlock& src = *picture.block;
  PixelBlockPtr out = CreatePixelBlock(r.outWidth, r.outHeight, 32);
  if (!out) return false;
  const StretchWindow window{r.copyWidth, r.copyHeight, r.x, r.y, r.width, r.height};
  // Each pixel of the block stands for unit x unit pixels of the picture (the last ones partly).
  int unit = std::max(1, picture.reduction);
  // The block can be smaller than the picture although no reduction is recorded, so the unit is
  // worked out from the sizes. It must divide both sides exactly: 1600 over 400 gives 4, while
  // 1601 over 400 is declined.
  if (unit == 1 && src.width != fullWidth) {
    unit = fullWidth / src.width;
    if (unit * src.width != fullWidth || unit * src.AbsHeight() != fullHeight) return false;
  }
  RowStretch stretch;
  if (!stretch.Start(src.width, src.AbsHeight(), 1, unit, fullWidth, fullHeight, *out, &window)) return false;
  // Rows go in strictly from top to bottom: NextRow lends the buffer, BgrxRow fills it and Push
  // takes it in before the next is asked for.
  for (int y = 0; y < src.AbsHeight(); ++y) {
    BgrxRow(src, y, stretch.NextRow());
    stretch.Push();
  }
  stretch.Finish();
  // The source is a reference into the old block, so the block is replaced only after the last row
  // is through. Until here a false return leaves the picture unchanged.
  picture.block = std::move(out);
  picture.cropped = true;
  return true;
}

}  // namespace

// Scales an opaque picture down to its working size, as the planner's region if it gives one, else
// whole. Any step that fails returns with the picture as it was and not marked fitted, so the
// caller still has a usable block.
void FitDecoded(DecodedPicture& picture, int sizeHint, int fitAbove, const RegionPlanner* planner) {
  if (!picture.block || picture.fitted || picture.hasAlpha) return;
  const PixelBlock& src = *picture.block;
  // A decoder that recorded no full size is taken to have decoded at full size.
  const int fullWidth = picture.fullWidth > 0 ? picture.fullWidth : src.width;
  const int fullHeight = picture.fullHeight > 0 ? picture.fullHeight : src.AbsHeight();
  const int longer = std::max(fullWidth, fullHeight);
  if (!FitsAbove(sizeHint, fitAbove, longer)) return;
  const FitBox fit = FitInSide(fullWidth, fullHeight, CappedWorkSide(sizeHint, longer));
  if (planner && *planner && CropDecoded(picture, *planner, fullWidth, fullHeight, fit)) {
    picture.fitted = true;
    // The lead offsets need no reset here, because CropDecoded accepts only pictures whose leads
    // are zero.
    picture.reduction = 1;
    return;
  }
  PixelBlockPtr fitted = CreatePixelBlock(fit.width, fit.height, 32);
  if (!fitted) return;
  // A reduced block's last column and row may stand for fewer source pixels than the others, so
  // the stretch is given the true full size and the leads, not just the block's own sides.
  const bool ok = picture.reduction > 1
                      ? StretchBlockExtent(src, picture.reduction, picture.leadX, picture.leadY, fullWidth, fullHeight,
                                           *fitted, fit.width, fit.height)
                      : StretchBlock(src, 0, 0, src.width, src.AbsHeight(), *fitted, fit.width, fit.height);
  if (!ok) return;
  // This frees the block that src refers to; src must not be read below.
  picture.block = std::move(fitted);
  picture.fitted = true;
  picture.reduction = 1;
  picture.leadX = picture.leadY = 0;
}

namespace {

// The base-2 logarithm of the factor; 1 gives 0.
int Shift(int factor) { return factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0; }

// Size of one pixel in the rows handed in, not in the block: Index8 rows have a byte per pixel
// even when the block packs 4 or 1 bits.
int PixelBytes(RowReducer::Layout layout) {
  switch (layout) {
    case RowReducer::Layout::Index8: return 1;
    case RowReducer::Layout::Rgb555: return 2;
    case RowReducer::Layout::Bgr24: return 3;
    default: return 4;
  }
}

// True when every entry i is the grey level i, so that an averaged level can serve directly as its
// own index.
bool IdentityGrey(const std::array<uint32_t, 256>& palette) {
  for (uint32_t i = 0; i < 256; ++i)
    if (palette[i] != ((i << 16) | (i << 8) | i)) return false;
  return true;
}

}  // namespace

// Bgrx32 counts three, since its fourth byte carries nothing worth averaging.
int RowReducer::Channels() const { return layout_ == Layout::Bgra32 ? 4 : 3; }

// Resets the state and allocates the block, so the palette can be set only after this. When
// reducing, it must be set before the first Fill or Put, because colours are looked up as the rows
// arrive. False means out of memory.
bool RowReducer::Start(int width, int height, int bits, Layout layout, int sizeHint) {
  width_ = width;
  height_ = height;
  bits_ = bits;
  layout_ = layout;
  factor_ = ReductionFor(width, height, sizeHint);
  // Rounded up, so the last box may be partial: 1001 columns by 8 give 126, the last one covering
  // a single column.
  outWidth_ = (width + factor_ - 1) / factor_;
  outHeight_ = (height + factor_ - 1) / factor_;
  translucent_ = false;
  fillIndex_ = 0;
  filled_ = false;
  block_ = CreatePixelBlock(outWidth_, outHeight_, bits);
  if (!block_) return false;
  if (factor_ > 1) {
    try {
      // Sixteen bits per sum are enough: the largest box has 64 pixels, and 64 x 255 is 16320.
      sums_.assign(static_cast<size_t>(outWidth_) * outHeight_ * Channels(), 0);
    } catch (const std::bad_alloc&) {
      // Dropping the block makes a later Finish return null instead of an empty picture.
      block_.reset();
      return false;
    }
  }
  return true;
}

// Sets a background for pictures whose rows may leave pixels out. It needs the palette in place,
// must come before the first Put, and is for Index8 only, as its three sums per pixel show.
void RowReducer::Fill(uint8_t index) {
  fillIndex_ = index;
  filled_ = true;
  if (factor_ == 1) {
    uint8_t byte = index;
    // Repeats the index in both halves of the byte: 5 becomes 0x55.
    if (bits_ == 4) byte = static_cast<uint8_t>((index & 15) * 0x11);
    if (bits_ == 1) byte = (index & 1) ? 0xFF : 0x00;
    for (int y = 0; y < outHeight_; ++y) std::memset(block_->Row(y), byte, static_cast<size_t>(block_->RowBytes()));
    return;
  }
  // Each reduced pixel starts as its box's count of fill pixels; Put replaces their share.
  const uint32_t c = block_->palette[index];
  const int shift = Shift(factor_);
  for (int oy = 0; oy < outHeight_; ++oy) {
    // Boxes on the bottom and right edges count only the pixels inside the picture: with a width
    // of 10 and a factor of 4, the third box is 2 columns wide.
    const int bh = std::min(factor_, height_ - (oy << shift));
    for (int ox = 0; ox < outWidth_; ++ox) {
      const int n = bh * std::min(factor_, width_ - (ox << shift));
      uint16_t* s = &sums_[(static_cast<size_t>(oy) * outWidth_ + ox) * 3];
      s[0] = static_cast<uint16_t>(n * (c & 255));
      s[1] = static_cast<uint16_t>(n * ((c >> 8) & 255));
      s[2] = static_cast<uint16_t>(n * ((c >> 16) & 255));
    }
  }
}

// Adds one source pixel to the sums of its box, found by shifting both coordinates. Put uses it
// for layouts and steps that its tight loop does not handle.
void RowReducer::Accumulate(int y, int x, const uint8_t* p) {
  const int shift = Shift(factor_);
  const int channels = Channels();
  uint16_t* s = &sums_[(static_cast<size_t>(y >> shift) * outWidth_ + (x >> shift)) * channels];
  switch (layout_) {
    case Layout::Index8: {
      // After Fill the pixel's background share is taken out as its colour goes in: a box of 16 at
      // blue 200 starts at 3200, and a pixel of 50 makes it 3050. So each pixel may be put only
      // once, or the background is subtracted twice.
      const uint32_t c = block_->palette[*p], f = filled_ ? block_->palette[fillIndex_] : 0;
      s[0] = static_cast<uint16_t>(s[0] + (c & 255) - (f & 255));
      s[1] = static_cast<uint16_t>(s[1] + ((c >> 8) & 255) - ((f >> 8) & 255));
      s[2] = static_cast<uint16_t>(s[2] + ((c >> 16) & 255) - ((f >> 16) & 255));
      break;
    }
    // The 5-bit samples are summed unexpanded, so their average goes straight back into 5 bits in
    // Finish.
    case Layout::Rgb555: {
      const uint32_t v = p[0] | (p[1] << 8);
      s[0] = static_cast<uint16_t>(s[0] + (v & 31));
      s[1] = static_cast<uint16_t>(s[1] + ((v >> 5) & 31));
      s[2] = static_cast<uint16_t>(s[2] + ((v >> 10) & 31));
      break;
    }
    // Only alpha is handled here; the three colour sums are shared with the other byte layouts.
    case Layout::Bgra32:
      s[3] = static_cast<uint16_t>(s[3] + p[3]);
      [[fallthrough]];
    default:
      s[0] = static_cast<uint16_t>(s[0] + p[0]);
      s[1] = static_cast<uint16_t>(s[1] + p[1]);
      s[2] = static_cast<uint16_t>(s[2] + p[2]);
      break;
  }
}

// Takes a full-width row in which each pixel lies at its own column, and uses only columns x0, x0
// + step and so on, which lets interlaced passes come in separately. Rows may arrive in any order;
// those outside the picture are ignored.
void RowReducer::Put(int y, const uint8_t* row, int x0, int step) {
  if (y < 0 || y >= height_ || x0 < 0 || step < 1) return;
  const int bpp = PixelBytes(layout_);
  // One pixel below 255 settles it for the whole picture, so later rows skip the scan.
  if (layout_ == Layout::Bgra32 && !translucent_) {
    for (int x = x0; x < width_; x += step)
      if (row[4 * x + 3] != 255) {
        translucent_ = true;
        break;
      }
  }
  if (factor_ > 1) {
    if (step == 1 && (layout_ == Layout::Bgr24 || layout_ == Layout::Bgrx32 || layout_ == Layout::Bgra32)) {
      // Whole rows of byte samples, the common case, kept tight: each box's share of the row is
      // summed before it is added.
      const int shift = Shift(factor_);
      const int channels = Channels(), bytes = bpp;
      uint16_t* s = &sums_[static_cast<size_t>(y >> shift) * outWidth_ * channels];
      int x = x0;
      while (x < width_) {
        // The first box may be entered in the middle: with a factor of 4 and x at 5, it ends at 8.
        const int boxEnd = std::min(width_, ((x >> shift) + 1) << shift);
        uint32_t t[4] = {0, 0, 0, 0};
        for (; x < boxEnd; ++x) {
          const uint8_t* p = row + static_cast<size_t>(x) * bytes;
          t[0] += p[0];
          t[1] += p[1];
          t[2] += p[2];
          if (channels == 4) t[3] += p[3];
        }
        // By now x is one past the box, so x - 1 is the column that still belongs to it.
        uint16_t* u = s + ((x - 1) >> shift) * channels;
        for (int c = 0; c < channels; ++c) u[c] = static_cast<uint16_t>(u[c] + t[c]);
      }
      return;
    }
    for (int x = x0; x < width_; x += step) Accumulate(y, x, row + static_cast<size_t>(x) * bpp);
    return;
  }
  uint8_t* d = block_->Row(y);
  if (layout_ == Layout::Index8) {
    for (int x = x0; x < width_; x += step) {
      const uint8_t v = row[x];
      if (bits_ == 8) {
        d[x] = v;
      } else if (bits_ == 4) {
        const int sh = (x & 1) ? 0 : 4;
        // The half byte is cleared before it is set, since Fill or an earlier row may have left a
        // value there; the neighbour's half is kept.
        d[x >> 1] = static_cast<uint8_t>((d[x >> 1] & ~(15 << sh)) | ((v & 15) << sh));
      } else {
        const int sh = 7 - (x & 7);
        d[x >> 3] = static_cast<uint8_t>((d[x >> 3] & ~(1 << sh)) | ((v & 1) << sh));
      }
    }
    return;
  }
  if (step == 1) {
    const size_t bytes = static_cast<size_t>(width_ - x0) * bpp;
    std::memcpy(d + static_cast<size_t>(x0) * bpp, row + static_cast<size_t>(x0) * bpp, bytes);
    // The source's filler byte may hold anything, while opaque 32-bit blocks carry 0 there.
    if (layout_ == Layout::Bgrx32)
      for (int x = x0; x < width_; ++x) d[4 * x + 3] = 0;
    return;
  }
  // Copies pixel by pixel, so that columns written by other passes stay untouched.
  for (int x = x0; x < width_; x += step) {
    std::memcpy(d + static_cast<size_t>(x) * bpp, row + static_cast<size_t>(x) * bpp, static_cast<size_t>(bpp));
    if (layout_ == Layout::Bgrx32) d[4 * x + 3] = 0;
  }
}

// Puts a run of pixels that starts at column x. A run past the right edge is cut, while one that
// starts outside the picture is dropped whole.
void RowReducer::PutSpan(int y, int x, const uint8_t* pixels, int count) {
  if (y < 0 || y >= height_ || x < 0 || x >= width_ || count <= 0) return;
  count = std::min(count, width_ - x);
  const int bpp = PixelBytes(layout_);
  // Only where Put would do nothing but copy: Index8 may need packing, Bgra32 has its alpha
  // watched and Bgrx32 its fourth byte cleared.
  if (factor_ == 1 && layout_ != Layout::Index8 && layout_ != Layout::Bgra32 && layout_ != Layout::Bgrx32) {
    std::memcpy(block_->Row(y) + static_cast<size_t>(x) * bpp, pixels, static_cast<size_t>(count) * bpp);
    return;
  }
  // Put reads the pixels at their own columns: shift the span's start back by x pixels.
  thread_local std::vector<uint8_t> row;
  row.resize(static_cast<size_t>(width_) * bpp);
  std::memcpy(row.data() + static_cast<size_t>(x) * bpp, pixels, static_cast<size_t>(count) * bpp);
  const int keepWidth = width_;
  // Narrowing the width for the call makes Put stop at the end of the span; the buffer beyond it,
  // and before x, holds leftovers of earlier calls. The output width is not changed, so the sums
  // are still found correctly.
  width_ = x + count;
  Put(y, row.data(), x, 1);
  width_ = keepWidth;
}

// Finds the palette entry nearest to a colour by squared distance, remembering the answer per cell
// of 4 x 4 x 4 colours. The palette must therefore stay the same between the first lookup and the
// end of Finish.
uint8_t RowReducer::NearestIndex(uint32_t bgr) {
  const int b = bgr & 255, g = (bgr >> 8) & 255, r = (bgr >> 16) & 255;
  const int key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
  // Six bits per channel make 2^18 cells; -1 marks one not yet searched. The table is made only
  // when a lookup needs it.
  if (nearest_.empty()) nearest_.assign(1 << 18, -1);
  if (nearest_[key] < 0) {
    // Measures from the middle of the cell, 201 becoming 202, so the answer does not depend on
    // which of its colours came first.
    const int cr = (r & ~3) | 2, cg = (g & ~3) | 2, cb = (b & ~3) | 2;
    const int entries = 1 << bits_;
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < entries; ++i) {
      const uint32_t c = block_->palette[i];
      const int dr = static_cast<int>((c >> 16) & 255) - cr, dg = static_cast<int>((c >> 8) & 255) - cg,
                db = static_cast<int>(c & 255) - cb;
      const int distance = dr * dr + dg * dg + db * db;
      // The strict comparison gives a tie to the lower index.
      if (distance < bestDistance) bestDistance = distance, best = i;
    }
    nearest_[key] = static_cast<int16_t>(best);
  }
  return static_cast<uint8_t>(nearest_[key]);
}

// Turns the sums into pixels when reducing, and hands the block over to the caller. Null if Start
// failed. It ends the picture: another one needs a new Start.
PixelBlockPtr RowReducer::Finish(bool* hasAlpha) {
  if (!block_) return nullptr;
  const bool alpha = layout_ == Layout::Bgra32 && translucent_;
  if (factor_ > 1) {
    const int shift = Shift(factor_);
    const int channels = Channels();
    // A plain grey ramp skips the palette search, whose 4-wide cells would cost precision; the
    // average is the index.
    const bool grey = layout_ == Layout::Index8 && bits_ == 8 && IdentityGrey(block_->palette);
    for (int oy = 0; oy < outHeight_; ++oy) {
      const int bh = std::min(factor_, height_ - (oy << shift));
      uint8_t* d = block_->Row(oy);
      const uint16_t* s = &sums_[static_cast<size_t>(oy) * outWidth_ * channels];
      for (int ox = 0; ox < outWidth_; ++ox, s += channels) {
        // The same pixel count that Fill uses, smaller for boxes on the right and bottom edges.
        const uint32_t n = static_cast<uint32_t>(bh * std::min(factor_, width_ - (ox << shift)));
        uint32_t v[4];
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
        for (int c = 0; c < channels; ++c) v[c] = (s[c] + n / 2) / n;
        switch (layout_) {
          case Layout::Index8: {
            const uint8_t index = grey ? static_cast<uint8_t>((v[0] + v[1] + v[2]) / 3)
                                       : NearestIndex(v[0] | (v[1] << 8) | (v[2] << 16));
            // When reducing, nothing has written to the block before this point, so packed indices
            // can be ORed in, provided it was created zeroed.
            if (bits_ == 8) d[ox] = index;
            else if (bits_ == 4) d[ox >> 1] |= static_cast<uint8_t>((index & 15) << ((ox & 1) ? 0 : 4));
            else d[ox >> 3] |= static_cast<uint8_t>((index & 1) << (7 - (ox & 7)));
            break;
          }
          case Layout::Rgb555: {
            const uint32_t p = v[0] | (v[1] << 5) | (v[2] << 10);
            d[2 * ox] = static_cast<uint8_t>(p);
            d[2 * ox + 1] = static_cast<uint8_t>(p >> 8);
            break;
          }
          case Layout::Bgr24:
            d[3 * ox] = static_cast<uint8_t>(v[0]);
            d[3 * ox + 1] = static_cast<uint8_t>(v[1]);
            d[3 * ox + 2] = static_cast<uint8_t>(v[2]);
            break;
          default:
            d[4 * ox] = static_cast<uint8_t>(v[0]);
            d[4 * ox + 1] = static_cast<uint8_t>(v[1]);
            d[4 * ox + 2] = static_cast<uint8_t>(v[2]);
            d[4 * ox + 3] = alpha ? static_cast<uint8_t>(v[3]) : 0;
            break;
        }
      }
    }
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<uint16_t>().swap(sums_);
    std::vector<int16_t>().swap(nearest_);
  } else if (layout_ == Layout::Bgra32 && !alpha) {
    // At full size Put copied the 255s of an opaque picture as they came; they become 0 here, as
    // the reduced path does when it writes its pixels.
    for (int y = 0; y < outHeight_; ++y) {
      uint8_t* d = block_->Row(y);
      for (int x = 0; x < outWidth_; ++x) d[4 * x + 3] = 0;
    }
  }
  if (hasAlpha) *hasAlpha = alpha;
  return std::move(block_);
}

}  // namespace codecs
