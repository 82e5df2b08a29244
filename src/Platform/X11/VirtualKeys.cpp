/*
 * Translates between virtual-key codes and X keysyms in both directions. BuildTable lists the
 * pairs in order of preference, GetMaps turns them into two hash maps on first use, and the
 * lookups read those maps. Table order decides the answers: a code's first symbol and a symbol's
 * first code win. Input that is not in the table gives an empty list or 0.
 */
#include "Platform/X11/VirtualKeys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace Lexiwand::Platform::X11 {

namespace {

// One pairing. A code may appear with several symbols and a symbol with several codes.
struct Entry {
    uint32_t virtualKey;
    unsigned long keySym;
};

// The first entry of a code is the symbol it is grabbed through; the first entry of a symbol is
// the code it is recorded as. Entries only read (never grabbed through) come after the primary ones.
constexpr Entry kFixed[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab}, {0x09, XK_ISO_Left_Tab}, {0x0C, XK_Clear}, {0x0D, XK_Return},
    {0x0D, XK_KP_Enter}, {0x10, XK_Shift_L}, {0x10, XK_Shift_R}, {0x11, XK_Control_L}, {0x11, XK_Control_R},
    {0x12, XK_Alt_L}, {0x12, XK_Alt_R}, {0x12, XK_Meta_L}, {0x12, XK_Meta_R}, {0x13, XK_Pause},
    {0x14, XK_Caps_Lock}, {0x15, XK_Hiragana_Katakana}, {0x19, XK_Kanji}, {0x1B, XK_Escape},
    {0x1C, XK_Henkan}, {0x1D, XK_Muhenkan}, {0x20, XK_space}, {0x21, XK_Prior}, {0x21, XK_KP_Prior},
    {0x22, XK_Next}, {0x22, XK_KP_Next}, {0x23, XK_End}, {0x23, XK_KP_End}, {0x24, XK_Home}, {0x24, XK_KP_Home},
    {0x25, XK_Left}, {0x25, XK_KP_Left}, {0x26, XK_Up}, {0x26, XK_KP_Up}, {0x27, XK_Right}, {0x27, XK_KP_Right},
    {0x28, XK_Down}, {0x28, XK_KP_Down}, {0x29, XK_Select}, {0x2B, XK_Execute}, {0x2C, XK_Print},
    {0x2D, XK_Insert}, {0x2D, XK_KP_Insert}, {0x2E, XK_Delete}, {0x2E, XK_KP_Delete}, {0x2F, XK_Help},
    {0x5B, XK_Super_L}, {0x5C, XK_Super_R}, {0x5D, XK_Menu}, {0x5F, XF86XK_Sleep},
    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add}, {0x6C, XK_KP_Separator}, {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock}, {0x91, XK_Scroll_Lock},
    {0xA0, XK_Shift_L}, {0xA1, XK_Shift_R}, {0xA2, XK_Control_L}, {0xA3, XK_Control_R}, {0xA4, XK_Alt_L},
    {0xA4, XK_Meta_L}, {0xA5, XK_Alt_R}, {0xA5, XK_Meta_R}, {0xA5, XK_ISO_Level3_Shift},
    {0xA6, XF86XK_Back}, {0xA7, XF86XK_Forward}, {0xA8, XF86XK_Refresh}, {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search}, {0xAB, XF86XK_Favorites}, {0xAC, XF86XK_HomePage}, {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume}, {0xAF, XF86XK_AudioRaiseVolume}, {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev}, {0xB2, XF86XK_AudioStop}, {0xB3, XF86XK_AudioPlay}, {0xB4, XF86XK_Mail},
    // OEM keys where a US layout has them, then their shifted symbols.
    {0xBA, XK_semicolon}, {0xBA, XK_colon}, {0xBB, XK_equal}, {0xBB, XK_plus}, {0xBC, XK_comma},
    {0xBC, XK_less}, {0xBD, XK_minus}, {0xBD, XK_underscore}, {0xBE, XK_period}, {0xBE, XK_greater},
    {0xBF, XK_slash}, {0xBF, XK_question}, {0xC0, XK_grave}, {0xC0, XK_asciitilde}, {0xDB, XK_bracketleft},
    {0xDB, XK_braceleft}, {0xDC, XK_backslash}, {0xDC, XK_bar}, {0xDD, XK_bracketright},
    {0xDD, XK_braceright}, {0xDE, XK_apostrophe}, {0xDE, XK_quotedbl}, {0xE2, XK_less},
    // Shifted digits of a US layout.
    {0x30, XK_parenright}, {0x31, XK_exclam}, {0x32, XK_at}, {0x33, XK_numbersign}, {0x34, XK_dollar},
    {0x35, XK_percent}, {0x36, XK_asciicircum}, {0x37, XK_ampersand}, {0x38, XK_asterisk},
    {0x39, XK_parenleft},
};

