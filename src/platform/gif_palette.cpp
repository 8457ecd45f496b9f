// GIF palettes: the exact colour set, the histogram, median cut and k-means, the nearest-colour
// search and the serpentine error diffusion.
#include "platform/gif_palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Weights of the colour distance (red 2, green 4, blue 3): the eye tells greens apart best.
constexpr int kWeightR = 2, kWeightG = 4, kWeightB = 3;
constexpr int kWeight[3] = {kWeightR, kWeightG, kWeightB};

// A pixel this close to a palette colour (about one level per channel) takes it without
// dithering: that is what keeps flat areas free of scattered dots.
constexpr int kFlatDistance = kWeightR + kWeightG + kWeightB;

// Largest error a pixel carries in from its neighbours, in levels; more only smears colour
// across hard edges.
constexpr int kMaxCarry = 48;

constexpr int kAlphaThreshold = 128;

int Distance(int dr, int dg, int db) { return kWeightR * dr * dr + kWeightG * dg * dg + kWeightB * db * db; }

int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
uint32_t Pack(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// Pixel bytes are B, G, R, A.
uint32_t RgbAt(const uint8_t* p) { return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }

uint32_t Mix(uint32_t key) { return key * 2654435761u; }

// ---------------------------------------------------------------------------------------------
// Exact palette

}  // namespace

// Open-addressed set of up to 256 colours with their indices.
class SmallColourSet {
 public:
  // False when the colour is new and the set already holds limit colours.
  bool Insert(uint32_t colour, size_t limit, std::vector<uint32_t>& order) {
    size_t slot = Slot(colour);
    while (keys_[slot] != 0) {
      if (keys_[slot] == colour + 1) return true;
      slot = (slot + 1) & (kSize - 1);
    }
    if (order.size() >= limit) return false;
    keys_[slot] = colour + 1;
    index_[slot] = static_cast<uint8_t>(order.size());
    order.push_back(colour);
    return true;
  }
  // Index of a colour known to be in the set.
  uint8_t Find(uint32_t colour) const {
    size_t slot = Slot(colour);
    while (keys_[slot] != colour + 1) slot = (slot + 1) & (kSize - 1);
    return index_[slot];
  }

 private:
  static constexpr size_t kSize = 1024;  // at most a quarter full, so probes stay short
  static size_t Slot(uint32_t colour) { return Mix(colour) >> 22; }
  std::array<uint32_t, kSize> keys_{};  // colour + 1; 0 = empty
  std::array<uint8_t, kSize> index_{};
};

