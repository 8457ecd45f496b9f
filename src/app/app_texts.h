// The window's and the dialogs' own texts, one group per dialog. The Japanese texts are the
// source language; UiText looks each one up in the installed catalogue.
#pragma once

#include <QCoreApplication>
#include <QString>

// The text in the user's language (the source text when the catalogue lacks it).
inline QString UiText(const char* context, const char* source) {
  // The lookup goes by the pair of context and source text, both of which must match the catalogue
  // entry exactly. It happens at each call, so the constants below can be fixed at compile time,
  // before a translator is installed.
  return QCoreApplication::translate(context, source);
}

namespace MainWindowTexts {
// Has to equal the context written out in each QT_TRANSLATE_NOOP of the group. The macro yields
// just the source text and serves as a mark for lupdate, which reads literals from the source; if
// the two names differ, the lookup fails and the Japanese text is shown.
inline constexpr const char* kContext = "MainWindow";
inline constexpr const char* kInfoFrame = QT_TRANSLATE_NOOP("MainWindow", "画像情報");
// One string captions both sliders, the level and the frame. The full-width blanks set the
// distance between the two words and are part of the lookup key, so changing their number also
// means changing the catalogue entry.
inline constexpr const char* kSliderCaptions = QT_TRANSLATE_NOOP("MainWindow", "調整 　　　　枠　");
inline constexpr const char* kPreviousPicture = QT_TRANSLATE_NOOP("MainWindow", "前の画像");
inline constexpr const char* kNextPicture = QT_TRANSLATE_NOOP("MainWindow", "次の画像");
inline constexpr const char* kSave = QT_TRANSLATE_NOOP("MainWindow", "保存");
inline constexpr const char* kExit = QT_TRANSLATE_NOOP("MainWindow", "終了");
// Names and tooltips of the controls whose purpose their face does not say.
inline constexpr const char* kPreviousLook = QT_TRANSLATE_NOOP("MainWindow", "前の絵画調");
// These name the look, not the picture: kNextPicture and kNextLook are separate texts, so that a
// tooltip or a screen reader can tell the two pairs of controls apart.
inline constexpr const char* kNextLook = QT_TRANSLATE_NOOP("MainWindow", "次の絵画調");
inline constexpr const char* kLevelSlider = QT_TRANSLATE_NOOP("MainWindow", "調整レベル");
inline constexpr const char* kFrameSlider = QT_TRANSLATE_NOOP("MainWindow", "枠の選択");
inline constexpr const char* kPreview = QT_TRANSLATE_NOOP("MainWindow", "プレビュー");
inline constexpr const char* kThumbnail = QT_TRANSLATE_NOOP("MainWindow", "元の画像");
// Worded as the action, stopping the slide show, and not as the name of the indicator.
inline constexpr const char* kSlideIndicator = QT_TRANSLATE_NOOP("MainWindow", "スライドショーを停止");
inline constexpr const char* kUpperLogo = QT_TRANSLATE_NOOP("MainWindow", "バージョン情報");
inline constexpr const char* kLowerLogo = QT_TRANSLATE_NOOP("MainWindow", "Vellora");
inline constexpr const char* kLookTabs = QT_TRANSLATE_NOOP("MainWindow", "絵画調");
// The same source text as kInfoFrame in the same context, so both share one catalogue entry and
// cannot be translated differently.
inline constexpr const char* kInfoText = QT_TRANSLATE_NOOP("MainWindow", "画像情報");
// The preview's description: %1 the picture, %2 the look, %3 the level, %4 the frame.
inline constexpr const char* kPreviewDescription =
    QT_TRANSLATE_NOOP("MainWindow", "%1、絵画調 %2、調整レベル %3、枠 %4");
inline constexpr const char* kNoPicture = QT_TRANSLATE_NOOP("MainWindow", "画像なし");
}  // namespace MainWindowTexts

// Buttons every dialog shares.
namespace CommonTexts {
// A context of its own lets the dialogs share one translation of each button; a caller passes this
// kContext and not the one of its own group.
inline constexpr const char* kContext = "Common";
inline constexpr const char* kOk = QT_TRANSLATE_NOOP("Common", "OK");
inline constexpr const char* kCancel = QT_TRANSLATE_NOOP("Common", "キャンセル");
}  // namespace CommonTexts

