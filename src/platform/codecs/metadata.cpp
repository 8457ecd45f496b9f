// EXIF metadata with exiv2: the source picture's fields read at load time, written into the encoded
// bytes of a save before they reach the disk, and the date taken as a file time.
#include "platform/metadata.h"

#include <fcntl.h>
#include <sys/stat.h>


#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/codecs/codec_parts.h"

namespace codecs {

namespace {

// Moves EXIF fields between picture files and a plain PictureMetadata record, with exiv2 doing the
// parsing. ReadPictureMetadata fills the record from a file, EmbedMetadata writes it into encoded
// bytes, and DateTakenSeconds turns the capture date into epoch seconds, which SetModificationTime
// stamps on a file. Reading and embedding both run the exiv2 setup first, and the once flag lets
// repeated or concurrent calls through after a single run.
void InitialiseExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Damaged EXIF is common in the wild; it is read as far as it goes, silently.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Required once before exiv2 is used from several threads (the batch tool's jobs).
    Exiv2::XmpParser::initialize();
  });
}

constexpr const char* kDateTimeOriginal = "Exif.Photo.DateTimeOriginal";
constexpr const char* kSubSecTimeOriginal = "Exif.Photo.SubSecTimeOriginal";
constexpr const char* kOffsetTimeOriginal = "Exif.Photo.OffsetTimeOriginal";
constexpr const char* kDateTime = "Exif.Image.DateTime";
constexpr const char* kMake = "Exif.Image.Make";
constexpr const char* kModel = "Exif.Image.Model";
constexpr const char* kOrientation = "Exif.Image.Orientation";

// An absent field, one without values and one of blanks alone all come back as an empty string,
// which the rest of the code takes as "not there".
std::string Field(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return {};
  std::string text = it->toString();
  // ASCII values may carry their terminator and padding blanks.
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

PictureMetadata FromExif(const Exiv2::ExifData& exif) {
  PictureMetadata m;
  m.dateTimeOriginal = Field(exif, kDateTimeOriginal);
  m.subSecTimeOriginal = Field(exif, kSubSecTimeOriginal);
  m.offsetTimeOriginal = Field(exif, kOffsetTimeOriginal);
  m.dateTime = Field(exif, kDateTime);
  m.make = Field(exif, kMake);
  m.model = Field(exif, kModel);
  for (const Exiv2::Exifdatum& d : exif) {
    if (d.groupName() != "GPSInfo" || d.count() == 0) continue;
    // Key, type number and text are enough for EmbedMetadata to rebuild the value without knowing
    // the tag.
    m.gps.push_back(MetadataTag{d.key(), static_cast<int>(d.typeId()), d.toString()});
  }
  return m;
}

// An empty value leaves whatever the file already holds under the key.
void SetText(Exiv2::ExifData& exif, const char* key, const std::string& value) {
  if (!value.empty()) exif[key] = value;
}

// An XMP date (ISO 8601: "2021-07-15T10:20:30.25+09:00", down to a day) as the EXIF texts of the
// date taken: the date and time, the fraction of a second, the offset from UTC. False for
// anything that is not a valid date to the day.
bool FromXmpDate(const std::string& text, std::string& date, std::string& subSec, std::string& offset) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  const char* s = text.c_str();
  if (std::sscanf(s, "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) return false;
  s += used;
  subSec.clear();
  offset.clear();
  if (*s == 'T') {
    int n = 0;
    if (std::sscanf(s, "T%2d:%2d%n", &hour, &minute, &n) != 2) return false;
    s += n;
    if (*s == ':') {
      if (std::sscanf(s, ":%2d%n", &second, &n) != 1) return false;
      s += n;
      if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') subSec += *s++;
      }
    }
    if (*s == 'Z') {
      offset = "+00:00";
      ++s;
    } else if ((*s == '+' || *s == '-') && std::strlen(s) == 6 && s[3] == ':') {
      offset.assign(s, 6);
      s += 6;
    }
  }
  if (*s != '\0') return false;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  if (!ParseExifDate(buffer)) return false;
  date = buffer;
  return true;
}

// What XMP adds where the EXIF data says nothing: the date taken from exif:DateTimeOriginal,
// photoshop:DateCreated or xmp:CreateDate (the first valid one), and the position.
void AddXmp(const Exiv2::XmpData& xmp, PictureMetadata& m) {
  if (xmp.empty()) return;
  if (!ParseExifDate(m.dateTimeOriginal)) {
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"}) {
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      std::string date, subSec, offset;
      if (it == xmp.end() || !FromXmpDate(it->toString(), date, subSec, offset)) continue;
      m.dateTimeOriginal = date;
      m.subSecTimeOriginal = subSec;
      m.offsetTimeOriginal = offset;
      break;
    }
  }
  if (m.gps.empty()) {
    // exiv2 turns the exif: position properties into the GPS directory's entries.
    Exiv2::ExifData converted;
    Exiv2::copyXmpToExif(xmp, converted);
    for (const Exiv2::Exifdatum& d : converted) {
      if (d.groupName() != "GPSInfo" || d.count() == 0) continue;
      m.gps.push_back(MetadataTag{d.key(), static_cast<int>(d.typeId()), d.toString()});
    }
  }
}

// Formats whose files exiv2 writes EXIF into.
bool CarriesExif(ImageFormat format) {
  return format == ImageFormat::JPEG || format == ImageFormat::TIFF || format == ImageFormat::PNG ||
         format == ImageFormat::WEBP;
}

}  // namespace