namespace {

bool Transparent(const uint8_t* p, bool alpha) { return alpha && p[3] < kAlphaThreshold; }

// Collects the opaque colours in order of appearance while there are at most 256; notes whether
// any pixel is transparent. False once a 257th colour turns up (the scan then stops).
bool CollectExactColours(const PixelBlock& b, bool alpha, SmallColourSet& set, std::vector<uint32_t>& colours,
                         bool& anyTransparent) {
  anyTransparent = false;
  const int w = b.width, h = b.AbsHeight();
  uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b.Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + 4 * x;
      if (Transparent(p, alpha)) {
        anyTransparent = true;
        continue;
      }
      const uint32_t c = RgbAt(p);
      // Runs of one colour are the rule in pictures this small in colours.
      if (c == last) continue;
      last = c;
      if (!set.Insert(c, 256, colours)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Quantisation: histogram at 6 bits per channel, median cut, k-means

struct Bin {
  int mean[3];       // r, g, b of the pixels in the bin
  uint64_t sum[3];
  uint32_t count;
  uint32_t only;     // the bin's colour when all its pixels share one
  bool mixed;
};

uint32_t BinKey(uint32_t c) { return ((c >> 18) & 0x3F) << 12 | ((c >> 10) & 0x3F) << 6 | ((c >> 2) & 0x3F); }

std::vector<Bin> BuildHistogram(const PixelBlock& b, bool alpha, bool& anyTransparent) {
  struct Cell {
    uint64_t sum[3];
    uint32_t count;
    uint32_t first;  // bit 31: more than one colour
  };
  std::vector<Cell> cells(size_t(1) << 18, Cell{{0, 0, 0}, 0, 0});
  anyTransparent = false;
  const int w = b.width, h = b.AbsHeight();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b.Row(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + 4 * x;
      if (Transparent(p, alpha)) {
        anyTransparent = true;
        continue;
      }
      const uint32_t c = RgbAt(p);
      Cell& cell = cells[BinKey(c)];
      if (cell.count == 0) cell.first = c;
      else if ((cell.first & 0x7FFFFFFFu) != c) cell.first |= 0x80000000u;
      ++cell.count;
      cell.sum[0] += uint32_t(Red(c));
      cell.sum[1] += uint32_t(Green(c));
      cell.sum[2] += uint32_t(Blue(c));
    }
  }
  std::vector<Bin> bins;
  for (const Cell& cell : cells) {
    if (cell.count == 0) continue;
    Bin bin{};
    for (int k = 0; k < 3; ++k) {
      bin.sum[k] = cell.sum[k];
      bin.mean[k] = static_cast<int>((cell.sum[k] + cell.count / 2) / cell.count);
    }
    bin.count = cell.count;
    bin.only = cell.first & 0x7FFFFFFFu;
    bin.mixed = (cell.first & 0x80000000u) != 0;
    bins.push_back(bin);
  }
  return bins;
}

// Weighted sum of squared deviations of a set of bins, from its moments.
struct Moments {
  double n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  void Add(const Bin& b) {
    n += b.count;
    for (int k = 0; k < 3; ++k) {
      s[k] += double(b.count) * b.mean[k];
      q[k] += double(b.count) * b.mean[k] * b.mean[k];
    }
  }
  double Sse(int k) const { return n > 0 ? kWeight[k] * (q[k] - s[k] * s[k] / n) : 0; }
  double Sse() const { return Sse(0) + Sse(1) + Sse(2); }
};

struct Box {
  size_t begin, end;
  double sse;
};

Moments BoxMoments(const std::vector<Bin>& bins, size_t begin, size_t end) {
  Moments m;
  for (size_t i = begin; i < end; ++i) m.Add(bins[i]);
  return m;
}

// Splits the box with the largest error until there are maxColours boxes or none can be split;
// each split runs along the channel of largest weighted spread, at the place that leaves the
// least error in the two halves.
std::vector<Box> MedianCut(std::vector<Bin>& bins, size_t maxColours) {
  std::vector<Box> boxes{{0, bins.size(), BoxMoments(bins, 0, bins.size()).Sse()}};
  std::vector<Moments> prefix;
  while (boxes.size() < maxColours) {
    size_t pick = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].end - boxes[i].begin > 1 && boxes[i].sse > 0 && (pick == boxes.size() || boxes[i].sse > boxes[pick].sse))
        pick = i;
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    const Moments all = BoxMoments(bins, box.begin, box.end);
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (all.Sse(k) > all.Sse(axis)) axis = k;
    // A total order, so that the result never depends on the sort's handling of ties.
    std::sort(bins.begin() + box.begin, bins.begin() + box.end, [axis](const Bin& a, const Bin& b) {
      for (int k = 0; k < 3; ++k) {
        const int ka = (axis + k) % 3;
        if (a.mean[ka] != b.mean[ka]) return a.mean[ka] < b.mean[ka];
      }
      return a.only < b.only;
    });
    const size_t len = box.end - box.begin;
    prefix.assign(len + 1, Moments{});
    for (size_t i = 0; i < len; ++i) {
      prefix[i + 1] = prefix[i];
      prefix[i + 1].Add(bins[box.begin + i]);
    }
    size_t cut = 0;
    double best = 0;
    for (size_t i = 1; i < len; ++i) {
      if (bins[box.begin + i].mean[axis] == bins[box.begin + i - 1].mean[axis]) continue;
      Moments right;
      right.n = all.n - prefix[i].n;
      for (int k = 0; k < 3; ++k) {
        right.s[k] = all.s[k] - prefix[i].s[k];
        right.q[k] = all.q[k] - prefix[i].q[k];
      }
      const double sse = prefix[i].Sse() + right.Sse();
      if (cut == 0 || sse < best) {
        cut = i;
        best = sse;
      }
    }
    if (cut == 0) {
      boxes[pick].sse = 0;  // cannot happen with a spread on the axis; guards the loop
      continue;
    }
    const size_t mid = box.begin + cut;
    boxes[pick] = Box{box.begin, mid, BoxMoments(bins, box.begin, mid).Sse()};
    boxes.push_back(Box{mid, box.end, BoxMoments(bins, mid, box.end).Sse()});
  }
  return boxes;
}