namespace ConfigTexts {
inline constexpr const char* kContext = "ConfigDialog";
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("ConfigDialog", " 環境設定");
inline constexpr const char* kSizeGroup = QT_TRANSLATE_NOOP("ConfigDialog", "画像サイズ");
inline constexpr const char* kOwnSize = QT_TRANSLATE_NOOP("ConfigDialog", " サイズを指定");
inline constexpr const char* kPixels = QT_TRANSLATE_NOOP("ConfigDialog", "ピクセル");
inline constexpr const char* kFitCrop = QT_TRANSLATE_NOOP("ConfigDialog", " 枠にあわせて切り落とす");
inline constexpr const char* kFitPad = QT_TRANSLATE_NOOP("ConfigDialog", " 枠をはみださない （余白追加）");
inline constexpr const char* kColourGroup = QT_TRANSLATE_NOOP("ConfigDialog", "背景色 （保存時）");
inline constexpr const char* kDisplayColour = QT_TRANSLATE_NOOP("ConfigDialog", " 画面表示に背景色を使う");
inline constexpr const char* kTransparent = QT_TRANSLATE_NOOP("ConfigDialog", " 透過画像を出力 （TIFF,PNG)");
// The three renderings of looks 1-5, in the order of Rendering, and the label of their choice.
inline constexpr const char* kRendering = QT_TRANSLATE_NOOP("ConfigDialog", "仕上がり:");
inline constexpr const char* kRenderingNames[3] = {QT_TRANSLATE_NOOP("ConfigDialog", "標準"),
                                                   QT_TRANSLATE_NOOP("ConfigDialog", "鮮やか"),
                                                   QT_TRANSLATE_NOOP("ConfigDialog", "画家風")};
inline constexpr const char* kKeepGps = QT_TRANSLATE_NOOP("ConfigDialog", "撮影場所 (GPS) を保存画像に残す");
inline constexpr const char* kDateAsMtime = QT_TRANSLATE_NOOP("ConfigDialog", "保存画像の更新日時を撮影日時にする");
inline constexpr const char* kPlacement = QT_TRANSLATE_NOOP("ConfigDialog", "   切り落とす位置:");
inline constexpr const char* kPlaceCentre = QT_TRANSLATE_NOOP("ConfigDialog", " 中央");
inline constexpr const char* kPlaceSubject = QT_TRANSLATE_NOOP("ConfigDialog", " 被写体");
inline constexpr const char* kMargin = QT_TRANSLATE_NOOP("ConfigDialog", " 余白:");
inline constexpr const char* kMarginColour = QT_TRANSLATE_NOOP("ConfigDialog", " 色");
inline constexpr const char* kMarginTransparent = QT_TRANSLATE_NOOP("ConfigDialog", " 透明 （TIFF,PNG)");
inline constexpr const char* kMarginBlur = QT_TRANSLATE_NOOP("ConfigDialog", " ぼかし");
inline constexpr const char* kStrength = QT_TRANSLATE_NOOP("ConfigDialog", " 強さ");
inline constexpr const char* kLanguage = QT_TRANSLATE_NOOP("ConfigDialog", "表示言語 （次回起動時）");
inline constexpr const char* kFollowLocale = QT_TRANSLATE_NOOP("ConfigDialog", "システムの設定に従う");
// Each language is named in itself, so that it can be found whichever language is shown.
inline constexpr const char* kJapanese = "日本語";
inline constexpr const char* kEnglish = "English";
inline constexpr const char* kSwatch = QT_TRANSLATE_NOOP("ConfigDialog", "背景色 （クリックで変更）");
inline constexpr const char* kPanel = QT_TRANSLATE_NOOP("ConfigDialog", "電子ペーパー:");
inline constexpr const char* kPanelNone = QT_TRANSLATE_NOOP("ConfigDialog", "なし");
inline constexpr const char* kPanelFile = QT_TRANSLATE_NOOP("ConfigDialog", "ファイルから...");
inline constexpr const char* kPanelFiles = QT_TRANSLATE_NOOP("ConfigDialog", "パネルの定義 (*.panel *.txt);;すべてのファイル (*)");
inline constexpr const char* kPanelUnreadable = QT_TRANSLATE_NOOP("ConfigDialog", "パネルの定義を読めません。");
inline constexpr const char* kDither = QT_TRANSLATE_NOOP("ConfigDialog", " ディザ:");
inline constexpr const char* kBlueNoise = QT_TRANSLATE_NOOP("ConfigDialog", "ブルーノイズ （残像の出るパネル向け）");
}  // namespace ConfigTexts

namespace SlideTexts {
inline constexpr const char* kContext = "SlideDialog";
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("SlideDialog", " スライドショー");
inline constexpr const char* kLooksGroup = QT_TRANSLATE_NOOP("SlideDialog", "絵画調への変換");
// The mode texts begin with a full-width blank, not an ASCII one as in ConfigTexts. The two look
// alike in an editor but are different keys.
inline constexpr const char* kModeNone = QT_TRANSLATE_NOOP("SlideDialog", "　しない");
inline constexpr const char* kModeCurrent = QT_TRANSLATE_NOOP("SlideDialog", "　現在の設定");
inline constexpr const char* kModeRandom = QT_TRANSLATE_NOOP("SlideDialog", "　ランダム");
inline constexpr const char* kOrderGroup = QT_TRANSLATE_NOOP("SlideDialog", "画像の切り替え");
// Identical to kModeRandom within one context, so the random look and the random order get the
// same translation.
inline constexpr const char* kRandomOrder = QT_TRANSLATE_NOOP("SlideDialog", "　ランダム");
inline constexpr const char* kInterval = QT_TRANSLATE_NOOP("SlideDialog", "間隔 （秒）");
inline constexpr const char* kLonger = QT_TRANSLATE_NOOP("SlideDialog", "間隔を長く");
inline constexpr const char* kShorter = QT_TRANSLATE_NOOP("SlideDialog", "間隔を短く");
}  // namespace SlideTexts

