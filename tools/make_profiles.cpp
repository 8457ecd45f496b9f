// Writes the built-in ICC v2 profiles 131.icc (Lab colour space) and 132.icc (RGB display), deterministically.
// Usage:
//   c++ -std=c++20 -O2 tools/make_profiles.cpp -o make_profiles && ./make_profiles resources/profiles
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Grows a byte buffer in big-endian order, whatever the byte order of the host, as ICC data
// requires. Values are appended except through Put32At, which patches fields whose value is known
// only later.
class Writer {
 public:
  // Keeps only the low 8 bits, which U16 relies on: 0x0233 goes out as 02 then 33.
  void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) { U8(v >> 8); U8(v); }
  void U32(uint32_t v) { U16(v >> 16); U16(v & 0xFFFF); }
  void Sig(const char* s) { for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(s[i])); }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void Align4() { while (bytes.size() % 4) U8(0); }
  // Overwrites four bytes that must already exist; the buffer is not grown here.
  void Put32At(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  std::vector<uint8_t> bytes;
};

// Signatures must have at least four characters, and element must be a valid index into the list
// passed to Profile, which does not check it.
struct Tag {
  const char* signature;
  int element;  // index into the data elements; tags may share one
};

// textDescriptionType with an ASCII text and empty Unicode and ScriptCode parts.
std::vector<uint8_t> TextDescription(const std::string& text) {
  Writer w;
  w.Sig("desc");
  w.U32(0);
  // The count includes the terminating NUL, so "sRGB" gives 5.
  w.U32(static_cast<uint32_t>(text.size() + 1));
  for (char c : text) w.U8(static_cast<uint8_t>(c));
  w.U8(0);
  w.U32(0);  // Unicode language
  w.U32(0);  // Unicode count
  w.U16(0);  // ScriptCode code
  w.U8(0);   // ScriptCode count
  w.Zeros(67);
  return w.bytes;
}

// Stores no length of its own; a reader gets it from the element size in the tag table.
std::vector<uint8_t> Text(const std::string& text) {
  Writer w;
  w.Sig("text");
  w.U32(0);
  for (char c : text) w.U8(static_cast<uint8_t>(c));
  w.U8(0);
  return w.bytes;
}

// Arguments are raw s15Fixed16 numbers, so 0x10000 is 1.0 and 0xF6D6 about 0.9642.
std::vector<uint8_t> Xyz(uint32_t x, uint32_t y, uint32_t z) {
  Writer w;
  w.Sig("XYZ ");
  w.U32(0);
  w.U32(x);
  w.U32(y);
  w.U32(z);
  return w.bytes;
}

// A curve count of 1 means the single entry is a u8Fixed8 exponent: 0x0233 is 563/256, about 2.2.
std::vector<uint8_t> Gamma(uint32_t u8f8) {
  Writer w;
  w.Sig("curv");
  w.U32(0);
  w.U32(1);
  w.U16(u8f8);
  return w.bytes;
}

// lut16Type identity for 3 channels: identity matrix, two-entry tables, 2 x 2 x 2 grid whose
// entries are their own corner coordinates.
std::vector<uint8_t> IdentityLut16() {
  Writer w;
  w.Sig("mft2");
  w.U32(0);
  w.U8(3);
  w.U8(3);
  w.U8(2);
  w.U8(0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) w.U32(r == c ? 0x10000 : 0);
  w.U16(2);
  w.U16(2);
  for (int c = 0; c < 3; ++c) { w.U16(0); w.U16(0xFFFF); }
  // The first channel varies slowest, as the format demands: i=1, j=0, k=1 stores FFFF, 0, FFFF.
  // Interpolating between such corners returns the input.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) { w.U16(i ? 0xFFFF : 0); w.U16(j ? 0xFFFF : 0); w.U16(k ? 0xFFFF : 0); }
  for (int c = 0; c < 3; ++c) { w.U16(0); w.U16(0xFFFF); }
  return w.bytes;
}