// Nearest palette entry under the weighted distance, exactly. The colour cube is cut into cells;
// each cell keeps, once asked, the entries that can be nearest to some colour in it (those not
// farther from the cell than the best entry's farthest corner), so that a search looks at a
// handful of entries instead of all. Fine cells (8 levels a side) pick their entries from those
// of the coarse cell (32 levels) around them, which holds every entry that can win there.
class NearestColour {
 public:
  NearestColour(const std::vector<uint32_t>& colours, size_t count)
      : coarse_(kCoarseCells, Cell{0, 0, false}), fine_(kFineCells, Cell{0, 0, false}) {
    for (size_t i = 0; i < count; ++i) {
      c_[0][i] = Red(colours[i]);
      c_[1][i] = Green(colours[i]);
      c_[2][i] = Blue(colours[i]);
      all_.push_back(static_cast<uint8_t>(i));
    }
  }
  int Find(int r, int g, int b) {
    Cell& fine = fine_[CellIndex(r, g, b, kFineBits)];
    if (!fine.built) {
      Cell& coarse = coarse_[CellIndex(r, g, b, kCoarseBits)];
      if (!coarse.built) Build(coarse, r, g, b, kCoarseBits, all_.data(), all_.size(), coarseList_);
      Build(fine, r, g, b, kFineBits, coarseList_.data() + coarse.begin, coarse.count, fineList_);
    }
    int best = 0, bestDistance = 1 << 30;
    for (uint32_t k = fine.begin; k < fine.begin + fine.count; ++k) {
      const int i = fineList_[k];
      const int d = Distance(r - c_[0][i], g - c_[1][i], b - c_[2][i]);
      // Candidates are in index order: ties go to the lowest index, as in a full search.
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  }

 private:
  static constexpr int kCoarseBits = 3, kFineBits = 5;
  static constexpr size_t kCoarseCells = size_t(1) << (3 * kCoarseBits);
  static constexpr size_t kFineCells = size_t(1) << (3 * kFineBits);
  struct Cell {
    uint32_t begin;  // into the list of its level
    uint16_t count;
    bool built;
  };

  static size_t CellIndex(int r, int g, int b, int bits) {
    const int shift = 8 - bits;
    return (size_t(r >> shift) << (2 * bits)) | (size_t(g >> shift) << bits) | size_t(b >> shift);
  }

  // Appends to list the entries of from (n of them, in index order) that can be nearest to a
  // colour in the cell holding (r, g, b) at the given level.
  void Build(Cell& cell, int r, int g, int b, int bits, const uint8_t* from, size_t n, std::vector<uint8_t>& list) {
    const int shift = 8 - bits, side = 1 << shift;
    const int lo[3] = {(r >> shift) << shift, (g >> shift) << shift, (b >> shift) << shift};
    int nearest[256];
    int bound = 1 << 30;
    for (size_t j = 0; j < n; ++j) {
      const int i = from[j];
      int dmin = 0, dmax = 0;
      for (int k = 0; k < 3; ++k) {
        const int v = c_[k][i], a = lo[k], z = lo[k] + side - 1;
        const int gap = v < a ? a - v : (v > z ? v - z : 0);
        const int far = std::max(std::abs(v - a), std::abs(z - v));
        dmin += kWeight[k] * gap * gap;
        dmax += kWeight[k] * far * far;
      }
      nearest[j] = dmin;
      bound = std::min(bound, dmax);
    }
    cell.begin = static_cast<uint32_t>(list.size());
    for (size_t j = 0; j < n; ++j)
      if (nearest[j] <= bound) list.push_back(from[j]);
    cell.count = static_cast<uint16_t>(list.size() - cell.begin);
    cell.built = true;
  }

  int c_[3][256] = {};
  std::vector<uint8_t> all_;
  std::vector<Cell> coarse_, fine_;
  std::vector<uint8_t> coarseList_, fineList_;
};

// Palette of at most maxColours colours for the opaque pixels of the block.
std::vector<uint32_t> QuantisedColours(std::vector<Bin>& bins, size_t maxColours) {
  const std::vector<Box> boxes = MedianCut(bins, maxColours);
  std::vector<uint32_t> colours;
  for (const Box& box : boxes) {
    uint64_t n = 0, s[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      n += bins[i].count;
      for (int k = 0; k < 3; ++k) s[k] += bins[i].sum[k];
    }
    colours.push_back(Pack(int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n)));
  }
  // A few k-means rounds move the colours to the centres of the pixels that use them; the boxes
  // alone leave them off-centre where the colours of a box are unevenly spread.
  struct Cluster {
    uint64_t n, s[3];
    uint32_t heaviest;  // count of its heaviest single-colour bin
    uint32_t exact;     // that bin's colour
  };
  std::vector<Cluster> clusters(colours.size());
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    NearestColour nearest(colours, colours.size());
    std::fill(clusters.begin(), clusters.end(), Cluster{0, {0, 0, 0}, 0, 0});
    for (const Bin& bin : bins) {
      Cluster& c = clusters[nearest.Find(bin.mean[0], bin.mean[1], bin.mean[2])];
      c.n += bin.count;
      for (int k = 0; k < 3; ++k) c.s[k] += bin.sum[k];
      if (!bin.mixed && bin.count > c.heaviest) {
        c.heaviest = bin.count;
        c.exact = bin.only;
      }
    }
    for (size_t i = 0; i < colours.size(); ++i) {
      const Cluster& c = clusters[i];
      if (c.n == 0) continue;
      colours[i] = Pack(int((c.s[0] + c.n / 2) / c.n), int((c.s[1] + c.n / 2) / c.n), int((c.s[2] + c.n / 2) / c.n));
    }
  }
  // A colour that covers most of its cluster by itself (a flat background, a text colour) is
  // taken exactly, so that its area comes back unchanged.
  for (size_t i = 0; i < colours.size(); ++i)
    if (clusters[i].n > 0 && uint64_t(clusters[i].heaviest) * 2 >= clusters[i].n) colours[i] = clusters[i].exact;
  return colours;
}

