// The SDL backend: each record of the window table is a real SDL window on
// the display, and SDL's events become the messages of platform/window.h.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/window_backend.h"
#include "platform/posix/window_sdl_handle.h"
#include "platform/posix/window_sdl_keys.h"
#include "platform/system_allocator.h"
#include "platform/text.h"

namespace {

// Turns the window table's calls into operations on SDL windows, and SDL's events into sink calls
// and queued messages. After one successful start, creating a window records its handle, its SDL
// window and the placement last given to it. Later placement calls act on differences from that
// record, and events from outside update the same record so that both sides agree. Events travel
// from the pump through a translation step that drops those of unknown windows. The active flag
// and the held mouse buttons persist between events and shape the messages that follow.
constexpr uintptr_t kWaInactiveValue = 0;

// Packs two values as 16-bit halves, x low and y high. Masking keeps a negative x from spilling
// into the high half: x = -5, y = 10 gives 0x000AFFFB. The cast through int32_t sign-extends the
// result, so a negative y yields a negative value.
intptr_t PackPoint(int32_t x, int32_t y) {
  return static_cast<intptr_t>(static_cast<int32_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
                                                    (static_cast<uint32_t>(x) & 0xFFFFu)));
}

bool SameRect(const platformRect& a, const platformRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// SDL gives a size, platformRect gives edges: origin 100,50 with size 800x600 becomes 100, 50,
// 900, 650. Right and bottom lie just outside the area.
platformRect RectOf(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// One SDL window and the placement last given to it.
struct Native {
  uintptr_t handle;
  // Owned by this record: Destroy destroys the window and then erases the entry.
  SDL_Window* window;
  // The baseline Apply compares with. WindowEvent changes it too when the window is minimised,
  // maximised or restored by an event.
  posixWindowState applied;
  platformRect placed;  // the rectangle last set while neither minimised nor maximised
};

class Sdl final : public posixWindowBackend {
 public:
  // Starts SDL's video: false with *why filled when no display opens.
  bool Start(const char** why) {
    // This hint must come before SDL_InitSubSystem, as SDL decides on its signal handlers while
    // initialising.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM stay the table's
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // the shell decides that
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Window surfaces stay plain memory: no OpenGL driver (and its C++
    // libraries) is loaded into the process while the glue may route
    // operator new to a private heap that is gone before their exit handlers
    // run.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // The text is copied into a member, so *why stays readable after Start returns. Longer
      // messages are cut to fit the buffer.
      std::snprintf(m_problem, sizeof m_problem, "SDL: %s", SDL_GetError());
      *why = m_problem;
      return false;
    }
    // Remembered for Pump, which takes events only on the thread that initialised video.
    m_thread = std::this_thread::get_id();
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::u16string name = u"SDL (" + Utf8ToWide(driver != nullptr ? driver : "?") + u")";
    // At most 63 units are copied into the 64-unit array, whose initialiser zeroed the tail, so
    // even a truncated name stays terminated.
    std::copy_n(name.c_str(), std::min<std::size_t>(name.size() + 1, 63), m_name);
    return true;
  }

  const char16_t* Name() override { return m_name; }

  // Ignores the proposed handle and derives one from SDL's window id. The window starts hidden; a
  // later Apply shows it.
  uintptr_t Create(uintptr_t, const char16_t* title, uint32_t style, uint32_t exStyle,
                   const posixWindowState& state) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    flags |= (style & kWsPopup) != 0 ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    if ((exStyle & kWsExTopMost) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const platformRect& r = state.normal;
    const std::string text = WideToUtf8(title);
    // SDL needs a positive size, so an empty rectangle such as 300 to 300 becomes one pixel wide.
    SDL_Window* window = SDL_CreateWindow(text.c_str(), r.left, r.top, std::max(1, r.right - r.left),
                                          std::max(1, r.bottom - r.top), flags);
    if (window == nullptr) return 0;
    const uint32_t id = SDL_GetWindowID(window);
    // Id 0 is SDL's failure value, and ids above the limit are refused before a handle is built
    // from them.
    if (id == 0 || id > kSdlHandleMaxId) {
      SDL_DestroyWindow(window);
      return 0;
    }
    const uintptr_t handle = SdlHandleOf(id);
    // Stored on the SDL window itself, so the handle can be read back from the SDL_Window alone.
    SDL_SetWindowData(window, kSdlHandleData, reinterpret_cast<void*>(handle));
    posixWindowState applied = state;
    // Records what the new window really is, not what was asked for, so the first Apply sees a
    // change and shows, minimises or maximises it.
    applied.visible = applied.minimized = applied.maximized = false;
    try {
      m_windows.push_back({handle, window, applied, r});
    } catch (const std::bad_alloc&) {
      // Without a record nothing could find or destroy this window later, so it goes at once and
      // the caller sees an ordinary failure.
      SDL_DestroyWindow(window);
      return 0;
    }
    return handle;
  }

  void Destroy(uintptr_t handle) override {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
      if (it->handle != handle) continue;
      SDL_DestroyWindow(it->window);
      m_windows.erase(it);
      break;
    }
    // Pump returns early without windows and could not clear the flag. Clearing it here lets the
    // next window to gain focus announce activation again.
    if (m_windows.empty()) m_appActive = false;
  }

  // Issues SDL calls only for what differs from the record; an unknown handle is ignored. Showing
  // comes first and hiding last, with state and placement changes between.
  void Apply(uintptr_t handle, const posixWindowState& state, bool activate) override {
    Native* n = Find(handle);
    if (n == nullptr) return;
    posixWindowState& was = n->applied;
    if (state.topMost != was.topMost) SDL_SetWindowAlwaysOnTop(n->window, state.topMost ? SDL_TRUE : SDL_FALSE);
    if (state.visible && !was.visible) SDL_ShowWindow(n->window);
    if (state.visible) {
      if (state.minimized && !was.minimized) {
        SDL_MinimizeWindow(n->window);
      } else if (!state.minimized && state.maximized && !was.maximized) {
        SDL_MaximizeWindow(n->window);
      } else if (!state.minimized && !state.maximized && (was.minimized || was.maximized)) {
        SDL_RestoreWindow(n->window);
      }
    }
    // A new normal rectangle is held back while minimised or maximised. Since placed stays
    // unchanged, the difference is still seen by the Apply that restores the window, after
    // SDL_RestoreWindow above.
    if (!state.minimized && !state.maximized && !SameRect(state.normal, n->placed)) {
      const platformRect& r = state.normal;
      SDL_SetWindowPosition(n->window, r.left, r.top);
      SDL_SetWindowSize(n->window, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
      n->placed = r;
    }
    if (!state.visible && was.visible) SDL_HideWindow(n->window);
    // was refers to the stored record, so this makes state the baseline for the next call.
    was = state;
    if (activate && state.visible && !state.minimized) {
      SDL_RaiseWindow(n->window);
      SDL_SetWindowInputFocus(n->window);
    }
  }

  void ShowPointer(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  bool Monitors(MonitorInfoList* out) override {
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
      SDL_Rect full{}, usable{};
      if (SDL_GetDisplayBounds(i, &full) != 0) continue;
      // Without usable bounds the work area falls back to the whole display.
      if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = full;
      out->push_back({RectOf(full), RectOf(usable), 0});
    }
    if (out->empty()) return false;
    // The primary monitor is the one at the origin, as on Windows.
    const auto primary = std::find_if(out->begin(), out->end(), [](const platformMonitorInfo& m) {
      return m.monitor.left <= 0 && m.monitor.top <= 0 && m.monitor.right > 0 && m.monitor.bottom > 0;
    });
    // Moves the primary to the front and keeps the others in order: with the third of A, B, C
    // primary, the result is C, A, B. If no monitor covers the origin, the range is one element
    // long and nothing moves, so the first counts as primary.
    std::rotate(out->begin(), primary != out->end() ? primary : out->begin(),
                primary != out->end() ? primary + 1 : out->begin() + 1);
    (*out)[0].primary = 1;
    return true;
  }

  void Pump(posixWindowSink& sink) override {
    // SDL wants events pumped on the thread that initialised video, so calls from other threads do
    // nothing.
    if (std::this_thread::get_id() != m_thread || m_windows.empty()) return;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(event, sink);
    // The application is active while one of its windows has the keyboard.
    if (m_appActive && SDL_GetKeyboardFocus() == nullptr) {
      m_appActive = false;
      for (const Native& n : m_windows) sink.Post(n.handle, kWmActivateApp, 0, 0);
    }
  }

 private:
  // The pointer is good only until m_windows next grows or shrinks, as either may move the
  // records.
  Native* Find(uintptr_t handle) {
    for (Native& n : m_windows) {
      if (n.handle == handle) return &n;
    }
    return nullptr;
  }

  // Yields 0 for a window without a record, which is how events still queued for a destroyed
  // window get dropped.
  uintptr_t HandleOf(Uint32 windowId) {
    const uintptr_t handle = SdlHandleOf(windowId);
    return Find(handle) != nullptr ? handle : 0;
  }

  static uintptr_t MouseKeys(Uint32 buttons) {
    uintptr_t keys = 0;
    if ((buttons & SDL_BUTTON_LMASK) != 0) keys |= kMkLButton;
    if ((buttons & SDL_BUTTON_RMASK) != 0) keys |= kMkRButton;
    if ((buttons & SDL_BUTTON_MMASK) != 0) keys |= kMkMButton;
    // Modifiers are SDL's current ones, read when the message is built; the buttons are those the
    // caller passes.
    const SDL_Keymod mod = SDL_GetModState();
    if ((mod & KMOD_SHIFT) != 0) keys |= kMkShift;
    if ((mod & KMOD_CTRL) != 0) keys |= kMkControl;
    return keys;
  }

  // The handle must have a record, since n is used unchecked; Translate ensures this through
  // HandleOf.
  void WindowEvent(const SDL_WindowEvent& e, uintptr_t handle, posixWindowSink& sink) {
    Native* n = Find(handle);
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(n->window, &w, &h);
    SDL_GetWindowPosition(n->window, &x, &y);
    switch (e.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        sink.Invalidate(handle);
        break;
      case SDL_WINDOWEVENT_MOVED:
        sink.Placed(handle, {e.data1, e.data2, e.data1 + w, e.data2 + h});
        // Keeps the baseline in step with the user's move, so that Apply does not set the same
        // rectangle again. Moving an 800x600 window to 40,30 records 40, 30, 840, 630.
        if (!n->applied.minimized && !n->applied.maximized) n->placed = {e.data1, e.data2, e.data1 + w, e.data2 + h};
        sink.Post(handle, kWmMove, 0, PackPoint(e.data1, e.data2));
        break;
      // SDL sends this for size changes by the program and by the user alike, so one case covers
      // both and each change posts one kWmSize.
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        sink.Placed(handle, {x, y, x + e.data1, y + e.data2});
        if (!n->applied.minimized && !n->applied.maximized) n->placed = {x, y, x + e.data1, y + e.data2};
        const uint32_t flags = SDL_GetWindowFlags(n->window);
        const uintptr_t kind = (flags & SDL_WINDOW_MAXIMIZED) != 0 ? kSizeMaximized : kSizeRestored;
        sink.Post(handle, kWmSize, kind, PackPoint(e.data1, e.data2));
        break;
      }
      case SDL_WINDOWEVENT_MINIMIZED:
        sink.StateChanged(handle, true, false);
        // With the record updated, a later Apply asking for a normal window sees a change and
        // restores it.
        n->applied.minimized = true;
        n->applied.maximized = false;
        sink.Post(handle, kWmSize, kSizeMinimized, 0);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        sink.StateChanged(handle, false, true);
        n->applied.minimized = false;
        n->applied.maximized = true;
        sink.Post(handle, kWmSize, kSizeMaximized, PackPoint(w, h));
        break;
      case SDL_WINDOWEVENT_RESTORED:
        sink.StateChanged(handle, false, false);
        n->applied.minimized = n->applied.maximized = false;
        sink.Post(handle, kWmSize, kSizeRestored, PackPoint(w, h));
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!m_appActive) {
          m_appActive = true;
          // Every window hears of the activation, before the focused one gets its own messages.
          // The flag keeps this from repeating as focus moves among the program's windows.
          for (const Native& other : m_windows) sink.Post(other.handle, kWmActivateApp, 1, 0);
        }
        sink.Focused(handle, true);
        sink.Post(handle, kWmActivate, kWaActive, 0);
        sink.Post(handle, kWmSetFocus, 0, 0);
        break;
      // Posts no kWmActivateApp: whether the whole program lost the keyboard is settled at the end
      // of Pump.
      case SDL_WINDOWEVENT_FOCUS_LOST:
        sink.Focused(handle, false);
        sink.Post(handle, kWmActivate, kWaInactiveValue, 0);
        sink.Post(handle, kWmKillFocus, 0, 0);
        break;
      case SDL_WINDOWEVENT_CLOSE:
        // Only a request: the SDL window stays until Destroy is called.
        sink.Post(handle, kWmClose, 0, 0);
        break;
      default:
        break;
    }
  }

  void Translate(const SDL_Event& event, posixWindowSink& sink) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        if (const uintptr_t handle = HandleOf(event.window.windowID)) WindowEvent(event.window, handle, sink);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const uintptr_t handle = HandleOf(event.key.windowID);
        if (handle == 0) break;
        const bool up = event.type == SDL_KEYUP;
        const posixKeyCode code = PosixKeyOf(event.key.keysym);
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const intptr_t data = PosixKeyData(code, up, event.key.repeat != 0, alt);
        // A key without a virtual key code posts no key message, yet may still produce a character
        // below.
        if (code.virtualKey != 0) sink.Post(handle, up ? kWmKeyUp : kWmKeyDown, code.virtualKey, data);
        if (!up) {
          if (const char16_t c = PosixKeyChar(event.key.keysym)) sink.Post(handle, kWmChar, c, data);
        }
        break;
      }
      case SDL_TEXTINPUT: {
        const uintptr_t handle = HandleOf(event.text.windowID);
        if (handle == 0) break;
        // One message per UTF-16 unit, so a character beyond U+FFFF arrives as two: U+1F600 gives
        // 0xD83D, then 0xDE00.
        for (const char16_t c : Utf8ToWide(event.text.text)) sink.Post(handle, kWmChar, c, 1);
        break;
      }
      case SDL_MOUSEMOTION: {
        const uintptr_t handle = HandleOf(event.motion.windowID);
        if (handle == 0) break;
        // PackPoint serves here as a plain word packer: hit-test code low, triggering message
        // high. It is posted first, so the cursor is dealt with before the move.
        sink.Post(handle, kWmSetCursor, handle, PackPoint(kHtClient, kWmMouseMove));
        m_buttons = event.motion.state;
        sink.Post(handle, kWmMouseMove, MouseKeys(m_buttons), PackPoint(event.motion.x, event.motion.y));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const uintptr_t handle = HandleOf(event.button.windowID);
        if (handle == 0) break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message = 0;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT: message = down ? kWmLButtonDown : kWmLButtonUp; break;
          case SDL_BUTTON_RIGHT: message = down ? kWmRButtonDown : kWmRButtonUp; break;
          case SDL_BUTTON_MIDDLE: message = down ? kWmMButtonDown : kWmMButtonUp; break;
          // Other buttons leave the function with no message and m_buttons untouched.
          default: return;
        }
        // The buttons held once this event is taken (SDL's own state may be
        // later events' already).
        const Uint32 mask = SDL_BUTTON(event.button.button);
        // A press includes its own button and a release does not. With left held (1), pressing
        // right (4) gives 5; releasing left then gives 4.
        m_buttons = down ? (m_buttons | mask) : (m_buttons & ~mask);
        if (down) sink.Post(handle, kWmSetCursor, handle, PackPoint(kHtClient, message));
        sink.Post(handle, message, MouseKeys(m_buttons), PackPoint(event.button.x, event.button.y));
        break;
      }
      case SDL_MOUSEWHEEL: {
        const uintptr_t handle = HandleOf(event.wheel.windowID);
        if (handle == 0) break;
        int x = 0, y = 0;
        // Wheel messages carry screen coordinates, unlike the window-relative ones of moves and
        // clicks.
        SDL_GetGlobalMouseState(&x, &y);
        const Uint32 buttons = m_buttons;
        int32_t delta = event.wheel.y * 120;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        // The cast to 16 bits stops a negative delta from filling the upper bits: one notch down
        // is -120, or 0xFF88, giving 0xFF880000 before the key bits are added.
        const uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | MouseKeys(buttons);
        sink.Post(handle, kWmMouseWheel, wParam, PackPoint(x, y));
        break;
      }
      default:
        break;
    }
  }

  char16_t m_name[64] = u"SDL";
  char m_problem[256] = {};
  std::thread::id m_thread;
  std::vector<Native, platformSystemAllocator<Native>> m_windows;
  // Whether the windows were last told that the program is active.
  bool m_appActive = false;
  Uint32 m_buttons = 0;  // SDL_BUTTON masks held, as the events taken so far say
};

}  // namespace

// The object is built once and never deleted, so its destructor does not run at exit. Start runs
// on every call, and null is returned when it fails.
posixWindowBackend* PosixSdlBackend(const char** why) {
  static Sdl* backend = [] {
    void* block = std::malloc(sizeof(Sdl));  // for the whole process, outside any private heap
    return block != nullptr ? new (block) Sdl : nullptr;
  }();
  if (backend == nullptr) return nullptr;
  return backend->Start(why) ? backend : nullptr;
}
