// Fitting the information text into its panel.
#pragma once

class QFont;
class QLabel;
class QString;

// The information panel has the template's fixed size. Each item stays on its own line (a date
// never breaks before its time): the font shrinks in half-point steps from the window's own until
// every line and the whole height fit, but not below 6 points; where even that is too high (a
// panel shortened for a small screen), the blank lines between the items go and the font is
// fitted again. A file name still too wide then loses its middle to "…", keeping its start and
// its extension.
void FitInfoText(QLabel* label, const QFont& base, const QString& text);
