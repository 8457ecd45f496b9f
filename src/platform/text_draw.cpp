// Text blocks on Qt: font from our description, line layout, mnemonic ampersands, sideways glyphs.
#include "platform/text_draw.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int kDefaultPixelSize = 16;
constexpr int kMaxPixelSize = kMaxTextPixels;
// Keeps every coordinate product far from int overflow even for absurdly long texts.
constexpr int64_t kMaxExtent = INT_MAX / 4;

std::mutex& AppMutex() {
  static std::mutex mutex;
  return mutex;
}

// Lines split at CR LF, LF or a lone CR, as the Windows text drawing does.
std::vector<QString> SplitLines(const std::string& text) {
  const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::vector<QString> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar c = all[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(all.mid(start, i - start));
    if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (!all.isEmpty()) lines.push_back(all.mid(start));
  return lines;
}

struct ResolvedFont {
  QFont font;
  bool sideways = false;
};

ResolvedFont MakeFont(const TextFont& desc) {
  ResolvedFont out;
  QString family = QString::fromUtf8(desc.face.data(), static_cast<qsizetype>(desc.face.size()));
  if (family.startsWith(u'@')) {
    out.sideways = true;
    family.remove(0, 1);
  }
  QStringList families;
  // With a list of families Qt tries the next family instead of the substitutes of a missing one,
  // so the substitutes go into the list themselves.
  if (!family.isEmpty()) families << family << QFont::substitutes(family);
  // Without it an unknown face or a Latin face would show Japanese through whatever CJK font
  // fontconfig ranks first, often a Chinese one.
  families << QString::fromUtf8(kFallbackFamily);
  out.font.setFamilies(families);

  int weight = desc.weight;
  if (weight < 1 || weight > 1000) weight = 400;
  out.font.setWeight(static_cast<QFont::Weight>(weight));
  out.font.setItalic(desc.italic);
  out.font.setUnderline(desc.underline);
  out.font.setStrikeOut(desc.strikeOut);
  // The line widths are plain sums of advances, as the measuring and the sideways layout need.
  out.font.setKerning(false);

  int64_t pixels = desc.height;
  if (pixels == 0) {
    pixels = kDefaultPixelSize;
  } else if (pixels < 0) {
    pixels = -pixels;
  } else {
    // A positive height is the cell height: scale the em so that ascent + descent fits it.
    const int64_t cell = std::min<int64_t>(pixels, kMaxPixelSize);
    out.font.setPixelSize(static_cast<int>(cell));
    const double fontCell = QFontMetricsF(out.font).height();
    pixels = fontCell > cell ? static_cast<int64_t>(cell * cell / fontCell) : cell;
  }
  pixels = std::clamp<int64_t>(pixels, 1, kMaxPixelSize);
  out.font.setPixelSize(static_cast<int>(pixels));
  return out;
}

// One character of a line after the ampersands have been resolved.
struct Glyph {
  QString text;       // one code point
  bool mark = false;  // underlined by a preceding '&'
  double advance = 0;
};

std::vector<Glyph> ResolveMnemonics(const QString& line, const QFontMetricsF& metrics) {
  std::vector<Glyph> glyphs;
  bool pendingMark = false;
  for (qsizetype i = 0; i < line.size();) {
    const qsizetype length = (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) ? 2 : 1;
    QString unit = line.mid(i, length);
    i += length;
    if (unit == QStringLiteral("&") && !pendingMark) {
      // "&&" draws one ampersand; a single one marks the next character; a trailing one vanishes.
      if (i < line.size() && line[i] == u'&') {
        ++i;
      } else {
        pendingMark = true;
        continue;
      }
    }
    if (unit == QStringLiteral("\t")) unit = QStringLiteral(" ");
    Glyph glyph;
    glyph.text = unit;
    glyph.mark = pendingMark;
    glyph.advance = metrics.horizontalAdvance(unit);
    pendingMark = false;
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

// Whether a sideways font turns the character to stand upright in the column: Unicode's vertical
// orientation (UAX #50) says upright for ideographs, kana, full-width forms and symbols, and
// rotated for Latin text and for brackets, dashes and the long vowel mark, whose vertical forms
// are their horizontal glyphs turned clockwise. The transformed classes fall back to the same
// choice when, as here, no vertical glyph variants are drawn.
bool StandsUprightInVertical(char32_t c) {
  const int32_t orientation = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION);
  return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

char32_t FirstCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  if (s.size() >= 2 && s[0].isHighSurrogate()) return QChar::surrogateToUcs4(s[0], s[1]);
  return s[0].unicode();
}

constexpr int kLineFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;

double SidewaysLength(const std::vector<Glyph>& glyphs) {
  double sum = 0;
  for (const Glyph& g : glyphs) sum += g.advance;
  return sum;
}

int LineWidth(const QString& line, const ResolvedFont& font, const QFontMetricsF& metrics) {
  if (line.isEmpty()) return 0;
  double width = 0;
  if (font.sideways) {
    width = SidewaysLength(ResolveMnemonics(line, metrics));
  } else {
    const QRectF huge(0, 0, static_cast<double>(kMaxExtent), static_cast<double>(kMaxExtent));
    width = metrics.boundingRect(huge, kLineFlags | Qt::AlignLeft | Qt::AlignTop, line).width();
  }
  return static_cast<int>(std::min<double>(std::ceil(width), static_cast<double>(kMaxExtent)));
}

int LineHeight(const QFontMetricsF& metrics) {
  return std::max(1, static_cast<int>(std::ceil(metrics.ascent() + metrics.descent())));
}

// The band of one line drawn sideways: glyphs by hand so that full-width ones can be turned.
void DrawSidewaysLine(QPainter& painter, const ResolvedFont& font, const QFontMetricsF& metrics,
                      const std::vector<Glyph>& glyphs, double startX, int bandHeight) {
  QFont plain = font.font;
  plain.setUnderline(false);
  plain.setStrikeOut(false);
  painter.setFont(plain);
  const double ascent = metrics.ascent();
  const double thickness = std::max(1.0, metrics.lineWidth());
  const double underlineY = ascent + metrics.underlinePos();
  double x = startX;
  for (const Glyph& g : glyphs) {
    const char32_t c = FirstCodePoint(g.text);
    if (StandsUprightInVertical(c)) {
      painter.save();
      painter.translate(x + g.advance / 2, bandHeight / 2.0);
      painter.rotate(-90);
      painter.drawText(QPointF(-g.advance / 2, -bandHeight / 2.0 + ascent), g.text);
      painter.restore();
    } else {
      painter.drawText(QPointF(x, ascent), g.text);
    }
    if (g.mark || font.font.underline()) painter.fillRect(QRectF(x, underlineY, g.advance, thickness), Qt::white);
    x += g.advance;
  }
  if (font.font.strikeOut()) {
    const double y = ascent - metrics.strikeOutPos();
    painter.fillRect(QRectF(startX, y, x - startX, thickness), Qt::white);
  }
}

// Keeps the brighter value, so overlapping lines never erase each other.
void CopyBand(const QImage& band, PixelBlock& target, int left, int top) {
  const int rows = target.AbsHeight();
  for (int y = 0; y < band.height(); ++y) {
    const int64_t ty = static_cast<int64_t>(top) + y;
    if (ty < 0 || ty >= rows) continue;
    const uint8_t* src = band.constScanLine(y);
    uint8_t* dst = target.Row(static_cast<int>(ty));
    for (int x = 0; x < band.width(); ++x) {
      const int64_t tx = static_cast<int64_t>(left) + x;
      if (tx < 0 || tx >= target.width) continue;
      if (src[x] > dst[tx]) dst[tx] = src[x];
    }
  }
}

}  // namespace

void InstallFontSubstitutions() {
  static bool installed = false;
  std::lock_guard<std::mutex> lock(AppMutex());
  if (installed || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  const QString serif = QStringLiteral("Noto Serif CJK JP");
  const QString sans = QStringLiteral("Noto Sans CJK JP");
  struct Mapping {
    const char* from;
    const char* to;
    bool isSerif;
  };
  static const Mapping kMappings[] = {
      {"ＭＳ 明朝", "IPAMincho", true},       {"MS Mincho", "IPAMincho", true},
      {"ＭＳ Ｐ明朝", "IPAPMincho", true},    {"MS PMincho", "IPAPMincho", true},
      {"ＭＳ ゴシック", "IPAGothic", false},  {"MS Gothic", "IPAGothic", false},
      {"ＭＳ Ｐゴシック", "IPAPGothic", false}, {"MS PGothic", "IPAPGothic", false},
      {"MS UI Gothic", "IPAPGothic", false},
  };
  for (const Mapping& m : kMappings) {
    QFont::insertSubstitutions(QString::fromUtf8(m.from), {QString::fromUtf8(m.to), m.isSerif ? serif : sans});
  }
  installed = true;
}

std::string InstalledFamilyFor(const std::string& face) {
  if (!EnsureGuiApplication()) return {};
  QString family = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
  if (family.startsWith(u'@')) family.remove(0, 1);
  for (const char* generic : {"serif", "sans-serif", "sans", "monospace"})
    if (family.compare(QLatin1String(generic), Qt::CaseInsensitive) == 0) return family.toStdString();
  for (const QString& candidate : QStringList{family} + QFont::substitutes(family))
    if (!candidate.isEmpty() && QFontDatabase::hasFamily(candidate)) return candidate.toStdString();
  return {};
}

bool EnsureGuiApplication() {
  {
    std::lock_guard<std::mutex> lock(AppMutex());
    QCoreApplication* core = QCoreApplication::instance();
    if (core == nullptr) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "vellora";
      static char* argv[] = {name, nullptr};
      static QGuiApplication* app = nullptr;
      app = new QGuiApplication(argc, argv);
      // Deleted at exit like an application object in main, so that Qt releases fontconfig's data.
      std::atexit([] {
        delete app;
        app = nullptr;
      });
    } else if (qobject_cast<QGuiApplication*>(core) == nullptr) {
      return false;
    }
  }
  InstallFontSubstitutions();
  return true;
}

bool MeasureTextBlock(const std::string& text, const TextFont& font, TextExtent& extent) {
  extent = TextExtent{};
  if (!EnsureGuiApplication()) return false;
  const std::vector<QString> lines = SplitLines(text);
  if (lines.empty()) return true;
  const ResolvedFont resolved = MakeFont(font);
  const QFontMetricsF metrics(resolved.font);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, LineWidth(line, resolved, metrics));
  const int64_t height = static_cast<int64_t>(LineHeight(metrics)) * static_cast<int64_t>(lines.size());
  extent.width = width;
  extent.height = static_cast<int>(std::min(height, kMaxExtent));
  return true;
}

