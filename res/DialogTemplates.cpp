/*
 * Holds the two dialogs' layouts as constant tables and hands each out by reference through one
 * accessor. Each row gives a control's id, kind, text, position, size and styles. The style masks
 * defined first combine the header's bits, so read-outs, captions and units look alike. Each
 * template reaches its item array through a span, so the arrays must outlive the templates; both
 * are namespace-scope constants with static storage, which holds for the whole run.
 */
#include "res/DialogTemplates.h"

#include "res/Resource.h"
#include "res/Strings.h"

namespace quavel::res {
namespace {

using K = EItemKind;

// A read-out: the user cannot type in it, it has a border, and text longer than the box scrolls
// sideways, as a long path in IDC_PATH does.
constexpr unsigned kField = kReadOnly | kBorder | kAutoHScroll;  // a read-out
constexpr unsigned kCaption = kCenter | kBorder;                 // the name of a field
constexpr unsigned kUnit = kCenter;                              // "Hz", "Bytes" ...
// Drop-down lists are marked disabled and given a vertical scroll bar for their pop-up list.
constexpr unsigned kList = kDisabled | kVScroll;

// Rows follow array order, not screen order: the Length caption at y 142 comes after the Output
// group at y 174. IDC_TARGET_RATE is the only editable field (no kReadOnly), and its kAutoBuddy
// spin must stay directly after it, since the up-down takes the preceding row as its buddy.
constexpr CDialogItem kQuavelItems[] = {
    {IDOK, K::PushButton, "OK", 87, 343, 104, 27, kDefaultButton},
    {IDC_STATIC, K::GroupBox, "Input", 7, 7, 270, 157, kStyleNone},
    {IDC_LOAD, K::PushButton, "LOAD", 216, 24, 52, 24, kStyleNone},
    {IDC_PATH, K::Edit, "", 22, 23, 166, 23, kField},
    {IDC_SAMPLE_RATE, K::Edit, "", 107, 53, 81, 18, kField},
    {IDC_STATIC, K::Label, "Sample per sec", 22, 55, 79, 13, kCaption},
    {IDC_STATIC, K::Label, "Channel", 22, 77, 79, 13, kCaption},
    {IDC_CHANNELS, K::Edit, "", 106, 75, 81, 18, kField},
    {IDC_STATIC, K::Label, "Bit per sample", 22, 99, 79, 13, kCaption},
    {IDC_BITS, K::Edit, "", 106, 97, 81, 18, kField},
    {IDC_STATIC, K::Label, "Size", 22, 121, 79, 13, kCaption},
    {IDC_DATA_SIZE, K::Edit, "", 107, 119, 81, 18, kField},
    {IDC_STATIC, K::GroupBox, "Output", 7, 174, 270, 157, kStyleNone},
    {IDC_SAVE, K::PushButton, "SAVE", 214, 194, 52, 24, kStyleNone},
    {IDC_STATIC, K::Label, "Length", 22, 142, 79, 13, kCaption},
    {IDC_LENGTH, K::Edit, "", 108, 141, 81, 18, kField},
    {IDC_STATIC, K::Label, "Sec", 190, 143, 27, 13, kUnit},
    {IDC_STATIC, K::Label, "Bytes", 191, 121, 27, 13, kUnit},
    {IDC_STATIC, K::Label, "Sample per sec", 21, 199, 79, 13, kCaption},
    {IDC_STATIC, K::Label, "Channel", 21, 221, 79, 13, kCaption},
    {IDC_STATIC, K::Label, "Bit per sample", 21, 243, 79, 13, kCaption},
    {IDC_STATIC, K::Label, "Size", 21, 265, 79, 13, kCaption},
    {IDC_TARGET_RATE, K::Edit, "", 105, 197, 81, 18, kBorder | kAutoHScroll},
    {IDC_TARGET_RATE_SPIN, K::UpDown, "", 188, 194, 6, 26, kAutoBuddy},
    {IDC_TARGET_CHANNELS, K::DropDownList, "", 106, 222, 74, 62, kList},
    {IDC_TARGET_BITS, K::DropDownList, "", 106, 242, 74, 62, kList},
    {IDC_OUTPUT_SIZE, K::Edit, "", 111, 262, 81, 18, kField},
    {IDC_STATIC, K::Label, "Bytes", 190, 264, 27, 13, kUnit},
    {IDC_STATIC, K::Label, "Sample duration", 22, 287, 79, 13, kCaption},
    {IDC_SAMPLE_PERIOD, K::Edit, "", 111, 284, 81, 18, kField},
    {IDC_STATIC, K::Label, "MicroSec", 195, 289, 27, 13, kUnit},
    {IDC_STATIC, K::Label, "Hz", 195, 55, 27, 13, kUnit},
    {IDC_STATIC, K::Label, "Hz", 184, 199, 27, 13, kUnit},
};

constexpr CDialogItem kAboutItems[] = {
    {IDC_STATIC, K::Icon, "", 14, 14, 21, 20, kStyleNone},
    {IDC_STATIC, K::Label, text::kAboutVersion, 42, 14, 114, 8, kStyleNone},
    {IDC_STATIC, K::Label, text::kAboutNotice, 42, 26, 114, 8, kStyleNone},
    {IDOK, K::PushButton, "OK", 113, 41, 50, 14, kDefaultButton | kGroup},
};

// Sizes are in dialog units of the named 9-point font: 283 by 384 for the main dialog, 170 by 62
// for the about box.
constexpr CDialogTemplate kQuavelDialog{IDD_QUAVEL_DIALOG, text::kAppName, 283, 384, "MS UI Gothic", 9, kQuavelItems};
constexpr CDialogTemplate kAboutBox{IDD_ABOUTBOX, text::kAboutCaption, 170, 62, "MS UI Gothic", 9, kAboutItems};

}  // namespace

// A reference to the static table, valid for the program's whole run.
const CDialogTemplate& QuavelDialogTemplate()
{
    return kQuavelDialog;
}

// Same as above, for the about box.
const CDialogTemplate& AboutBoxTemplate()
{
    return kAboutBox;
}

}  // namespace quavel::res
