// The user-visible texts of the image-files subsystem, in one place.
#pragma once

#include "base/texts.h"

namespace FilesStrings {
inline constexpr const char* kContext = "Files";
// Catalogue and loading.
inline constexpr const char* kAllPictures = QT_TRANSLATE_NOOP("Files", "すべてのファイル (*.*)");             // string 113
inline constexpr const char* kCodecStartFailed = QT_TRANSLATE_NOOP("Files", "グラフィックの初期化ができません。");  // string 112
// Saving.
inline constexpr const char* kCannotSave = QT_TRANSLATE_NOOP("Files", "画像を保存できません。");    // string 110
inline constexpr const char* kOverwrite = QT_TRANSLATE_NOOP("Files", "上書きしてよいですか？");     // string 111
// Picture information.
inline constexpr const char* kInfoLayout = QT_TRANSLATE_NOOP(
    "Files", "ファイル名\n\n  %s\n\nフォーマット\n\n  %s\n\nカラー\n\n  %s\n\nサイズ\n\n  %d x %d\n\n作成日時\n\n  %s");  // 102
// The same for a picture that tells when it was taken: that date instead of the file's.
inline constexpr const char* kInfoLayoutTaken = QT_TRANSLATE_NOOP(
    "Files", "ファイル名\n\n  %s\n\nフォーマット\n\n  %s\n\nカラー\n\n  %s\n\nサイズ\n\n  %d x %d\n\n撮影日時\n\n  %s");
// The labels of the information as "Label: value" lines (vellora-batch --info).
inline constexpr const char* kLabelPath = QT_TRANSLATE_NOOP("Files", "パス");
inline constexpr const char* kLabelName = QT_TRANSLATE_NOOP("Files", "ファイル名");
inline constexpr const char* kLabelFormat = QT_TRANSLATE_NOOP("Files", "フォーマット");
inline constexpr const char* kLabelColour = QT_TRANSLATE_NOOP("Files", "カラー");
inline constexpr const char* kLabelSize = QT_TRANSLATE_NOOP("Files", "サイズ");
inline constexpr const char* kLabelDate = QT_TRANSLATE_NOOP("Files", "作成日時");
inline constexpr const char* kLabelDateTaken = QT_TRANSLATE_NOOP("Files", "撮影日時");
inline constexpr const char* kFormatLine = "%s  %d bit";
inline constexpr const char* kColourLine = "%s %s";
inline constexpr const char* kIndexed = QT_TRANSLATE_NOOP("Files", "インデックス");
inline constexpr const char* kProfile = QT_TRANSLATE_NOOP("Files", "プロファイル");
inline constexpr const char* kSrgb = "sRGB";
inline constexpr const char* kDatePattern = "%Y/%m/%d %H:%M";
}  // namespace FilesStrings