// Lays out header, tag table, then elements. The table is reserved as zeros first because offsets
// are known only once the elements are placed.
std::vector<uint8_t> Profile(const char* cls, const char* space, const char* pcs, const std::vector<Tag>& tags,
                             const std::vector<std::vector<uint8_t>>& elements) {
  Writer w;
  w.U32(0);  // size, filled in below
  w.U32(0);  // preferred module: any
  w.U32(0x02000000);
  w.Sig(cls);
  w.Sig(space);
  w.Sig(pcs);
  // Fixed creation date so that the output never changes: 2024-01-01 00:00:00.
  w.U16(2024); w.U16(1); w.U16(1); w.U16(0); w.U16(0); w.U16(0);
  w.Sig("acsp");
  w.U32(0);  // platform
  w.U32(0);  // flags
  w.U32(0);  // manufacturer
  w.U32(0);  // model
  w.Zeros(8);  // attributes
  w.U32(0);  // perceptual
  w.U32(0xF6D6); w.U32(0x10000); w.U32(0xD32D);  // D50
  w.Sig("VLLR");
  // Pads the 84 bytes written so far to the fixed 128-byte header; offsets count from the start of
  // the profile.
  w.Zeros(128 - w.bytes.size());

  w.U32(static_cast<uint32_t>(tags.size()));
  const size_t table = w.bytes.size();
  w.Zeros(tags.size() * 12);
  std::vector<size_t> offsets;
  for (size_t i = 0; i < elements.size(); ++i) {
    // Padding goes before each element and is not counted in its size: the 95-byte "sRGB"
    // description at 240 ends at 335, and the next element starts at 336.
    w.Align4();
    offsets.push_back(w.bytes.size());
    w.bytes.insert(w.bytes.end(), elements[i].begin(), elements[i].end());
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    const size_t at = table + i * 12;
    for (int k = 0; k < 4; ++k) w.bytes[at + k] = static_cast<uint8_t>(tags[i].signature[k]);
    // Tags naming the same element get the same offset and size, so the data is stored once.
    w.Put32At(at + 4, static_cast<uint32_t>(offsets[tags[i].element]));
    w.Put32At(at + 8, static_cast<uint32_t>(elements[tags[i].element].size()));
  }
  w.Put32At(0, static_cast<uint32_t>(w.bytes.size()));
  return w.bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that it happens even after a short write; it can also fail itself when
  // buffered data is flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "resources/profiles";

  // The three colorants add up to about the D50 white of the header, with Y exactly 0x10000. All
  // three TRC tags share element 5.
  const std::vector<uint8_t> rgb = Profile(
      "mntr", "RGB ", "XYZ ",
      {{"desc", 0}, {"rXYZ", 1}, {"gXYZ", 2}, {"bXYZ", 3}, {"rTRC", 5}, {"gTRC", 5}, {"bTRC", 5}, {"wtpt", 4},
       {"cprt", 6}},
      {TextDescription("sRGB"), Xyz(0x6FA4, 0x38F6, 0x038F), Xyz(0x6296, 0xB787, 0x18DC), Xyz(0x24A2, 0x0F83, 0xB6CF),
       Xyz(0xF354, 0x10000, 0x116CF), Gamma(0x0233), Text("Public domain data.")});

  // One table serves both directions because the identity is its own inverse.
  const std::vector<uint8_t> lab = Profile(
      "spac", "Lab ", "Lab ", {{"desc", 0}, {"A2B0", 1}, {"B2A0", 1}, {"wtpt", 2}, {"cprt", 3}},
      {TextDescription("Lab"), IdentityLut16(), Xyz(0xF6D6, 0x10000, 0xD32D),
       Text("Identity Lab colour-space profile: both lookup tables hand every Lab value on unchanged. All rights waived.")});

  // Guards the layout before anything is written. For RGB: 128 header + 4 count + 9 * 12 table =
  // 240, and the padded elements end at 460. Changing a text or tag means updating these sizes.
  if (rgb.size() != 460 || lab.size() != 548) {
    std::fprintf(stderr, "unexpected profile sizes %zu and %zu\n", rgb.size(), lab.size());
    return 1;
  }
  // The directory must already exist. If the second write fails, 132.icc stays behind.
  if (!WriteFile(dir + "/132.icc", rgb) || !WriteFile(dir + "/131.icc", lab)) {
    std::fprintf(stderr, "cannot write the profiles into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
