/*
 * Translates SDL scancodes into the PC keyboard's set-1 codes. Runs that are consecutive on both
 * sides are computed from their distance to the first key; the rest go through a switch. SDL
 * scancodes name physical positions, so the host's keyboard layout does not change the result.
 */
#include "front/native/sdl_keys.h"

namespace zirv::host {

platform::Key Set1ForScancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    // Set-1 letter codes follow the rows of the keyboard, not the alphabet, so a letter is looked
    // up instead of computed.
    return platform::LetterKey(char('a' + (s - SDL_SCANCODE_A)));
  }
  // 1..9 are 02h..0Ah and 0 is 0Bh, as SDL orders them.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
    // For example, 5 lies four places after 1 and gives 06h; 0 lies nine places after it and gives
    // 0Bh.
    return {uint8_t(0x02 + (s - SDL_SCANCODE_1)), false};
  }
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
    // F1 to F10 give 3Bh to 44h. F11 and F12 do not continue that run (57h and 58h), so they have
    // cases of their own below.
    return {uint8_t(0x3B + (s - SDL_SCANCODE_F1)), false};
  }
  switch (s) {
    case SDL_SCANCODE_ESCAPE:
      return platform::KeyNamed("esc");
    case SDL_SCANCODE_MINUS:
      return {0x0C, false};
    case SDL_SCANCODE_EQUALS:
      return {0x0D, false};
    case SDL_SCANCODE_BACKSPACE:
      return {0x0E, false};
    case SDL_SCANCODE_TAB:
      return {0x0F, false};
    case SDL_SCANCODE_LEFTBRACKET:
      return {0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {0x1B, false};
    case SDL_SCANCODE_RETURN:
      return platform::KeyNamed("enter");
    case SDL_SCANCODE_LCTRL:
      return {0x1D, false};
    case SDL_SCANCODE_SEMICOLON:
      return {0x27, false};
    case SDL_SCANCODE_APOSTROPHE:
      return {0x28, false};
    case SDL_SCANCODE_GRAVE:
      return {0x29, false};
    case SDL_SCANCODE_LSHIFT:
      return {0x2A, false};
    case SDL_SCANCODE_BACKSLASH:
      return {0x2B, false};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {0x56, false};
    case SDL_SCANCODE_COMMA:
      return {0x33, false};
    case SDL_SCANCODE_PERIOD:
      return {0x34, false};
    case SDL_SCANCODE_SLASH:
      return {0x35, false};
    // Right Shift has a make code of its own and needs no prefix, unlike right Ctrl and right Alt,
    // which share theirs with the left keys.
    case SDL_SCANCODE_RSHIFT:
      return {0x36, false};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {0x37, false};
    case SDL_SCANCODE_LALT:
      return {0x38, false};
    case SDL_SCANCODE_SPACE:
      return platform::KeyNamed("space");
    case SDL_SCANCODE_CAPSLOCK:
      return {0x3A, false};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {0x45, false};
    case SDL_SCANCODE_SCROLLLOCK:
      return {0x46, false};
    // The keypad gives the same codes whatever the host's Num Lock state, since scancodes do not
    // depend on it; telling digits from cursor movement is left to the receiver.
    case SDL_SCANCODE_KP_7:
      return {0x47, false};
    case SDL_SCANCODE_KP_8:
      return {0x48, false};
    case SDL_SCANCODE_KP_9:
      return {0x49, false};
    case SDL_SCANCODE_KP_MINUS:
      return {0x4A, false};
    case SDL_SCANCODE_KP_4:
      return {0x4B, false};
    case SDL_SCANCODE_KP_5:
      return {0x4C, false};
    case SDL_SCANCODE_KP_6:
      return {0x4D, false};
    case SDL_SCANCODE_KP_PLUS:
      return {0x4E, false};
    case SDL_SCANCODE_KP_1:
      return {0x4F, false};
    case SDL_SCANCODE_KP_2:
      return {0x50, false};
    case SDL_SCANCODE_KP_3:
      return {0x51, false};
    case SDL_SCANCODE_KP_0:
      return {0x52, false};
    case SDL_SCANCODE_KP_PERIOD:
      return {0x53, false};
    case SDL_SCANCODE_F11:
      return {0x57, false};
    case SDL_SCANCODE_F12:
      return {0x58, false};
    // From here on the codes repeat ones used above, and only the true flag tells the keys apart:
    // 1Ch is also the main Enter, 35h the slash, and 47h is Home here but keypad 7 without the
    // flag.
    case SDL_SCANCODE_KP_ENTER:
      return {0x1C, true};
    case SDL_SCANCODE_RCTRL:
      return {0x1D, true};
    case SDL_SCANCODE_KP_DIVIDE:
      return {0x35, true};
    case SDL_SCANCODE_RALT:
      return {0x38, true};
    case SDL_SCANCODE_HOME:
      return {0x47, true};
    case SDL_SCANCODE_UP:
      return platform::kUpKey;
    case SDL_SCANCODE_PAGEUP:
      return {0x49, true};
    case SDL_SCANCODE_LEFT:
      return platform::kLeftKey;
    case SDL_SCANCODE_RIGHT:
      return platform::kRightKey;
    case SDL_SCANCODE_END:
      return {0x4F, true};
    case SDL_SCANCODE_DOWN:
      return platform::kDownKey;
    case SDL_SCANCODE_PAGEDOWN:
      return {0x51, true};
    case SDL_SCANCODE_INSERT:
      return {0x52, true};
    case SDL_SCANCODE_DELETE:
      return {0x53, true};
    default:
      // Keys without a case, such as Pause and Print Screen, end here with an empty key, so
      // callers have to check known() before sending it.
      return {};
  }
}

}  // namespace zirv::host
