/*
 * Turns the toolkit's key events into the virtual key codes that the program's handlers compare
 * against, and tells which key-downs will come back as typed characters. virtual_key_code folds
 * lowercase letters to uppercase, lays function and keypad keys onto fixed numeric ranges, and
 * gives keypad editing and arrow keys the same codes as the main ones. Any other code falls
 * through to punctuation_key, which names the key on a US layout that carries that character, or 0
 * if there is none.
 */
#include "platform/wx/key_codes.h"

namespace corvanta::wx {
namespace {

// US keyboard layout: the key that carries a punctuation character, shifted or not.
int punctuation_key(int c) {
    // A character and its shifted form share one key, so ';' and ':' both give 186. A shifted
    // digit gives its digit key: '!' gives '1', which is 49. Any other character gives 0.
    switch (c) {
        case ';':
        case ':':
            return 186;
        case '=':
        case '+':
            return 187;
        case ',':
        case '<':
            return 188;
        case '-':
        case '_':
            return 189;
        case '.':
        case '>':
            return 190;
        case '/':
        case '?':
            return 191;
        case '`':
        case '~':
            return 192;
        case '[':
        case '{':
            return 219;
        case '\\':
        case '|':
            return 220;
        case ']':
        case '}':
            return 221;
        case '\'':
        case '"':
            return 222;
        case '!':
            return '1';
        case '@':
            return '2';
        case '#':
            return '3';
        case '$':
            return '4';
        case '%':
            return '5';
        case '^':
            return '6';
        case '&':
            return '7';
        case '*':
            return '8';
        case '(':
            return '9';
        case ')':
            return '0';
        default:
            return 0;
    }
}

}  // namespace

int virtual_key_code(const wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    // Lowercase folds onto the uppercase code. For example, 'q' (113) gives 113 - 97 + 65 = 81,
    // the same code as 'Q'.
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    // This relies on the toolkit numbering WXK_F1 to WXK_F24 consecutively. F5 gives 112 + 4 =
    // 116.
    if (code >= WXK_F1 && code <= WXK_F24) return 112 + (code - WXK_F1);
    // Keypad digits map to 96 through 105. For example, WXK_NUMPAD3 gives 99.
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return 96 + (code - WXK_NUMPAD0);
    // Each keypad variant returns the same code as its main key, so a handler never needs to tell
    // the two apart.
    switch (code) {
        case WXK_BACK:
            return 8;
        case WXK_TAB:
        case WXK_NUMPAD_TAB:
            return 9;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            return 13;
        case WXK_SHIFT:
            return 16;
        case WXK_CONTROL:
            return 17;
        case WXK_ALT:
            return 18;
        case WXK_PAUSE:
            return 19;
        case WXK_CAPITAL:
            return 20;
        case WXK_ESCAPE:
            return 27;
        case WXK_SPACE:
        case WXK_NUMPAD_SPACE:
            return 32;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            return 33;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            return 34;
        case WXK_END:
        case WXK_NUMPAD_END:
            return 35;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            return 36;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            return 37;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return 38;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            return 39;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return 40;
        case WXK_INSERT:
        case WXK_NUMPAD_INSERT:
            return 45;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
            return 46;
        case WXK_NUMPAD_MULTIPLY:
            return 106;
        case WXK_NUMPAD_ADD:
            return 107;
        case WXK_NUMPAD_SEPARATOR:
            return 108;
        case WXK_NUMPAD_SUBTRACT:
            return 109;
        case WXK_NUMPAD_DECIMAL:
            return 110;
        case WXK_NUMPAD_DIVIDE:
            return 111;
        case WXK_NUMLOCK:
            return 144;
        case WXK_SCROLL:
            return 145;
        default:
            // Punctuation arrives here as its character code, not as a WXK_ constant.
            return punctuation_key(code);
    }
}

bool types_a_character(const wxKeyEvent& e) {
    // With Ctrl or Alt held, the key-down itself is handed on, not a character.
    if (e.ControlDown() || e.AltDown()) return false;
    // WXK_NONE means the key has no Unicode character. Codes below 32 are control characters and
    // 127 is Delete, and none of these counts as typed.
    const wxChar c = e.GetUnicodeKey();
    return c != WXK_NONE && c >= 32 && c != 127;
}

}  // namespace corvanta::wx