namespace FontTexts {
inline constexpr const char* kContext = "FontDialog";
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("FontDialog", "フォント");
inline constexpr const char* kFace = QT_TRANSLATE_NOOP("FontDialog", "フォント名");
inline constexpr const char* kStyle = QT_TRANSLATE_NOOP("FontDialog", "スタイル");
inline constexpr const char* kSize = QT_TRANSLATE_NOOP("FontDialog", "サイズ");
inline constexpr const char* kEffects = QT_TRANSLATE_NOOP("FontDialog", "文字飾り");
inline constexpr const char* kStrikeOut = QT_TRANSLATE_NOOP("FontDialog", "取り消し線");
inline constexpr const char* kUnderline = QT_TRANSLATE_NOOP("FontDialog", "下線");
inline constexpr const char* kColour = QT_TRANSLATE_NOOP("FontDialog", "色...");
inline constexpr const char* kRegular = QT_TRANSLATE_NOOP("FontDialog", "標準");
inline constexpr const char* kItalic = QT_TRANSLATE_NOOP("FontDialog", "斜体");
inline constexpr const char* kBold = QT_TRANSLATE_NOOP("FontDialog", "太字");
// A whole text instead of kBold and kItalic joined in code, so that a translation can choose its
// own word order.
inline constexpr const char* kBoldItalic = QT_TRANSLATE_NOOP("FontDialog", "太字 斜体");
}  // namespace FontTexts

namespace TextTexts {
inline constexpr const char* kContext = "TextDialog";
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("TextDialog", " テキスト入力");
inline constexpr const char* kShow = QT_TRANSLATE_NOOP("TextDialog", " テキストを表示");
inline constexpr const char* kAlignGroup = QT_TRANSLATE_NOOP("TextDialog", "揃え");
inline constexpr const char* kAlignLeft = QT_TRANSLATE_NOOP("TextDialog", "左寄せ");
// The ninth entry of kPlaces has the same text in this context, so one translation serves both the
// alignment and the place.
inline constexpr const char* kAlignCentre = QT_TRANSLATE_NOOP("TextDialog", "中央");
inline constexpr const char* kAlignRight = QT_TRANSLATE_NOOP("TextDialog", "右寄せ");
inline constexpr const char* kPlaceGroup = QT_TRANSLATE_NOOP("TextDialog", "配置");
// The nine places, clockwise from the top-left corner, then the centre.
inline constexpr const char* kPlaces[9] = {
    QT_TRANSLATE_NOOP("TextDialog", "左上"), QT_TRANSLATE_NOOP("TextDialog", "上中央"),
    QT_TRANSLATE_NOOP("TextDialog", "右上"), QT_TRANSLATE_NOOP("TextDialog", "右中央"),
    QT_TRANSLATE_NOOP("TextDialog", "右下"), QT_TRANSLATE_NOOP("TextDialog", "下中央"),
    QT_TRANSLATE_NOOP("TextDialog", "左下"), QT_TRANSLATE_NOOP("TextDialog", "左中央"),
    QT_TRANSLATE_NOOP("TextDialog", "中央")};
inline constexpr const char* kText = QT_TRANSLATE_NOOP("TextDialog", "テキスト");
inline constexpr const char* kFont = QT_TRANSLATE_NOOP("TextDialog", "フォント");
}  // namespace TextTexts

namespace MemoTexts {
inline constexpr const char* kContext = "MemoDialog";
inline constexpr const char* kShow = QT_TRANSLATE_NOOP("MemoDialog", " メモを表示");
inline constexpr const char* kFill = QT_TRANSLATE_NOOP("MemoDialog", " 下地を塗り潰す");
inline constexpr const char* kPlaceGroup = QT_TRANSLATE_NOOP("MemoDialog", "配置");
inline constexpr const char* kPlaces[3] = {QT_TRANSLATE_NOOP("MemoDialog", "左下"),
                                           QT_TRANSLATE_NOOP("MemoDialog", "下中央"),
                                           QT_TRANSLATE_NOOP("MemoDialog", "右下")};
inline constexpr const char* kMemo = QT_TRANSLATE_NOOP("MemoDialog", "メモ");
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("MemoDialog", " メモ入力");
}  // namespace MemoTexts

namespace AboutTexts {
inline constexpr const char* kContext = "AboutDialog";
inline constexpr const char* kTitle = QT_TRANSLATE_NOOP("AboutDialog", "Vellora のバージョン情報");
inline constexpr const char* kVersion = QT_TRANSLATE_NOOP("AboutDialog", "Vellora バージョン %1");  // %1 the version
// %1 the year, %2 the rights holder.
inline constexpr const char* kRights =
    QT_TRANSLATE_NOOP("AboutDialog", "© %1 %2　GNU GPL 第 3 版以降で配布するフリーソフトウェア");
inline constexpr const char* kHelpTitle = QT_TRANSLATE_NOOP("AboutDialog", "Vellora ヘルプ");
}  // namespace AboutTexts
