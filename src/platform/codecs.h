// The image codec service: decoder and encoder descriptors, decoding picture files into pixel blocks
// and encoding pixel blocks into files (Qt image I/O, libjpeg-turbo for JPEG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/decode_result.h"
#include "platform/metadata.h"
#include "platform/pixel_block.h"

struct CodecDescriptor {
  ImageFormat format = ImageFormat::Other;
  std::string description;  // names the format, e.g. "JPEG"
  std::string patterns;     // "*.JPG;*.JPEG;*.JPE;*.JFIF": "*." + extension in capitals, ";"-separated
  std::string codecId;      // chooses the encoder in EncodePictureFile
};

// The decoders, always in the order BMP, JPEG, GIF, TIFF, PNG, ICO, WEBP, HEIF, AVIF, JXL; a format whose Qt plugin
// is missing is left out. Built once; the reference stays valid for the whole run.
const std::vector<CodecDescriptor>& ImageDecoders();
// The encoders, in the same order, of the formats that can be written.
const std::vector<CodecDescriptor>& ImageEncoders();
// The first encoder, in that order, with a pattern whose extension (from its last dot) equals ext,
// ignoring letter case; null for none, and for an empty ext.
const CodecDescriptor* EncoderForExtension(const std::string& ext);

// Largest picture decoded: no side above kMaxPictureSide and at most kMaxPixelBlockBytes as
// 32-bit pixels. Larger ones are refused from their header, before any pixel memory is taken.
constexpr int kMaxPictureSide = 30000;
bool PictureSizeAllowed(int64_t width, int64_t height);

// JPEG quality used by the JPEG encoder (0-100), with full-resolution chroma so that overlay text
// keeps clean coloured edges.
constexpr int kJpegQuality = 92;

// What a picture file's header declares, read without decoding it.
struct PictureHeader {
  ImageFormat format = ImageFormat::Other;
  int width = 0;  // stored size; 0 when the header does not tell or is not understood
  int height = 0;
  uint64_t fileBytes = 0;  // the file's size
};

// Reads the header of the file at path. False with a reason when the declared picture is larger
// than allowed or than the file's data could possibly fill (a bomb); true otherwise, also for
// headers it does not understand (the decoder judges those).
bool ProbePictureHeader(const std::string& path, PictureHeader& header, std::string* why = nullptr);
// The memory a decode of that picture at sizeHint and the engine's load of it take, estimated
// generously from the header.
size_t DecodeMemoryNeed(const PictureHeader& header, int sizeHint);

// Decodes the first frame or page of the picture file at path (the file system's bytes, valid
// text or not), recognised by its content,
// turned upright by its EXIF orientation. Pixel formats: indexed pictures stay indexed with their
// palette (fourth byte 0), 16-bit 5-5-5 and 24-bit RGB stay as they are, 32-bit RGB and
// straight-alpha pictures are copied, every other layout is converted to 32 bits with or without
// alpha; an 8-bit greyscale picture comes as 8-bit indexed with the grey palette.
// sizeHint > 0 lets the decoder reduce the picture by 2, 4 or 8 (the largest whose longer side is
// still >= sizeHint; for JPEG the largest at which the picture itself, not its partial last
// block, still spans sizeHint pixels): JPEG by DCT scaling, the other formats by averaging boxes of pixels while
// the rows are read, so that no full-size copy is ever held. A picture declaring more pixels
// than its data could fill is refused from its header. On failure returns false, leaves out empty and puts a reason into why (if
// given); nothing is shown to the user.
bool DecodePictureFile(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why = nullptr);
// The same, with the file opened and read once for everything the program takes from it: the
// pixels, the embedded colour profile and the metadata, or the kind of failure.
// With fitAbove > 0, a copy above the working size fitAbove comes fitted to its working size
// (DecodedPicture::fitted; see FitsAbove in platform/work_fit.h) where the picture is opaque; a
// planner may narrow it to the part an output shows (DecodedPicture::cropped; JPEG files that
// need no turn).
DecodeResult DecodePicture(const std::string& path, int sizeHint, int fitAbove = 0,
                           const RegionPlanner* planner = nullptr);

