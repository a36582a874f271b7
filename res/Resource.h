// Identifiers of the dialogs, their controls, the about command and the icon.
#pragma once

namespace quavel::res {

inline constexpr int IDOK = 1;
// Several rows share IDC_STATIC, so it marks controls that no code looks up and cannot identify
// any one control.
inline constexpr int IDC_STATIC = -1;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_QUAVEL_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDM_ABOUTBOX = 0x0010;

// Control ids run consecutively from 1000 to 1013. Each appears exactly once in the main dialog's
// table, so any one of them finds a single control.
inline constexpr int IDC_LOAD = 1000;
inline constexpr int IDC_PATH = 1001;
inline constexpr int IDC_SAMPLE_RATE = 1002;
inline constexpr int IDC_CHANNELS = 1003;
inline constexpr int IDC_BITS = 1004;
inline constexpr int IDC_DATA_SIZE = 1005;
inline constexpr int IDC_SAVE = 1006;
inline constexpr int IDC_LENGTH = 1007;
inline constexpr int IDC_TARGET_RATE = 1008;
inline constexpr int IDC_TARGET_RATE_SPIN = 1009;
inline constexpr int IDC_TARGET_CHANNELS = 1010;
inline constexpr int IDC_TARGET_BITS = 1011;
inline constexpr int IDC_OUTPUT_SIZE = 1012;
inline constexpr int IDC_SAMPLE_PERIOD = 1013;

}  // namespace quavel::res
