// The user-visible texts of the main window's own notices, in one place.
#pragma once

#include "base/texts.h"

namespace AppStrings {
inline constexpr const char* kContext = "App";
// The notice over the preview for a picture that was refused: %1 the file name, %2 the reason.
inline constexpr const char* kCannotLoad = QT_TRANSLATE_NOOP("App", "読み込めません: %1（%2）");
inline constexpr const char* kReasonOpen = QT_TRANSLATE_NOOP("App", "読み取れません");
inline constexpr const char* kReasonFormat = QT_TRANSLATE_NOOP("App", "形式が不明");
inline constexpr const char* kReasonTooLarge = QT_TRANSLATE_NOOP("App", "大きすぎます");
inline constexpr const char* kReasonTooSmall = QT_TRANSLATE_NOOP("App", "小さすぎます");
inline constexpr const char* kReasonDamaged = QT_TRANSLATE_NOOP("App", "壊れています");
// Send to Frame: the folder picker's title, the progress dialog, and what the sync did (%1-%5 the
// numbers of new, updated, removed, unchanged and failed pictures).
inline constexpr const char* kCardFolderTitle = QT_TRANSLATE_NOOP("App", "フォトフレームのカードのフォルダー");
inline constexpr const char* kSending = QT_TRANSLATE_NOOP("App", "フォトフレームへ送っています…");
inline constexpr const char* kSyncSummary =
    QT_TRANSLATE_NOOP("App", "追加 %1 枚、更新 %2 枚、削除 %3 枚、変更なし %4 枚、失敗 %5 枚");
inline constexpr const char* kSyncBusy =
    QT_TRANSLATE_NOOP("App", "このカードには、ほかの送信が書き込んでいます。終わってからもう一度送ってください。");
inline constexpr const char* kSyncHoldsSources =
    QT_TRANSLATE_NOOP("App", "送る写真の入っているフォルダーには送れません。別のフォルダーを選んでください。");
inline constexpr const char* kSyncCannotUse = QT_TRANSLATE_NOOP("App", "このフォルダーは使えません: %1");
// %1: the number of pictures left for the next time.
inline constexpr const char* kSyncFull =
    QT_TRANSLATE_NOOP("App", "カードがいっぱいになったので止めました。%1 枚は送っていません。");
inline constexpr const char* kSyncCannotWrite =
    QT_TRANSLATE_NOOP("App", "カードに書き込めなくなったので止めました。%1 枚は送っていません。");
inline constexpr const char* kSyncCancelled = QT_TRANSLATE_NOOP("App", "途中で止めました。%1 枚は送っていません。");
// %1: the names of the pictures that could not be sent.
inline constexpr const char* kSyncFailed = QT_TRANSLATE_NOOP("App", "送れなかった写真: %1");
}  // namespace AppStrings