bool IndexExact(const PixelBlock& b, bool alpha, const SmallColourSet& set, const GifPalette& palette,
                const GifRowSink& put) {
  std::vector<uint8_t> indices(static_cast<size_t>(b.width));
  for (int y = 0; y < b.AbsHeight(); ++y) {
    const uint8_t* row = b.Row(y);
    uint32_t last = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (int x = 0; x < b.width; ++x) {
      const uint8_t* p = row + 4 * x;
      if (Transparent(p, alpha)) {
        indices[x] = static_cast<uint8_t>(palette.transparent);
        continue;
      }
      const uint32_t c = RgbAt(p);
      if (c != last) {
        last = c;
        lastIndex = set.Find(c);
      }
      indices[x] = lastIndex;
    }
    if (!put(indices)) return false;
  }
  return true;
}

int CarriedError(int sixteenths) {
  // Rounded to whole levels; the shift floors, also for negative sums.
  return std::clamp((sixteenths + 8) >> 4, -kMaxCarry, kMaxCarry);
}

bool IndexDithered(const PixelBlock& b, bool alpha, const GifPalette& palette, size_t opaqueCount,
                   const GifRowSink& put) {
  const int w = b.width, h = b.AbsHeight();
  NearestColour nearest(palette.colours, opaqueCount);
  // Errors in sixteenths of a level for this row and the next, one pixel of margin each side.
  std::vector<std::array<int, 3>> here(size_t(w) + 2, {0, 0, 0}), below(size_t(w) + 2, {0, 0, 0});
  std::vector<uint8_t> indices(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b.Row(y);
    // Serpentine order, so that the error does not drift to one side.
    const bool backwards = (y & 1) != 0;
    const int step = backwards ? -1 : 1;
    for (int i = 0; i < w; ++i) {
      const int x = backwards ? w - 1 - i : i;
      const uint8_t* p = row + 4 * x;
      if (Transparent(p, alpha)) {
        indices[x] = static_cast<uint8_t>(palette.transparent);
        continue;
      }
      const int r = p[2], g = p[1], bl = p[0];
      const int plain = nearest.Find(r, g, bl);
      const uint32_t pc = palette.colours[plain];
      if (Distance(r - Red(pc), g - Green(pc), bl - Blue(pc)) <= kFlatDistance) {
        indices[x] = static_cast<uint8_t>(plain);
        continue;
      }
      const std::array<int, 3>& carried = here[x + 1];
      const int tr = std::clamp(r + CarriedError(carried[0]), 0, 255);
      const int tg = std::clamp(g + CarriedError(carried[1]), 0, 255);
      const int tb = std::clamp(bl + CarriedError(carried[2]), 0, 255);
      const int q = nearest.Find(tr, tg, tb);
      indices[x] = static_cast<uint8_t>(q);
      const uint32_t qc = palette.colours[q];
      const int e[3] = {tr - Red(qc), tg - Green(qc), tb - Blue(qc)};
      for (int k = 0; k < 3; ++k) {
        here[x + 1 + step][k] += e[k] * 7;
        below[x + 1 - step][k] += e[k] * 3;
        below[x + 1][k] += e[k] * 5;
        below[x + 1 + step][k] += e[k];
      }
    }
    if (!put(indices)) return false;
    here.swap(below);
    std::fill(below.begin(), below.end(), std::array<int, 3>{0, 0, 0});
  }
  return true;
}

}  // namespace

GifIndexer::GifIndexer(const PixelBlock& block, bool hasAlpha) : block_(block), alpha_(hasAlpha) {
  auto set = std::make_unique<SmallColourSet>();
  std::vector<uint32_t> exact;
  bool anyTransparent = false;
  const bool few = CollectExactColours(block, hasAlpha, *set, exact, anyTransparent);
  if (few && exact.size() + (anyTransparent ? 1 : 0) <= 256) {
    palette_.colours = exact;
    exact_ = std::move(set);
  } else {
    set.reset();
    std::vector<Bin> bins = BuildHistogram(block, hasAlpha, anyTransparent);
    palette_.colours = QuantisedColours(bins, anyTransparent ? 255 : 256);
  }
  opaqueCount_ = palette_.colours.size();
  if (anyTransparent) {
    palette_.transparent = static_cast<int>(opaqueCount_);
    palette_.colours.push_back(0);
  }
}

GifIndexer::~GifIndexer() = default;

bool GifIndexer::IndexRows(const GifRowSink& put) const {
  if (exact_) return IndexExact(block_, alpha_, *exact_, palette_, put);
  return IndexDithered(block_, alpha_, palette_, opaqueCount_, put);
}
