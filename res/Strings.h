// Every text Quavel shows a person, exactly as it is shown (UTF-8).
#pragma once

namespace quavel::text {

inline constexpr const char* kAppName = "Quavel";

// Reader
inline constexpr const char* kWaveFileError = "CWaveFile Error!";
inline constexpr const char* kWaveOpenFailed = "WAVEファイルが開けませんでした。";
// The data could be opened but no longer delivers what the header promised (the file was
// truncated or replaced after it was loaded). %1 is the input path.
inline constexpr const char* kWaveReadFailed =
    "%1 の読み込み中にエラーが発生しました。ファイルが変更されたか、短くなっています。";

// Output file
inline constexpr unsigned kFileOpenErrorCode = 0x01000007;
inline constexpr const char* kFileOpenError =
    "ファイルが開けませんでした。ファイルリストを絶対パスで記述してみてください。\n"
    "あるいは、出力フォルダや作業フォルダの設定などを確認してください。";
inline constexpr const char* kDiskFull = "%1 へのアクセス中にディスクがいっぱいになりました。";
// Any other write or close error: %1 is the path, %2 the cause as the system words it.
inline constexpr const char* kWriteError = "%1 への書き込み中にエラーが発生しました。(%2)";
inline constexpr const char* kOutOfMemory = "メモリが不足しています。";

// SAVE
inline constexpr const char* kErrorNumChannel = "Error num channel";
inline constexpr const char* kZeroSampleRate =
    "サンプリング周波数が 0 のファイルは変換できません。";

// Further output formats. %1 is the output path.
inline constexpr const char* kTooLargeForWave = "%1: 出力が大きすぎて WAVE ファイルに収まりません。";
inline constexpr const char* kNoSamplesForArray = "%1: サンプルが 1 つもないため、C の配列は作れません。";
// A format was given another number of bytes than it announced: a fault of the program. %2 is
// the announced number.
inline constexpr const char* kCountMismatch = "%1: 内部エラー: 出力のバイト数が予定 (%2) と一致しません。";

// The filtered conversion (--hq). English, and without the input's name: the caller puts it in
// front ("voice.flac: cannot be read: ...").
inline constexpr const char* kHqCannotRead = "cannot be read: %1";
// %1 is libsndfile's reason.
inline constexpr const char* kHqDecodeFailed = "cannot be decoded to its end: %1";
// %1 the frames that could be decoded, %2 those the file declares.
inline constexpr const char* kHqEndsEarly = "ends early: %1 of its %2 frames could be decoded";
inline constexpr const char* kHqSourceRate = "has a sample rate (%1 Hz) that cannot be resampled";
inline constexpr const char* kHqTargetRate = "cannot be converted to %1 Hz: the rate must be 1000 to 384000 Hz";
inline constexpr const char* kHqChanged = "changed while it was being converted";
// %1 is libsoxr's reason.
inline constexpr const char* kHqResampleFailed = "cannot be resampled: %1";

// Window
inline constexpr const char* kHelpFailed = "ヘルプの起動に失敗しました。";
inline constexpr const char* kAboutMenu = "バージョン情報 Quavel(&A)...";
inline constexpr const char* kAboutCaption = "バージョン情報 Quavel";
inline constexpr const char* kAboutVersion = "Quavel, Version 1.0";
inline constexpr const char* kAboutNotice = "Copyright (C) 2026";
// The entry before the separator of the dialog's own menu, as in a title-bar menu.
inline constexpr const char* kCloseMenu = "閉じる(&C)";
inline constexpr const char* kWavFilter = "Wav files (*.wav)";
inline constexpr const char* kTextFilter = "Text files (*.txt)";
// A long SAVE: %1 is the output path.
inline constexpr const char* kSaving = "%1 に書き出しています…";
inline constexpr const char* kCancel = "キャンセル";
inline constexpr const char* kRegistryKey = "アプリケーション ウィザードで生成されたローカル アプリケーション";

}  // namespace quavel::text