bool DrawTextBlock(PixelBlock& target, int left, int top, int width, const std::string& text, const TextFont& font,
                   int alignment) {
  if (target.bitsPerPixel != 8 || target.bits == nullptr) return false;
  if (!EnsureGuiApplication()) return false;
  const std::vector<QString> lines = SplitLines(text);
  const ResolvedFont resolved = MakeFont(font);
  const QFontMetricsF metrics(resolved.font);
  const int bandHeight = LineHeight(metrics);
  // Nothing of a band wider than the target can show; the cap keeps the scratch image small.
  const int bandWidth = std::min(width, target.width);
  if (bandWidth <= 0) return true;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int64_t bandTop = static_cast<int64_t>(top) + static_cast<int64_t>(i) * bandHeight;
    if (bandTop >= target.AbsHeight()) break;
    if (bandTop + bandHeight <= 0 || lines[i].isEmpty()) continue;
    const int lineWidth = LineWidth(lines[i], resolved, metrics);
    double lineStart = 0;  // relative to the block's left edge
    if (alignment == 1) lineStart = std::floor((width - lineWidth) / 2.0);
    if (alignment == 2) lineStart = width - lineWidth;
    // The band image covers only the part of the block that lies inside the target.
    const int bandLeft = std::max(left, 0);
    QImage band(bandWidth, bandHeight, QImage::Format_Grayscale8);
    if (band.isNull()) return false;
    band.fill(0);
    {
      QPainter painter(&band);
      painter.setPen(QColor(255, 255, 255));
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      const double offset = static_cast<double>(left) - bandLeft;
      if (resolved.sideways) {
        DrawSidewaysLine(painter, resolved, metrics, ResolveMnemonics(lines[i], metrics), offset + lineStart,
                         bandHeight);
      } else {
        painter.setFont(resolved.font);
        const QRectF box(offset + lineStart, 0, lineWidth, bandHeight);
        painter.drawText(box, kLineFlags | Qt::AlignLeft | Qt::AlignTop, lines[i]);
      }
    }
    CopyBand(band, target, bandLeft, static_cast<int>(bandTop));
  }
  return true;
}