// Writes block (bottom-up or top-down, any depth the blocks have) to path (the file system's bytes) with the encoder
// named by codecId. A 32-bit block with hasAlpha is written as straight-alpha ARGB where the format
// keeps alpha (PNG, TIFF, WebP; GIF keeps pixels below half alpha as transparent), else its colour only. The file appears
// under path only when complete: on failure an existing file at path is untouched and no temporary
// file is left. Returns false with the reason in why (if given): the encoder's text, or the
// system's for the write ("No space left on device").
bool EncodePictureFile(const std::string& path, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       std::string* why = nullptr);
// The same, with the source's metadata written into the file where the format carries EXIF (JPEG,
// TIFF, PNG, WebP) before it reaches the disk, and optionally the written file's modification
// time set to the date taken.
bool EncodePictureFile(const std::string& path, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       const OutputMetadata& metadata, std::string* why = nullptr);

// Writes bytes that are already a whole file (a panel's raw picture) to path with the same
// guarantee: the complete file appears, or an existing one stays untouched.
bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr);

// How a write treats what its name already holds.
enum class WriteMode {
  FollowLink,  // replaces a file; through a link, the file the link names (the program's confirmed overwrite)
  Replace,     // replaces whatever the name holds, a link itself rather than its file
  Claim,       // takes only a free name: at a taken one it tries the alternatives, else fails (EEXIST)
};

// Where a write goes. The name is decided when the complete file is linked in, so that a file
// or link that appears at it meanwhile is never replaced or followed unless the mode says so.
struct WritePlace {
  int folder = -1;        // an open folder (O_DIRECTORY) holding name; -1: name is a path
  std::string name;       // in: the wanted name; out: the name written (a claim may take an alternative)
  WriteMode mode = WriteMode::FollowLink;
  // For a claim: the name to try after the n-th clash (n = 1, 2, ...); none: a clash fails.
  std::function<std::string(int)> alternative;
  bool nameless = true;   // false: always through a temporary name (as where there are no nameless files)
  bool clashed = false;   // out: the wanted name was taken
};

// The same as EncodePictureFile and WriteDataFile, into a place.
bool WriteDataFile(WritePlace& place, const std::vector<uint8_t>& bytes, std::string* why = nullptr);
bool EncodePictureFile(WritePlace& place, const std::string& codecId, const PixelBlock& block, bool hasAlpha,
                       const OutputMetadata& metadata, std::string* why = nullptr);

// An output folder opened once: every write through it lands in that folder, even if its path is
// later swapped for a link or another folder.
class OutputFolder {
 public:
  explicit OutputFolder(const std::string& path);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  std::string Error() const;  // the system's reason when it could not be opened

 private:
  int fd_;
  int error_;
};

// Removes the temporary files in the open folder that writes of processes now gone left behind
// (a process killed mid-write cannot remove its own).
void RemoveStaleTemporaryFiles(int folder);

// Removes the temporary names of writes in progress (they exist only while an existing file is
// being replaced, or where the file system has no nameless files). Safe in a signal handler.
void RemovePendingTemporaryFiles();
// For the front ends' start: at exit and on SIGINT, SIGTERM and SIGHUP (unless ignored) the
// pending temporary names are removed, and the signal then ends the process as it would have;
// SIGXFSZ is ignored, so that a file-size limit fails the write with its reason instead of ending
// the process.
void InstallTemporaryFileCleanup();

// The embedded ICC profile of the picture file at path, by the registry's row for its content (for
// HEIF and AVIF one built from an nclx description that is not sRGB); empty when it has none.
std::vector<uint8_t> ReadPictureProfile(const std::string& path);
