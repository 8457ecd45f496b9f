// Fitting the information text into its panel: font size, blank lines, an elided file name.
#include "app/info_fit.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QStringList>

void FitInfoText(QLabel* label, const QFont& base, const QString& text) {
  label->setWordWrap(false);
  QStringList lines = text.split(QLatin1Char('\n'));
  const QRect room = label->contentsRect();
  const bool points = base.pointSizeF() > 0;
  const qreal smallest = points ? 6.0 : 8.0;
  QFont font;
  for (int pass = 0; pass < 2; ++pass) {
    font = base;
    qreal size = points ? font.pointSizeF() : font.pixelSize();
    bool high = false;
    for (;;) {
      const QFontMetrics metrics(font);
      high = metrics.lineSpacing() * lines.size() <= room.height();
      bool fits = high;
      for (const QString& line : lines) fits = fits && metrics.horizontalAdvance(line) <= room.width();
      if (fits || size <= smallest) break;
      size -= points ? 0.5 : 1.0;
      if (points)
        font.setPointSizeF(size);
      else
        font.setPixelSize(static_cast<int>(size));
    }
    // A name too wide at every size is elided below; only a lack of height costs the blank lines.
    if (high || pass == 1) break;
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
  }
  // The file name is the first item: the first line with text after its heading.
  qsizetype nameLine = 1;
  while (nameLine < lines.size() && lines[nameLine].trimmed().isEmpty()) ++nameLine;
  const QFontMetrics metrics(font);
  if (nameLine < lines.size() && metrics.horizontalAdvance(lines[nameLine]) > room.width()) {
    const QString& line = lines[nameLine];
    const qsizetype indent = line.size() - QStringView(line).trimmed().size();
    const QString lead = line.left(indent);
    lines[nameLine] = lead + metrics.elidedText(line.mid(indent), Qt::ElideMiddle,
                                                room.width() - metrics.horizontalAdvance(lead));
  }
  label->setFont(font);
  label->setText(lines.join(QLatin1Char('\n')));
}
