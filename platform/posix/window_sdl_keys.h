#pragma once
// SDL key events in the Win32 form the window procedures expect: virtual-key
// codes, the key-data word of WM_KEYDOWN / WM_KEYUP, and the WM_CHAR that
// TranslateMessage makes of keys that type no text through SDL.
#include <SDL.h>

#include <cstdint>

struct posixKeyCode {
  uint32_t virtualKey;  // VK_...; 0 for a key without one
  uint32_t scanCode;    // the PC set-1 scan code; 0 when unknown
  bool extended;        // the E0-prefixed keys (right Ctrl and Alt, arrows, ...)
};

// The virtual key of a key: letters and digits from the layout's key code,
// every other key from its position.
posixKeyCode PosixKeyOf(const SDL_Keysym& key);

// The lParam of WM_KEYDOWN (up false) or WM_KEYUP: repeat count 1, scan code
// in bits 16-23, extended bit 24, context (Alt held) bit 29, previous state
// bit 30 (repeat or up), transition bit 31 (up).
intptr_t PosixKeyData(const posixKeyCode& code, bool up, bool repeat, bool alt);

// The character of a key press that SDL reports as no text: Enter 0x0D,
// Escape 0x1B, Tab 0x09, Backspace 0x08, Ctrl with a letter 0x01-0x1A; 0
// for every other key.
char16_t PosixKeyChar(const SDL_Keysym& key);
