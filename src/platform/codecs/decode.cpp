// Decoding a picture file: read once, its format recognised by the registry from its content, its
// size checked, decoded, and its colour profile and metadata taken from the same bytes.
#include "platform/codecs/codec_parts.h"
#include "platform/codecs/row_reducer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace codecs {

// Only a mapping needs releasing by hand: a file read into memory belongs to owned_, which frees
// itself, and data_ merely points into it.
FileBytes::~FileBytes() {
  if (mapped_ && data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

// Files above kReadWholeLimit are mapped, smaller ones copied into owned_. The limit caps the
// bytes made available, while fileSize_ keeps the full size on disk: with a limit of 64, a
// 1000-byte file offers at most 64 bytes but still reports 1000. An empty file succeeds with
// nothing loaded.
bool FileBytes::Read(const std::string& path, size_t limit) {
  // Non-blocking, so that a FIFO or device named like a picture cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // A FIFO or device can get through the non-blocking open, so it is turned away here, before its
  // size is relied on.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  fileSize_ = static_cast<uint64_t>(st.st_size);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(fileSize_, limit));
  bool ok = true;
  if (want > kReadWholeLimit) {
    // The mapping outlives the descriptor, so closing fd below does not invalidate data_.
    void* p = ::mmap(nullptr, want, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ok = false;
    } else {
      ::madvise(p, want, MADV_SEQUENTIAL);
      data_ = static_cast<const uint8_t*>(p);
      size_ = want;
      mapped_ = true;
    }
  } else if (want > 0) {
    owned_.reset(new (std::nothrow) uint8_t[want]);
    size_t got = 0;
    while (owned_ && got < want) {
      const ssize_t n = ::read(fd, owned_.get() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a file that shrank while read is taken as far as it went
      got += static_cast<size_t>(n);
    }
    ok = owned_ != nullptr;
    data_ = owned_.get();
    // The count actually read, not the one wanted, so that nobody looks at the unfilled tail of
    // the buffer.
    size_ = got;
  }
  ::close(fd);
  return ok;
}

namespace {

// Wipes the whole result first, the format included, so no half-made picture survives. The detail
// must therefore not refer to a string inside result.
DecodeError Fail(DecodeResult& result, DecodeError kind, const std::string& detail) {
  result = DecodeResult{};
  result.error = kind;
  result.detail = detail;
  return kind;
}

}  // namespace

}  // namespace codecs

using namespace codecs;

DecodeResult DecodePicture(const std::string& path, int sizeHint, int fitAbove, const RegionPlanner* planner) {
  DecodeResult result;
  FileBytes file;
  if (!file.Read(path)) {
    Fail(result, DecodeError::CannotOpen, "cannot open the file");
    return result;
  }
  const FormatRow* row = RowForContent(file.data(), file.size());
  if (!row) {
    Fail(result, DecodeError::UnknownFormat, "not a picture of a known format");
    return result;
  }
  result.format = row->format;
  DecodeFailure failure;
  PictureHeader header;
  header.format = row->format;
  header.fileBytes = file.fileSize();
  if (row->bound && !row->bound(file.data(), file.size(), header, &failure)) {
    Fail(result, failure.kind, failure.detail);
    return result;
  }
  // Starting from NotMine sends a row without a decoder of its own straight to the Qt fallback.
  DecodeOutcome outcome = DecodeOutcome::NotMine;
  // JPEG is called directly because fitAbove and the planner have no place in the call shared by
  // the other decoders.
  if (row->decode == DecodeJpeg)
    outcome = DecodeJpegFitted(file.data(), file.size(), sizeHint, fitAbove, result.picture, &failure, planner);
  else if (row->decode)
    outcome = row->decode(file.data(), file.size(), sizeHint, result.picture, &failure);
  if (outcome == DecodeOutcome::NotMine) {
    // Drops anything the first decoder left behind before Qt fills the same picture.
    result.picture = DecodedPicture{};
    outcome = row->qtRead && DecodeWithQt(*row, file.data(), file.size(), result.picture, &failure)
                  ? DecodeOutcome::Done
                  : DecodeOutcome::Failed;
  }
  if (outcome != DecodeOutcome::Done || !result.picture.block) {
    const ImageFormat format = row->format;
    // A failure without a detail counts as Damaged, since its kind was not explained either.
    Fail(result, failure.detail.empty() ? DecodeError::Damaged : failure.kind,
         failure.detail.empty() ? std::string(row->description) + ": no picture" : failure.detail);
    // Fail cleared the format; it is put back so the caller still learns what the file was.
    result.format = format;
    return result;
  }
  if (fitAbove > 0) FitDecoded(result.picture, sizeHint, fitAbove, planner);
  if (row->profile) {
    if (std::optional<std::vector<uint8_t>> icc = row->profile(file.data(), file.size())) result.iccProfile = std::move(*icc);
  }
  if (row->metadata) result.metadata = row->metadata(file.data(), file.size());
  return result;
}

bool DecodePictureFile(const std::string& path, int sizeHint, DecodedPicture& out, std::string* why) {
  DecodeResult result = DecodePicture(path, sizeHint);
  if (!result.Ok()) {
    out = DecodedPicture{};
    SetWhy(why, result.detail);
    return false;
  }
  out = std::move(result.picture);
  return true;
}

// An unreadable file, an unknown format and a picture without a profile all give an empty vector.
// No pixels are decoded, so the declared size is not checked.
std::vector<uint8_t> ReadPictureProfile(const std::string& path) {
  FileBytes file;
  if (!file.Read(path)) return {};
  const FormatRow* row = RowForContent(file.data(), file.size());
  if (!row || !row->profile) return {};
  std::optional<std::vector<uint8_t>> icc = row->profile(file.data(), file.size());
  return icc ? std::move(*icc) : std::vector<uint8_t>{};
}
