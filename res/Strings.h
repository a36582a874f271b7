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

// Window
inline constexpr const char* kHelpFailed = "ヘルプの起動に失敗しました。";
inline constexpr const char* kAboutMenu = "バージョン情報 Quavel(&A)...";
inline constexpr const char* kAboutCaption = "バージョン情報 Quavel";
inline constexpr const char* kAboutVersion = "Quavel, Version 1.0";
inline constexpr const char* kAboutNotice = "Copyright (C) 2026";
// The about box's free space: %1 the build's version, the one `quavel-cli --version` reports.
inline constexpr const char* kAboutBuild = "Build %1";
// The title while High quality is chosen: %1 the application, %2 the mode, %3 its choices.
inline constexpr const char* kModeTitle = "%1 — %2: %3";
inline constexpr const char* kTitleTrimmed = "trimmed";
// %1 the fade in milliseconds.
inline constexpr const char* kTitleFade = "fade %1 ms";
inline constexpr const char* kTitleNoDither = "no dither";
inline constexpr const char* kTitleNoNormalize = "not normalized";
// A typed rate refused: %1 the rate typed, %2 and %3 the range, %4 the mode.
inline constexpr const char* kRateRefused = "%1 Hz refused: %2 to %3 Hz in %4";
inline constexpr const char* kRatePresets = "Common rates";
inline constexpr const char* kRatePresetsButton = "Set the rate";
// The entry before the separator of the dialog's own menu, as in a title-bar menu.
inline constexpr const char* kCloseMenu = "閉じる(&C)";
inline constexpr const char* kWavFilter = "Wav files (*.wav)";
inline constexpr const char* kTextFilter = "Text files (*.txt)";
// A long SAVE: %1 is the output path.
inline constexpr const char* kSaving = "%1 に書き出しています…";
inline constexpr const char* kCancel = "キャンセル";
// The "More" panel beside the dialog.
inline constexpr const char* kMoreButton = "More";
inline constexpr const char* kModeLabel = "Mode";
inline constexpr const char* kModeExact = "Exact";
inline constexpr const char* kModeFiltered = "High quality";
inline constexpr const char* kChannelChoice = "Channel";
inline constexpr const char* kChannelMix = "Mix";
inline constexpr const char* kChannelLeft = "Left";
inline constexpr const char* kChannelRight = "Right";
inline constexpr const char* kDitherChoice = "Dither";
inline constexpr const char* kDitherTpdf = "TPDF";
inline constexpr const char* kDitherNone = "None";
inline constexpr const char* kFormatChoice = "Sample format";
inline constexpr const char* kTrimSilence = "Trim silence";
inline constexpr const char* kFadeChoice = "Fade (ms)";
inline constexpr const char* kNormalize = "Normalize";
inline constexpr const char* kLoudnessChoice = "Loudness";
inline constexpr const char* kLoudnessOff = "Off";
// A loudness target: %1 is its LUFS.
inline constexpr const char* kLoudnessItem = "%1 LUFS";
inline constexpr const char* kWaveformName = "Waveform";
inline constexpr const char* kWaveSource = "Source";
inline constexpr const char* kWaveResult = "Result";
inline constexpr const char* kWaveBusy = "Computing…";
inline constexpr const char* kWavePosition = "Waveform position";
inline constexpr const char* kWaveKeys = "Wheel or +/−: zoom; 0 or double click: whole sound; arrows, Home, End, Shift+wheel or drag: scroll";
inline constexpr const char* kPlaySource = "Play source";
inline constexpr const char* kPlayResult = "Play result";
inline constexpr const char* kStopPlaying = "Stop";
inline constexpr const char* kNoAudioOutput = "No audio output on this machine: there is nothing to play through.";
// %1 the bytes and seconds of the output, and whether they fit the budget chosen.
inline constexpr const char* kOutputSizeLine = "Size: %1";
inline constexpr const char* kBoardChoice = "Board";
inline constexpr const char* kBoardNone = "None";
// A board in the list: %1 its name, %2 the bytes of flash a sketch may fill.
inline constexpr const char* kBoardItem = "%1 (%2 bytes)";
inline constexpr const char* kBoardOther = "Other budget";
inline constexpr const char* kBudgetChoice = "Budget";
inline constexpr const char* kBudgetHint = "32K";
// The C header's array: %1 the name typed, %2 why it would not build.
inline constexpr const char* kArrayNameChoice = "Array name";
inline constexpr const char* kArrayNameHint = "from the file's name";
inline constexpr const char* kArrayNameProblem = "Array name %1: %2";
inline constexpr const char* kSavePreview = "Save preview WAV";
// %1 the core's message saying what would fit.
inline constexpr const char* kOverBudgetAsk = "%1\n\nSave it anyway?";
// %1 the preview's path.
inline constexpr const char* kPreviewClash = "%1 would replace the input or the file saved: the preview WAV needs a name of its own. Nothing was saved.";
inline constexpr const char* kPreviewReplace = "%1 already exists. Replace it with the preview WAV?";
// The exact conversion refuses the file: %1 kErrorNumChannel, %2 why, as the core says it.
inline constexpr const char* kExactRefuses = "%1: %2 — High quality converts it";
inline constexpr const char* kSizeWarning = "Warning: %1";
// The source's coding as the decoder names it: %1 "WAV, 16-bit PCM".
inline constexpr const char* kSourceFormat = "Source: %1";
// After a save: %1 the file's name, %2 records, %3 the rate.
inline constexpr const char* kSavedStatus = "%1: %2 records, %3 Hz";
// A drop of several files: %1 how many, %2 the one loaded.
inline constexpr const char* kDroppedSeveral = "%1 files dropped; loaded the first: %2";
// High quality cannot read a file: %1 the path, %2 the reason.
inline constexpr const char* kSoundLoadFailed = "%1: %2";
inline constexpr const char* kHeaderFilter = "C header (*.h)";
inline constexpr const char* kSoundFilter =
    "Sound files (*.wav *.flac *.ogg *.oga *.opus *.mp3 *.aif *.aiff *.aifc *.au *.snd *.caf *.w64 *.rf64)";
inline constexpr const char* kRegistryKey = "アプリケーション ウィザードで生成されたローカル アプリケーション";

}  // namespace quavel::text
