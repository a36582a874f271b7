// The two dialogs as data: caption, size and font, then one row per control in tab order.
// Positions and sizes are in dialog units (a quarter of the font's average character width,
// an eighth of its height), so the layout follows the font. No Qt here: ui/ builds the widgets.
#pragma once

#include <span>

namespace quavel::res {

enum class EItemKind { PushButton, GroupBox, Edit, Label, UpDown, DropDownList, Icon };

enum EItemStyle : unsigned {
    kStyleNone = 0,
    kDefaultButton = 1u << 0,
    kReadOnly = 1u << 1,
    kBorder = 1u << 2,
    kAutoHScroll = 1u << 3,
    kCenter = 1u << 4,
    kDisabled = 1u << 5,
    kVScroll = 1u << 6,
    kGroup = 1u << 7,
    // An up-down control that takes the preceding control as its buddy, sits on the buddy's
    // right edge, writes its position into it with thousands separators and answers the arrow keys.
    kAutoBuddy = 1u << 8,
};

struct CDialogItem {
    int nId;
    EItemKind eKind;
    const char* pszText;
    int x, y, cx, cy;
    unsigned nStyle;
};

struct CDialogTemplate {
    int nId;
    const char* pszCaption;
    int cx, cy;
    const char* pszFont;
    int nPointSize;
    std::span<const CDialogItem> items;
};

const CDialogTemplate& QuavelDialogTemplate();  // IDD_QUAVEL_DIALOG
const CDialogTemplate& AboutBoxTemplate();      // IDD_ABOUTBOX

}  // namespace quavel::res
