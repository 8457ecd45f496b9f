#!/usr/bin/env python3
"""Fills translations/vellora_en.ts from the English texts below, keyed by context and source.

Run after `lupdate` has gathered new source texts; a text without an English entry is reported
and left unfinished, so the catalogue test catches it."""
import sys
import xml.etree.ElementTree as ET

ENGLISH = {
    "AboutDialog": {
        "Vellora Version %1": "Vellora Version %1",
        "Vellora ヘルプ": "Vellora Help",
    },
    "App": {
        "読み込めません: %1（%2）": "Cannot open %1 (%2)",
        "読み取れません": "cannot be read",
        "形式が不明": "unknown format",
        "大きすぎます": "too large",
        "小さすぎます": "too small",
        "壊れています": "damaged",
    },
    "Common": {"OK": "OK", "キャンセル": "Cancel"},
    "ConfigDialog": {
        '   切り落とす位置:': '   Crop at:',
        ' 中央': ' Centre',
        ' 被写体': ' Subject',
        ' 余白:': ' Margins:',
        ' 色': ' Colour',
        ' 透明 （TIFF,PNG)': ' Transparent (TIFF, PNG)',
        ' ぼかし': ' Blurred',
        ' 強さ': ' Strength',
        " 環境設定": " Preferences",
        "画像サイズ": "Picture size",
        " サイズを指定": " Custom size",
        "ピクセル": "pixels",
        " 枠にあわせて切り落とす": " Crop to fill the frame",
        " 枠をはみださない （余白追加）": " Fit inside the frame (add margins)",
        "背景色 （保存時）": "Background colour (when saving)",
        " 画面表示に背景色を使う": " Use the background colour on screen",
        " 透過画像を出力 （TIFF,PNG)": " Save transparency (TIFF, PNG)",
        "鮮やか": "Vivid",
        "仕上がり:": "Rendering:",
        "標準": "Standard",
        "画家風": "Artist",
        "撮影場所 (GPS) を保存画像に残す": "Keep the GPS location in saved pictures",
        "保存画像の更新日時を撮影日時にする": "Set saved files' time to the date taken",
        "表示言語 （次回起動時）": "Language (from next start)",
        "システムの設定に従う": "System default",
        "背景色 （クリックで変更）": "Background colour (click to change)",
    },
    "Files": {
        "すべてのファイル (*.*)": "All files (*.*)",
        "グラフィックの初期化ができません。": "Cannot start the graphics services.",
        "画像を保存できません。": "Cannot save the picture.",
        "上書きしてよいですか？": "Replace the existing file?",
        "ファイル名\n\n  %s\n\nフォーマット\n\n  %s\n\nカラー\n\n  %s\n\nサイズ\n\n  %d x %d\n\n作成日時\n\n  %s":
            "File name\n\n  %s\n\nFormat\n\n  %s\n\nColour\n\n  %s\n\nSize\n\n  %d x %d\n\nDate taken\n\n  %s",
        "インデックス": "Indexed",
        "プロファイル": "Profile",
    },
    "FontDialog": {
        "フォント": "Font",
        "フォント名": "Font",
        "スタイル": "Style",
        "サイズ": "Size",
        "文字飾り": "Effects",
        "取り消し線": "Strikeout",
        "下線": "Underline",
        "色...": "Colour...",
        "標準": "Regular",
        "斜体": "Italic",
        "太字": "Bold",
        "太字 斜体": "Bold Italic",
    },
    "Looks": {
        "原画像": "Original",
        "柔らか": "Soft",
        "油絵風": "Oil",
        "水彩風": "Watercolour",
        "色鉛筆": "Pencil",
        "懐古調": "Nostalgic",
    },
    "MainWindow": {
        '前の絵画調': 'Previous look',
        '次の絵画調': 'Next look',
        '調整レベル': 'Level',
        '枠の選択': 'Frame',
        'プレビュー': 'Preview',
        '元の画像': 'Original picture',
        'スライドショーを停止': 'Stop the slideshow',
        'バージョン情報': 'About Vellora',
        'Vellora': 'Vellora',
        '絵画調': 'Looks',
        '%1、絵画調 %2、調整レベル %3、枠 %4': '%1, look %2, level %3, frame %4',
        '画像なし': 'No picture',
        "画像情報": "Picture",
        "調整 \u3000\u3000\u3000\u3000枠\u3000": "Level          Frame",
        "前の画像": "Previous",
        "次の画像": "Next",
        "保存": "Save",
        "終了": "Exit",
    },
    "MemoDialog": {
        '左下': 'Bottom left',
        '下中央': 'Bottom centre',
        '右下': 'Bottom right',
        'メモ': 'Memo',
        " メモを表示": " Show the memo",
        " 下地を塗り潰す": " Fill the background",
        "配置": "Position",
    },
    "Menu": {
        "ファイル(&F)": "&File",
        "開く(&O)...": "&Open...",
        "閉じる(&C)": "&Close",
        "すべてを閉じる(&W)": "Close All(&W)",
        "保存(&S)": "&Save",
        "名前を付けて保存(&A)...": "Save &As...",
        "アプリケーションの終了(&X)": "E&xit",
        "編集(&E)": "&Edit",
        "元に戻す(&U)": "&Undo",
        "切り取り(&T)": "Cu&t",
        "コピー(&C)": "&Copy",
        "貼り付け(&P)": "&Paste",
        "調整レベル +": "Level +",
        "調整レベル -": "Level -",
        "枠の選択 +": "Frame +",
        "枠の選択 -": "Frame -",
        "表示(&V)": "&View",
        "原画像(&1)": "&1 Original",
        "柔らか(&2)": "&2 Soft",
        "油絵風(&3)": "&3 Oil",
        "水彩風(&4)": "&4 Watercolour",
        "色鉛筆(&5)": "&5 Pencil",
        "懐古調(&6)": "&6 Nostalgic",
        "左回り(&L)": "Look to the &Left",
        "←": "Left",
        "右回り(&R)": "Look to the &Right",
        "→": "Right",
        "ツール(&T)": "&Tools",
        "メモ(&M)...": "&Memo...",
        "テキスト(&T)...": "&Text...",
        "スライドショー(&I)...": "Sl&ideshow...",
        "環境設定(&K)...": "Preferences(&K)...",
        "ウィンドウ(&W)": "&Window",
        "前の画像(&B)": "Previous Picture(&B)",
        "↑": "Up",
        "次の画像(&N)": "&Next Picture",
        "↓": "Down",
        "拡大(&L)": "En&large",
        "縮小(&S)": "&Shrink",
        "フルスクリーン表示(&F)": "&Full Screen",
        "ｽﾍﾟｰｽ": "Space",
        "ヘルプ(&H)": "&Help",
        "ヘルプ(&H)...": "&Help...",
        "Vellora %1 について(&A)...": "&About Vellora %1...",
    },
    "Overlay": {
        "標準": "Regular",
        "太字": "Bold",
        "斜字": "Italic",
        "{date} 撮影日  {datetime} 撮影日時  {year} 年  {name} ファイル名  {folder} フォルダ名":
            "{date} date taken  {datetime} date and time  {year} year  {name} file name  {folder} folder",
    },
    "SlideDialog": {
        '間隔を長く': 'Longer interval',
        '間隔を短く': 'Shorter interval',
        " スライドショー": " Slideshow",
        "絵画調への変換": "Painterly look",
        "\u3000しない": " None",
        "\u3000現在の設定": " Current look",
        "\u3000ランダム": " Random",
        "画像の切り替え": "Picture order",
        "間隔 （秒）": "Interval (seconds)",
    },
    "TextDialog": {
        '左上': 'Top left',
        '上中央': 'Top centre',
        '右上': 'Top right',
        '右中央': 'Right centre',
        '右下': 'Bottom right',
        '下中央': 'Bottom centre',
        '左下': 'Bottom left',
        '左中央': 'Left centre',
        'テキスト': 'Text',
        'フォント': 'Font',
        " テキスト入力": " Text",
        " テキストを表示": " Show the text",
        "揃え": "Alignment",
        "左寄せ": "Align left",
        "中央": "Centre",
        "右寄せ": "Align right",
        "配置": "Position",
    },
}


def main(path):
    tree = ET.parse(path)
    root = tree.getroot()
    root.set("sourcelanguage", "ja_JP")
    root.set("language", "en_GB")
    missing = []
    for context in root.findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            english = ENGLISH.get(name, {}).get(source)
            if english is None:
                missing.append(f"{name}: {source!r}")
                translation.set("type", "unfinished")
                continue
            translation.text = english
            translation.attrib.pop("type", None)
    tree.write(path, encoding="utf-8", xml_declaration=True)
    with open(path, "a", encoding="utf-8") as f:
        f.write("\n")
    for m in missing:
        print("no English text:", m, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "translations/vellora_en.ts"))
