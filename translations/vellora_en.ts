<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_GB" sourcelanguage="ja_JP">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Vellora ヘルプ</source>
        <translation>Vellora Help</translation>
    </message>
    <message>
        <source>Vellora のバージョン情報</source>
        <translation>About Vellora</translation>
    </message>
    <message>
        <source>Vellora バージョン %1</source>
        <translation>Vellora Version %1</translation>
    </message>
    <message>
        <source>© %1 %2　GNU GPL 第 3 版以降で配布するフリーソフトウェア</source>
        <translation>© %1 %2. Free software under the GNU GPL, version 3 or later.</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>フォトフレームのカードのフォルダー</source>
        <translation>The frame's card folder</translation>
    </message>
    <message>
        <source>フォトフレームへ送っています…</source>
        <translation>Sending to the frame…</translation>
    </message>
    <message>
        <source>追加 %1 枚、更新 %2 枚、削除 %3 枚、変更なし %4 枚、失敗 %5 枚</source>
        <translation>%1 new, %2 updated, %3 removed, %4 unchanged, %5 failed</translation>
    </message>
    <message>
        <source>このカードには、ほかの送信が書き込んでいます。終わってからもう一度送ってください。</source>
        <translation>Another sync is writing to this card. Send again when it has finished.</translation>
    </message>
    <message>
        <source>送る写真の入っているフォルダーには送れません。別のフォルダーを選んでください。</source>
        <translation>The folder holds pictures that are being sent. Choose another folder.</translation>
    </message>
    <message>
        <source>このフォルダーは使えません: %1</source>
        <translation>This folder cannot be used: %1</translation>
    </message>
    <message>
        <source>カードがいっぱいになったので止めました。%1 枚は送っていません。</source>
        <translation>The card is full, so sending stopped. %1 pictures were not sent.</translation>
    </message>
    <message>
        <source>カードに書き込めなくなったので止めました。%1 枚は送っていません。</source>
        <translation>The card could no longer be written, so sending stopped. %1 pictures were not sent.</translation>
    </message>
    <message>
        <source>途中で止めました。%1 枚は送っていません。</source>
        <translation>Stopped. %1 pictures were not sent.</translation>
    </message>
    <message>
        <source>送れなかった写真: %1</source>
        <translation>Pictures not sent: %1</translation>
    </message>
    <message>
        <source>読み込めません: %1（%2）</source>
        <translation>Cannot open %1 (%2)</translation>
    </message>
    <message>
        <source>読み取れません</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>形式が不明</source>
        <translation>unknown format</translation>
    </message>
    <message>
        <source>大きすぎます</source>
        <translation>too large</translation>
    </message>
    <message>
        <source>小さすぎます</source>
        <translation>too small</translation>
    </message>
    <message>
        <source>壊れています</source>
        <translation>damaged</translation>
    </message>