// The ranges go in before kFixed so that they take precedence. Code 0x31, for example, gets XK_1
// first and XK_exclam second, so it is grabbed through the plain digit.
std::vector<Entry> BuildTable() {
    std::vector<Entry> table;
    for (uint32_t i = 0; i < 10; ++i) table.push_back({0x30 + i, XK_0 + i});
    // Lower case comes before upper case, so 0x41 is grabbed through XK_a, while XK_a and XK_A
    // both map back to 0x41. The sums rely on consecutive keysyms: i = 25 gives 0x5A and XK_z.
    for (uint32_t i = 0; i < 26; ++i) table.push_back({0x41 + i, XK_a + i});
    for (uint32_t i = 0; i < 26; ++i) table.push_back({0x41 + i, XK_A + i});
    for (uint32_t i = 0; i < 10; ++i) table.push_back({0x60 + i, XK_KP_0 + i});
    for (uint32_t i = 0; i < 24; ++i) table.push_back({0x70 + i, XK_F1 + i});
    table.insert(table.end(), std::begin(kFixed), std::end(kFixed));
    return table;
}

struct Maps {
    std::unordered_map<uint32_t, std::vector<unsigned long>> symbolsOfKey;
    std::unordered_map<unsigned long, uint32_t> keyOfSymbol;
};

const Maps& GetMaps() {
    // A function-local static is initialised once even when threads race to it, and the maps are
    // const afterwards, so lookups need no lock.
    static const Maps maps = [] {
        Maps m;
        for (const Entry& entry : BuildTable()) {
            auto& symbols = m.symbolsOfKey[entry.virtualKey];
            // Skips a repeated pair while keeping table order, which KeySymOf depends on.
            if (std::find(symbols.begin(), symbols.end(), entry.keySym) == symbols.end())
                symbols.push_back(entry.keySym);
            // try_emplace leaves an existing entry alone, so the earliest code wins. XK_Shift_L is
            // listed under 0x10 and later under 0xA0, and is therefore recorded as 0x10. Plain
            // assignment would reverse that.
            m.keyOfSymbol.try_emplace(entry.keySym, entry.virtualKey);
        }
        return m;
    }();
    return maps;
}

}  // namespace

// Returns a copy in table order, with the symbol used for grabbing at the front.
std::vector<unsigned long> VirtualKeys::KeySymsOf(uint32_t virtualKey) {
    const auto& map = GetMaps().symbolsOfKey;
    const auto it = map.find(virtualKey);
    return it == map.end() ? std::vector<unsigned long>{} : it->second;
}

// Returns 0, which is X's NoSymbol, for a code that is not in the table.
unsigned long VirtualKeys::KeySymOf(uint32_t virtualKey) {
    const auto& map = GetMaps().symbolsOfKey;
    const auto it = map.find(virtualKey);
    return it == map.end() || it->second.empty() ? 0 : it->second.front();
}

// Not a strict inverse of KeySymOf: 0xA0 gives XK_Shift_L, which comes back as 0x10. Callers must
// not expect a left or right modifier code to survive the round trip.
uint32_t VirtualKeys::VirtualKeyOf(unsigned long keySym) {
    const auto& map = GetMaps().keyOfSymbol;
    const auto it = map.find(keySym);
    return it == map.end() ? 0 : it->second;
}

}  // namespace Lexiwand::Platform::X11