bool EmbedMetadata(ImageFormat format, const OutputMetadata& metadata, const uint8_t* data, size_t size,
                   std::vector<uint8_t>& tagged, std::string* why) {
  tagged.clear();
  const PictureMetadata& m = metadata.source;
  const bool gps = metadata.keepGps && !m.gps.empty();
  const bool fields = !m.dateTimeOriginal.empty() || !m.subSecTimeOriginal.empty() || !m.offsetTimeOriginal.empty() ||
                      !m.dateTime.empty() || !m.make.empty() || !m.model.empty();
  // A source without any of the fields gives a file without EXIF, as before.
  if (!CarriesExif(format) || (!fields && !gps)) return true;
  InitialiseExiv2();
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data), static_cast<long>(size));
    if (!image.get()) {
      SetWhy(why, "metadata: unknown file type");
      return false;
    }
    image->readMetadata();
    // A TIFF's own directory holds its structure; only our fields are added to it.
    Exiv2::ExifData& exif = image->exifData();
    // Dates that are not dates (0000:00:00, a month 13) are not passed on.
    if (ParseExifDate(m.dateTimeOriginal)) {
      SetText(exif, kDateTimeOriginal, m.dateTimeOriginal);
      SetText(exif, kSubSecTimeOriginal, m.subSecTimeOriginal);
      SetText(exif, kOffsetTimeOriginal, m.offsetTimeOriginal);
    }
    if (ParseExifDate(m.dateTime)) SetText(exif, kDateTime, m.dateTime);
    SetText(exif, kMake, m.make);
    SetText(exif, kModel, m.model);
    // The saved pixels are upright.
    exif[kOrientation] = static_cast<uint16_t>(1);
    if (gps) {
      for (const MetadataTag& tag : m.gps) {
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(static_cast<Exiv2::TypeId>(tag.typeId));
        if (!value.get() || value->read(tag.value) != 0) continue;
        exif.add(Exiv2::ExifKey(tag.key), value.get());
      }
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
    if (written.size_ <= 0) {
      SetWhy(why, "metadata: nothing written");
      return false;
    }
    tagged.assign(written.pData_, written.pData_ + written.size_);
    return true;
  } catch (const std::exception& e) {
    SetWhy(why, std::string("metadata: ") + e.what());
    return false;
  }
}

// Without a usable capture date the file is not touched and the result is false, the same answer
// as for a failed system call.
bool SetModificationTime(const std::string& path, const PictureMetadata& metadata) {
  const std::optional<int64_t> seconds = DateTakenSeconds(metadata);
  if (!seconds) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(*seconds);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SetModificationTime(int fd, const PictureMetadata& metadata) {
  const std::optional<int64_t> seconds = DateTakenSeconds(metadata);
  if (!seconds) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(*seconds);
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

}  // namespace codecs

namespace codecs {

PictureMetadata Exiv2Metadata(const uint8_t* data, size_t size) {
  InitialiseExiv2();
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data), static_cast<long>(size));
    if (!image.get()) return {};
    image->readMetadata();
    PictureMetadata m = FromExif(image->exifData());
    AddXmp(image->xmpData(), m);
    return m;
  } catch (const std::exception&) {
    return {};
  }
}

PictureMetadata MetadataFromXmpPacket(const std::string& packet, PictureMetadata m) {
  InitialiseExiv2();
  try {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet) == 0) AddXmp(xmp, m);
  } catch (const std::exception&) {
  }
  return m;
}

PictureMetadata MetadataFromExifBlock(const uint8_t* data, size_t size) {
  InitialiseExiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, data, static_cast<uint32_t>(size));
    return FromExif(exif);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace codecs

PictureMetadata ReadPictureMetadata(const std::string& path) {
  codecs::FileBytes file;
  if (!file.Read(path)) return {};
  const codecs::FormatRow* row = codecs::RowForContent(file.data(), file.size());
  if (!row || !row->metadata) return {};
  return row->metadata(file.data(), file.size());
}

std::optional<DateFields> ParseExifDate(const std::string& text) {
  DateFields f;
  char s1 = 0, s2 = 0;
  int used = 0;
  // Eight conversions must succeed; %n is not counted among them.
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d%n", &f.year, &s1, &f.month, &s2, &f.day, &f.hour, &f.minute,
                  &f.second, &used) != 8)
    return std::nullopt;
  const auto separator = [](char c) { return c == ':' || c == '-' || c == '/'; };
  // Both separators must be the same: 2021:06:15 and 2021-06-15 pass, 2021:06-15 does not.
  if (!separator(s1) || s1 != s2) return std::nullopt;
  // Refuses the all-zero date of an unset clock. Second 60 is let through as a leap second.
  if (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 60 || f.hour < 0 || f.minute < 0 || f.second < 0)
    return std::nullopt;
  return f;
}

std::tm CalendarTime(const DateFields& f) {
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  return tm;
}

std::optional<int64_t> DateTakenSeconds(const PictureMetadata& metadata) {
  const std::optional<DateFields> f = ParseExifDate(metadata.dateTimeOriginal);
  if (!f) return std::nullopt;
  std::tm tm = CalendarTime(*f);
  char sign = 0;
  int hours = 0, minutes = 0;
  if (std::sscanf(metadata.offsetTimeOriginal.c_str(), "%c%2d:%2d", &sign, &hours, &minutes) == 3 &&
      (sign == '+' || sign == '-') && hours <= 14 && minutes < 60) {
    const int64_t offset = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
    return static_cast<int64_t>(timegm(&tm)) - offset;
  }
  tm.tm_isdst = -1;
  const time_t local = std::mktime(&tm);
  if (local == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(local);
}