</context>
<context>
    <name>Common</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ConfigDialog</name>
    <message>
        <source> 環境設定</source>
        <translation> Preferences</translation>
    </message>
    <message>
        <source>画像サイズ</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source> サイズを指定</source>
        <translation> Custom size</translation>
    </message>
    <message>
        <source>ピクセル</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source> 枠にあわせて切り落とす</source>
        <translation> Crop to fill the frame</translation>
    </message>
    <message>
        <source> 枠をはみださない （余白追加）</source>
        <translation> Fit inside the frame (add margins)</translation>
    </message>
    <message>
        <source>背景色 （保存時）</source>
        <translation>Background colour (when saving)</translation>
    </message>
    <message>
        <source> 画面表示に背景色を使う</source>
        <translation> Use the background colour on screen</translation>
    </message>
    <message>
        <source> 透過画像を出力 （TIFF,PNG)</source>
        <translation> Save transparency (TIFF, PNG)</translation>
    </message>
    <message>
        <source>鮮やか</source>
        <translation>Vivid</translation>
    </message>
    <message>
        <source>撮影場所 (GPS) を保存画像に残す</source>
        <translation>Keep the GPS location in saved pictures</translation>
    </message>
    <message>
        <source>保存画像の更新日時を撮影日時にする</source>
        <translation>Set saved files' time to the date taken</translation>
    </message>
    <message>
        <source>表示言語 （次回起動時）</source>
        <translation>Language (from next start)</translation>
    </message>
    <message>
        <source>システムの設定に従う</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>電子ペーパー:</source>
        <translation>E-paper panel:</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>ファイルから...</source>
        <translation>From a file...</translation>
    </message>
    <message>
        <source>パネルの定義 (*.panel *.txt);;すべてのファイル (*)</source>
        <translation>Panel files (*.panel *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>パネルの定義を読めません。</source>
        <translation>Cannot read the panel file.</translation>
    </message>
    <message>
        <source> ディザ:</source>
        <translation> Dots:</translation>
    </message>
    <message>
        <source>ブルーノイズ （残像の出るパネル向け）</source>
        <translation>Blue noise (for panels that ghost)</translation>
    </message>
    <message>
        <source>背景色 （クリックで変更）</source>
        <translation>Background colour (click to change)</translation>
    </message>
    <message>
        <source>   切り落とす位置:</source>
        <translation>   Crop at:</translation>
    </message>
    <message>
        <source> 中央</source>
        <translation> Centre</translation>
    </message>
    <message>
        <source> 被写体</source>
        <translation> Subject</translation>
    </message>
    <message>
        <source> 余白:</source>
        <translation> Margins:</translation>
    </message>
    <message>
        <source> 色</source>
        <translation> Colour</translation>
    </message>
    <message>
        <source> 透明 （TIFF,PNG)</source>
        <translation> Transparent (TIFF, PNG)</translation>
    </message>
    <message>
        <source> ぼかし</source>
        <translation> Blurred</translation>
    </message>
    <message>
        <source> 強さ</source>
        <translation> Strength</translation>
    </message>
    <message>
        <source>仕上がり:</source>
        <translation>Rendering:</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>画家風</source>
        <translation>Artist</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>パス</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>フォーマット</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>カラー</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>作成日時</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>撮影日時</source>
        <translation>Date taken</translation>
    </message>
    <message>
        <source>すべてのファイル (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>グラフィックの初期化ができません。</source>
        <translation>Cannot start the graphics services.</translation>
    </message>
    <message>
        <source>画像を保存できません。</source>
        <translation>Cannot save the picture.</translation>
    </message>
    <message>
        <source>上書きしてよいですか？</source>
        <translation>Replace the existing file?</translation>
    </message>
    <message>
        <source>ファイル名

  %s

フォーマット

  %s

カラー

  %s

サイズ

  %d x %d

作成日時

  %s</source>
        <translation>File name

  %s

Format

  %s

Colour

  %s

Size

  %d x %d

Date

  %s</translation>
    </message>
    <message>
        <source>ファイル名

  %s

フォーマット

  %s

カラー

  %s

サイズ

  %d x %d

撮影日時

  %s</source>
        <translation>File name

  %s

Format

  %s

Colour

  %s

Size

  %d x %d

Date taken

  %s</translation>
    </message>
    <message>
        <source>インデックス</source>
        <translation>Indexed</translation>
    </message>
    <message>
        <source>プロファイル</source>
        <translation>Profile</translation>
    </message>
</context>
<context>
    <name>FontDialog</name>
    <message>
        <source>フォント</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>フォント名</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>スタイル</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>文字飾り</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>取り消し線</source>
        <translation>Strikeout</translation>
    </message>
    <message>
        <source>下線</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>色...</source>
        <translation>Colour...</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Regular</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>太字</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>太字 斜体</source>
        <translation>Bold Italic</translation>
    </message>
</context>
<context>
    <name>Looks</name>
    <message>
        <source>原画像</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>柔らか</source>
        <translation>Soft</translation>
    </message>
    <message>
        <source>油絵風</source>
        <translation>Oil</translation>
    </message>
    <message>
        <source>水彩風</source>
        <translation>Watercolour</translation>
    </message>
    <message>
        <source>色鉛筆</source>
        <translation>Pencil</translation>
    </message>
    <message>
        <source>懐古調</source>
        <translation>Nostalgic</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>画像情報</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>調整 　　　　枠　</source>
        <translation>Level          Frame</translation>
    </message>
    <message>
        <source>前の画像</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>次の画像</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>前の絵画調</source>
        <translation>Previous look</translation>
    </message>
    <message>
        <source>次の絵画調</source>
        <translation>Next look</translation>
    </message>
    <message>
        <source>調整レベル</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>枠の選択</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>元の画像</source>
        <translation>Original picture</translation>
    </message>
    <message>
        <source>スライドショーを停止</source>
        <translation>Stop the slideshow</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About Vellora</translation>
    </message>
    <message>
        <source>Vellora</source>
        <translation>Vellora</translation>
    </message>
    <message>
        <source>絵画調</source>
        <translation>Looks</translation>
    </message>
    <message>
        <source>%1、絵画調 %2、調整レベル %3、枠 %4</source>
        <translation>%1, look %2, level %3, frame %4</translation>
    </message>
    <message>
        <source>画像なし</source>
        <translation>No picture</translation>
    </message>
</context>
<context>
    <name>MemoDialog</name>
    <message>
        <source> メモを表示</source>
        <translation> Show the memo</translation>
    </message>
    <message>
        <source> 下地を塗り潰す</source>
        <translation> Fill the background</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>左下</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>下中央</source>
        <translation>Bottom centre</translation>
    </message>
    <message>
        <source>右下</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>メモ</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source> メモ入力</source>
        <translation> Memo</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>フォトフレームへ送る…</source>
        <translation>Send to Frame…</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>すべてを閉じる(&amp;W)</source>
        <translation>Close A&amp;ll</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>アプリケーションの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>調整レベル +</source>
        <translation>Level +</translation>
    </message>
    <message>
        <source>調整レベル -</source>
        <translation>Level -</translation>
    </message>
    <message>
        <source>枠の選択 +</source>
        <translation>Frame +</translation>
    </message>
    <message>
        <source>枠の選択 -</source>
        <translation>Frame -</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>原画像(&amp;1)</source>
        <translation>&amp;1 Original</translation>
    </message>
    <message>
        <source>柔らか(&amp;2)</source>
        <translation>&amp;2 Soft</translation>
    </message>
    <message>
        <source>油絵風(&amp;3)</source>
        <translation>&amp;3 Oil</translation>
    </message>
    <message>
        <source>水彩風(&amp;4)</source>
        <translation>&amp;4 Watercolour</translation>
    </message>
    <message>
        <source>色鉛筆(&amp;5)</source>
        <translation>&amp;5 Pencil</translation>
    </message>
    <message>
        <source>懐古調(&amp;6)</source>
        <translation>&amp;6 Nostalgic</translation>
    </message>
    <message>
        <source>左回り(&amp;L)</source>
        <translation>Look to the &amp;Left</translation>
    </message>
    <message>
        <source>←</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右回り(&amp;R)</source>
        <translation>Look to the &amp;Right</translation>
    </message>
    <message>
        <source>→</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>ツール(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>メモ(&amp;M)...</source>
        <translation>&amp;Memo...</translation>
    </message>
    <message>
        <source>テキスト(&amp;T)...</source>
        <translation>&amp;Text...</translation>
    </message>
    <message>
        <source>スライドショー(&amp;I)...</source>
        <translation>Sl&amp;ideshow...</translation>
    </message>
    <message>
        <source>環境設定(&amp;K)...</source>
        <translation>&amp;Preferences...</translation>
    </message>
    <message>
        <source>ウィンドウ(&amp;W)</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>前の画像(&amp;B)</source>
        <translation>&amp;Previous Picture</translation>
    </message>
    <message>
        <source>↑</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>次の画像(&amp;N)</source>
        <translation>&amp;Next Picture</translation>
    </message>
    <message>
        <source>↓</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>拡大(&amp;L)</source>
        <translation>En&amp;large</translation>
    </message>
    <message>
        <source>縮小(&amp;S)</source>
        <translation>&amp;Shrink</translation>
    </message>
    <message>
        <source>フルスクリーン表示(&amp;F)</source>
        <translation>&amp;Full Screen</translation>
    </message>
    <message>
        <source>ｽﾍﾟｰｽ</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)...</source>
        <translation>&amp;Help...</translation>
    </message>
    <message>
        <source>Vellora %1 について(&amp;A)...</source>
        <translation>&amp;About Vellora %1...</translation>
    </message>
</context>
<context>
    <name>Overlay</name>
    <message>
        <source>標準</source>
        <translation>Regular</translation>
    </message>
    <message>
        <source>太字</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜字</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>{date} 撮影日  {datetime} 撮影日時  {year} 年  {name} ファイル名  {folder} フォルダ名</source>
        <translation>{date} date taken  {datetime} date and time  {year} year  {name} file name  {folder} folder</translation>
    </message>
    <message>
        <source>4000 文字まで（差し込みの後も）</source>
        <translation>At most 4000 characters (placeholders filled in too)</translation>
    </message>
</context>
<context>
    <name>SlideDialog</name>
    <message>
        <source> スライドショー</source>
        <translation> Slideshow</translation>
    </message>
    <message>
        <source>絵画調への変換</source>
        <translation>Painterly look</translation>
    </message>
    <message>
        <source>　しない</source>
        <translation> None</translation>
    </message>
    <message>
        <source>　現在の設定</source>
        <translation> Current look</translation>
    </message>
    <message>
        <source>　ランダム</source>
        <translation> Random</translation>
    </message>
    <message>
        <source>画像の切り替え</source>
        <translation>Picture order</translation>
    </message>
    <message>
        <source>間隔 （秒）</source>
        <translation>Interval (seconds)</translation>
    </message>
    <message>
        <source>間隔を長く</source>
        <translation>Longer interval</translation>
    </message>
    <message>
        <source>間隔を短く</source>
        <translation>Shorter interval</translation>
    </message>
</context>
<context>
    <name>TextDialog</name>
    <message>
        <source> テキスト入力</source>
        <translation> Text</translation>
    </message>
    <message>
        <source> テキストを表示</source>
        <translation> Show the text</translation>
    </message>
    <message>
        <source>揃え</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>左寄せ</source>
        <translation>Align left</translation>
    </message>
    <message>
        <source>中央</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>右寄せ</source>
        <translation>Align right</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>左上</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>上中央</source>
        <translation>Top centre</translation>
    </message>
    <message>
        <source>右上</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>右中央</source>
        <translation>Right centre</translation>
    </message>
    <message>
        <source>右下</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>下中央</source>
        <translation>Bottom centre</translation>
    </message>
    <message>
        <source>左下</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>左中央</source>
        <translation>Left centre</translation>
    </message>
    <message>
        <source>テキスト</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>フォント</source>
        <translation>Font</translation>
    </message>
</context>
</TS>
