// The table of windows, messages, monitors and the cursor on POSIX. Its
// rules are listed in platform/window.h; the backend of window_backend.h
// gives the records their face.
#include "platform/window.h"

#include "platform/posix/window_backend.h"
#include "platform/system_allocator.h"
#include "platform/termination.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using SysString = std::basic_string<char16_t, std::char_traits<char16_t>, platformSystemAllocator<char16_t>>;

// A window keeps the atom of its class, by which WinUnregisterClass finds out whether the class is
// still in use.
struct ClassRecord {
  SysString name;
  platformInstance instance;
  platformWindowProc procedure;
  uint16_t atom;
};

struct WindowRecord {
  // Copied from the class at creation, so that messages need no class lookup.
  platformWindowProc procedure;
  uint16_t atom;
  uint32_t thread;
  platformRect normal;   // the rectangle while neither minimised nor maximised
  platformRect zoomed;   // the rectangle while maximised
  bool visible;
  bool minimized;
  bool maximized;
  bool restoreMaximized;  // minimised from the maximised state
  bool topMost;
  bool invalid;           // contents to paint
  // Set while the destroy messages run: the window can still be found and called, but takes no
  // more backend events or paint messages.
  bool destroying;
};

struct QueuedMessage {
  uintptr_t window;  // 0: a thread message
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

template <class T>
using SysAlloc = platformSystemAllocator<T>;

// The monitors, read at every call: from the C heap too, so that a call
// never fails for want of private-heap memory.
using MonitorList = std::vector<platformRect, SysAlloc<platformRect>>;

// Lives for the whole process, so its tables never take memory from the
// private heap (see platform/system_allocator.h).
struct State {
  // Guards all the fields below. It is not recursive, so a window procedure, which may call back
  // into these functions, must be called without it.
  std::mutex mutex;
  std::vector<ClassRecord, SysAlloc<ClassRecord>> classes;
  std::map<uintptr_t, WindowRecord, std::less<uintptr_t>,
           SysAlloc<std::pair<const uintptr_t, WindowRecord>>> windows;  // by handle value, in creation order
  std::deque<QueuedMessage, SysAlloc<QueuedMessage>> queue;
  // Offered to the backend as the next handle and moved on by 0x10 after each window created.
  uintptr_t nextHandle = 0x10010;
  uint16_t nextAtom = 0xC001;
  // Kept apart from the queue, so that quit comes out after the queued messages. Posting it twice
  // before it is read gives one quit with the later code.
  bool quitPosted = false;
  int32_t quitCode = 0;
  uintptr_t foreground = 0;
  uintptr_t focus = 0;
  platformCursor cursor = nullptr;
  int32_t cursorCount = 0;
  // Pairs of from and to. The same pair can be in here more than once, and each needs its own
  // detach.
  std::multimap<uint32_t, uint32_t, std::less<uint32_t>,
                SysAlloc<std::pair<const uint32_t, uint32_t>>> attachments;
  bool closeOwed = false;  // a termination request taken but not yet queued
};

// These two serve by their addresses alone, as distinct non-null handle values.
char s_arrowCursor;
char s_instanceToken;

// Never destroyed: a signal or a late static destructor may still reach it.
State& S() {
  static State* state = [] {
    static_assert(alignof(State) <= alignof(std::max_align_t));
    // Placed in malloc memory, so that the state itself also stays out of the private heap. malloc
    // aligns for max_align_t at most, hence the assertion above.
    void* block = std::malloc(sizeof(State));
    if (!block) std::abort();
    auto* s = new (block) State;
    s->cursor = reinterpret_cast<platformCursor>(&s_arrowCursor);
    return s;
  }();
  return *state;
}

using Hold = std::lock_guard<std::mutex>;

uintptr_t Key(platformWindow window) { return reinterpret_cast<uintptr_t>(window); }
platformWindow Handle(uintptr_t key) { return reinterpret_cast<platformWindow>(key); }

// Call with the lock held. The record stays at its address until it is erased, as map nodes do not
// move.
WindowRecord* Find(State& s, platformWindow window) {
  const auto it = s.windows.find(Key(window));
  return it == s.windows.end() ? nullptr : &it->second;
}

// Ignores the case of ASCII letters: "Main" matches "MAIN". Both must end together, so "Main" does
// not match "MainWindow".
bool SameClassName(const SysString& a, const char16_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != u'\0'; ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return i == a.size() && b[i] == u'\0';
}

// --- Monitors ---------------------------------------------------------------

// "WxH" at text: 1 with the sizes and text moved past it.
bool ParseSize(const char*& text, int32_t* width, int32_t* height) {
  const auto number = [&text](int32_t* out) {
    int64_t value = 0;
    const char* start = text;
    while (*text >= '0' && *text <= '9' && value <= 100000) value = value * 10 + (*text++ - '0');
    // The loop stops once the value passes 100000, so a long run of digits cannot overflow before
    // it is refused here.
    if (text == start || value < 1 || value > 32767) return false;
    *out = static_cast<int32_t>(value);
    return true;
  };
  if (!number(width) || *text != 'x') return false;
  ++text;
  return number(height);
}

// A malformed screen variable is said once on standard error (again only
// when its value changes), not ignored in silence.
void ReportBadScreenValue(const char* name, const char* value, const char* form) {
  static std::mutex lock;
  static std::string reported;
  const std::string message = std::string("Kestrova: warning: ") + name + "=\"" + value + "\" is not " + form +
                              "; the screen is 1920 x 1080.\n";
  std::lock_guard<std::mutex> hold(lock);
  if (message == reported) return;
  reported = message;
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) return;
}

// Entries stand side by side from left to right: "1920x1080,1280x720" gives {0, 0, 1920, 1080} and
// {1920, 0, 3200, 720}. The single-screen variable is read when the list is unset or empty, not
// when it is malformed.
MonitorList Monitors() {
  MonitorList monitors;
  if (const char* list = std::getenv("KESTROVA_MONITORS"); list != nullptr && list[0] != '\0') {
    const char* text = list;
    int32_t left = 0;
    for (;;) {
      int32_t width = 0, height = 0;
      if (!ParseSize(text, &width, &height)) {
        // One bad entry drops the whole list, since the places of later screens depend on the
        // widths before them.
        monitors.clear();
        break;
      }
      monitors.push_back({left, 0, left + width, height});
      left += width;
      if (*text == '\0') break;
      // A comma after the sixteenth entry would start a seventeenth, so the list is refused there.
      if (*text++ != ',' || monitors.size() >= 16) {
        monitors.clear();
        break;
      }
    }
    if (monitors.empty()) ReportBadScreenValue("KESTROVA_MONITORS", list, "WxH,WxH,... (at most 16)");
  } else if (const char* screen = std::getenv("KESTROVA_SCREEN"); screen != nullptr && screen[0] != '\0') {
    const char* text = screen;
    int32_t width = 0, height = 0;
    if (ParseSize(text, &width, &height) && *text == '\0') monitors.push_back({0, 0, width, height});
    else ReportBadScreenValue("KESTROVA_SCREEN", screen, "WIDTHxHEIGHT");
  }
  // Callers index the first monitor without a check, so the list must hold at least one.
  if (monitors.empty()) monitors.push_back({0, 0, 1920, 1080});
  return monitors;
}

// The monitors with their work areas: the backend's own, else the
// configured stand-in screens.
MonitorInfoList MonitorInfos() {
  MonitorInfoList infos;
  if (PosixWindowBackend().Monitors(&infos) && !infos.empty()) return infos;
  // The backend may have added entries before it reported failure.
  infos.clear();
  const MonitorList monitors = Monitors();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    platformMonitorInfo info{monitors[i], monitors[i], i == 0 ? 1 : 0};
    // The primary's work area ends 40 above the bottom, as if for a taskbar: 1080 becomes 1040. On
    // a screen less than 40 high it shrinks to nothing but does not turn negative.
    if (i == 0) info.work.bottom -= std::min(40, info.work.bottom - info.work.top);
    infos.push_back(info);
  }
  return infos;
}

MonitorList MonitorRects() {
  MonitorList rects;
  for (const platformMonitorInfo& info : MonitorInfos()) rects.push_back(info.monitor);
  return rects;
}

int64_t Overlap(const platformRect& a, const platformRect& b) {
  // Widened before subtracting, as the difference of two 32-bit edges may not fit in 32 bits.
  const int64_t width = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t height = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// The monitor rect overlaps most, the primary (index 0) when none.
std::size_t MonitorIndex(const MonitorList& monitors, const platformRect& rect) {
  std::size_t best = 0;
  int64_t bestArea = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const int64_t area = Overlap(monitors[i], rect);
    // Strictly greater, so of two equal overlaps the earlier monitor wins, and with no overlap
    // index 0 stays.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

// --- Windows ----------------------------------------------------------------

void Activate(State& s, uintptr_t key) {
  // Foreground and focus are kept apart because a minimised window can hold the first without the
  // second.
  s.foreground = key;
  s.focus = key;
}

// Clears just what this window holds; no other window is activated in its place.
void Deactivate(State& s, uintptr_t key) {
  if (s.foreground == key) s.foreground = 0;
  if (s.focus == key) s.focus = 0;
}

void Maximize(WindowRecord& w) {
  const MonitorList monitors = MonitorRects();
  // Fills the whole monitor, not its work area. The normal rectangle is left alone, so that a
  // restore can return to it.
  w.zoomed = monitors[MonitorIndex(monitors, w.normal)];
  w.maximized = true;
  w.minimized = false;
}

platformRect CurrentRect(const WindowRecord& w) {
  // As on Windows, a minimised window reports a place far off the screen, here 160 wide and 28
  // high. Its real rectangles stay in the record.
  if (w.minimized) return {-32000, -32000, -31840, -31972};
  return w.maximized ? w.zoomed : w.normal;
}

posixWindowState StateOf(const WindowRecord& w) {
  return {w.normal, w.zoomed, w.visible, w.minimized, w.maximized, w.topMost};
}

// Brings the backend's window to the record; activate: it also becomes the
// active window with the input focus there.
void Mirror(uintptr_t key, const WindowRecord& w, bool activate) {
  // The callers hold the lock, so the backend must not call back into functions that take it.
  PosixWindowBackend().Apply(key, StateOf(w), activate);
}

void MirrorPointer(const State& s) {
  // Both are needed: a null cursor hides the pointer whatever the count.
  PosixWindowBackend().ShowPointer(s.cursorCount >= 0 && s.cursor != nullptr);
}

// What the backend reports, applied to the records (lock held).
class Sink final : public posixWindowSink {
 public:
  explicit Sink(State& s) : m_s(s) {}
  void Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // Events can arrive late for a window already gone or being destroyed; they are dropped.
    if (Live(window) == nullptr) return;
    try {
      m_s.queue.push_back({window, message, wParam, lParam});
    } catch (const std::bad_alloc&) {
    }
  }
  void Invalidate(uintptr_t window) override {
    if (WindowRecord* w = Live(window)) w->invalid = true;
  }
  void Focused(uintptr_t window, bool gained) override {
    if (gained) {
      if (Live(window) != nullptr) m_s.foreground = m_s.focus = window;
      return;
    }
    // Each is cleared only if it still names this window. When the gain of a new window is
    // reported before the loss of the old one, the new focus stays.
    if (m_s.focus == window) m_s.focus = 0;
    if (m_s.foreground == window) m_s.foreground = 0;
  }
  void Placed(uintptr_t window, const platformRect& rect) override {
    WindowRecord* w = Live(window);
    // A place reported while minimised would overwrite the rectangle that a restore needs.
    if (w == nullptr || w->minimized) return;
    (w->maximized ? w->zoomed : w->normal) = rect;
    w->invalid = true;
  }
  void StateChanged(uintptr_t window, bool minimized, bool maximized) override {
    WindowRecord* w = Live(window);
    if (w == nullptr) return;
    if (minimized) {
      // Taken on the first report alone: maximized is cleared just below, so a repeated report
      // would lose the fact that the window was maximised.
      if (!w->minimized) w->restoreMaximized = w->maximized;
      w->minimized = true;
      w->maximized = false;
      Focused(window, false);
    } else if (maximized) {
      // Skipped when already maximised, so that a rectangle reported through Placed is not
      // replaced.
      if (!w->maximized) Maximize(*w);
    } else {
      w->minimized = w->maximized = false;
    }
    if (!w->minimized) w->invalid = true;
  }

 private:
  WindowRecord* Live(uintptr_t window) {
    WindowRecord* w = Find(m_s, Handle(window));
    return w != nullptr && !w->destroying ? w : nullptr;
  }
  State& m_s;
};

// Copies the pointer under the lock, so that the caller can use it after the lock is released.
platformWindowProc ProcedureOf(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr ? w->procedure : nullptr;
}

// Calls the window's procedure without the lock.
intptr_t Send(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The procedure runs at once on the calling thread, whichever thread created the window. An
  // unknown window answers 0.
  platformWindowProc procedure = ProcedureOf(window);
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// 0 means that no number has been given yet. The numbers are this table's own count from 1, not
// the system's thread ids.
thread_local uint32_t t_threadId = 0;
std::atomic<uint32_t> s_nextThreadId{1};

}  // namespace

platformInstance WinProgramInstance() { return reinterpret_cast<platformInstance>(&s_instanceToken); }

uint16_t WinRegisterClass(const platformWindowClass& windowClass) {
  if (windowClass.procedure == nullptr || windowClass.name == nullptr || windowClass.name[0] == u'\0')
    return 0;
  State& s = S();
  Hold hold(s.mutex);
  for (const ClassRecord& c : s.classes) {
    // A name is taken whatever its case and whichever instance registered it.
    if (SameClassName(c.name, windowClass.name)) return 0;
  }
  try {
    s.classes.push_back({windowClass.name, windowClass.instance, windowClass.procedure, s.nextAtom});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Moves on only after the class is stored, so a failed registration uses up no atom.
  return s.nextAtom++;
}

int32_t WinUnregisterClass(const char16_t* name, platformInstance instance) {
  if (name == nullptr) return 0;
  State& s = S();
  Hold hold(s.mutex);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (!SameClassName(it->name, name) || it->instance != instance) continue;
    for (const auto& [key, w] : s.windows) {
      // Refused while a window of the class exists, including one that is being destroyed.
      if (w.atom == it->atom) return 0;
    }
    s.classes.erase(it);
    return 1;
  }
  return 0;
}

platformWindow WinCreateWindow(uint32_t exStyle, const char16_t* className, const char16_t* title,
                               uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                               platformInstance instance) {
  // Asked before the lock is taken; while the backend has a problem to report, no window is made.
  if (className == nullptr || WinBackendProblem()[0] != u'\0') return nullptr;
  State& s = S();
  platformWindow window = nullptr;
  {
    // The lock ends with this block, because the create message below runs the window's procedure.
    Hold hold(s.mutex);
    const ClassRecord* found = nullptr;
    for (const ClassRecord& c : s.classes) {
      if (SameClassName(c.name, className)) found = &c;
    }
    if (found == nullptr) return nullptr;
    WindowRecord w = {};
    w.procedure = found->procedure;
    w.atom = found->atom;
    w.thread = WinCurrentThreadId();
    w.normal = {x, y, x + width, y + height};
    w.visible = (style & kWsVisible) != 0;
    w.topMost = (exStyle & kWsExTopMost) != 0;
    w.invalid = w.visible;
    posixWindowBackend& backend = PosixWindowBackend();
    // The backend's answer, not the number offered, becomes the handle; 0 means that it made no
    // window.
    const uintptr_t key = backend.Create(s.nextHandle, title != nullptr ? title : u"", style, exStyle, StateOf(w));
    if (key == 0) return nullptr;
    try {
      s.windows.emplace(key, w);
    } catch (const std::bad_alloc&) {
      // Without a record nothing could reach the backend's window again, so it is taken down here.
      backend.Destroy(key);
      return nullptr;
    }
    s.nextHandle += 0x10;
    if (w.visible) {
      // A visible window is active before its procedure gets kWmCreate, so the handler already
      // finds it in the foreground.
      Activate(s, key);
      Mirror(key, w, true);
    }
    window = Handle(key);
  }
  // -1 from the procedure refuses the window. It is then destroyed the usual way, so the procedure
  // also gets the two destroy messages.
  if (Send(window, kWmCreate, 0, 0) == -1) {
    WinDestroyWindow(window);
    return nullptr;
  }
  return window;
}

int32_t WinDestroyWindow(platformWindow window) {
  State& s = S();
  {
    Hold hold(s.mutex);
    WindowRecord* w = Find(s, window);
    // A procedure that destroys its window again while handling kWmDestroy gets 0 here, which ends
    // the recursion.
    if (w == nullptr || w->destroying) return 0;
    w->destroying = true;
    w->visible = false;
    Deactivate(s, Key(window));
  }
  // Sent while the record still exists, as Send looks the procedure up in it; the lock is free
  // meanwhile.
  Send(window, kWmDestroy, 0, 0);
  Send(window, kWmNcDestroy, 0, 0);
  Hold hold(s.mutex);
  s.windows.erase(Key(window));
  PosixWindowBackend().Destroy(Key(window));
  // Done a second time because the procedure may have given the window focus again during the
  // messages above.
  Deactivate(s, Key(window));
  // Messages still waiting for the window go with it, so that none is handed out for a handle that
  // is gone.
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    it = it->window == Key(window) ? s.queue.erase(it) : it + 1;
  }
  return 1;
}

int32_t WinIsWindow(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  return Find(s, window) != nullptr ? 1 : 0;
}

intptr_t WinDefWindowProc(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kWmClose:
      // Closing destroys by default. A procedure that wants to ask first must handle kWmClose
      // itself and not pass it on.
      WinDestroyWindow(window);
      return 0;
    case kWmPaint: {
      State& s = S();
      Hold hold(s.mutex);
      // The one place that clears the mark. A procedure that handles kWmPaint without passing it
      // on here is offered the same paint at every idle peek.
      if (WindowRecord* w = Find(s, window)) w->invalid = false;
      return 0;
    }
    case kWmSysCommand:
      // On Windows the low four bits are used by the system, so they are masked off before
      // comparing: 0xF063 is read as 0xF060.
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case kScMinimize: WinShowWindow(window, kSwMinimize); break;
        case kScMaximize: WinShowWindow(window, kSwShowMaximized); break;
        case kScRestore: WinShowWindow(window, kSwRestore); break;
        // Sent as a message, not destroyed directly, so that the procedure can still refuse.
        case kScClose: WinSendMessage(window, kWmClose, 0, 0); break;
        default: break;
      }
      return 0;
    default:
      return 0;
  }
}

// Does not wait. Messages come in a fixed order: the queue, then quit, then paint for windows
// marked invalid. What is returned is also removed, except paint, which lasts until the window is
// marked clean.
int32_t WinPeekMessage(platformWindow window, platformMessage* out) {
  if (out == nullptr) return 0;
  State& s = S();
  Hold hold(s.mutex);
  Sink sink(s);
  // Runs with the lock held; the sink changes the records and the queue but calls no window
  // procedure.
  PosixWindowBackend().Pump(sink);
  // A request that comes before the first window waits for it.
  if (!s.windows.empty() && (s.closeOwed || TerminationRequestTake() != 0)) {
    try {
      s.queue.push_back({s.windows.begin()->first, kWmClose, 0, 0});
      s.closeOwed = false;
    } catch (const std::bad_alloc&) {
      s.closeOwed = true;  // answered by the next peek
    }
  }
  const uintptr_t wanted = Key(window);
  *out = {};
  // As on Windows, a filter naming no window fails.
  if (wanted != 0 && s.windows.count(wanted) == 0) return 0;
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    // A filter also passes over thread messages, whose window is 0.
    if (wanted != 0 && it->window != wanted) continue;
    *out = {Handle(it->window), it->message, it->wParam, it->lParam, 0, 0, 0};
    s.queue.erase(it);
    return 1;
  }
  if (s.quitPosted) {
    // Given out once, and also to a peek that filters for one window.
    s.quitPosted = false;
    out->message = kWmQuit;
    // Widened with its sign, so that an exit code of -1 comes back as -1 when it is narrowed
    // again.
    out->wParam = static_cast<uintptr_t>(static_cast<intptr_t>(s.quitCode));
    return 1;
  }
  for (const auto& [key, w] : s.windows) {
    // Goes by creation order: a later window waits for its paint until the earlier ones are clean.
    if ((wanted == 0 || key == wanted) && w.visible && w.invalid && !w.minimized && !w.destroying) {
      out->window = Handle(key);
      out->message = kWmPaint;
      return 1;
    }
  }
  return 0;
}

intptr_t WinDispatchMessage(const platformMessage& message) {
  // A thread message has no procedure to go to; the message loop must handle it itself.
  if (message.window == nullptr) return 0;
  return Send(message.window, message.message, message.wParam, message.lParam);
}

int32_t WinPostMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  State& s = S();
  Hold hold(s.mutex);
  if (window != nullptr && Find(s, window) == nullptr) return 0;
  // Without a window this does the same as WinPostQuitMessage; sent to a window, kWmQuit is queued
  // like any other message.
  if (message == kWmQuit && window == nullptr) {
    s.quitPosted = true;
    s.quitCode = static_cast<int32_t>(wParam);
    return 1;
  }
  try {
    s.queue.push_back({Key(window), message, wParam, lParam});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

intptr_t WinSendMessage(platformWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return Send(window, message, wParam, lParam);
}

void WinPostQuitMessage(int32_t exitCode) {
  State& s = S();
  Hold hold(s.mutex);
  s.quitPosted = true;
  s.quitCode = exitCode;
}

// Returns whether the window was visible before, not whether the call worked: 0 may also mean an
// unknown window.
int32_t WinShowWindow(platformWindow window, int32_t command) {
  State& s = S();
  Hold hold(s.mutex);
  WindowRecord* w = Find(s, window);
  if (w == nullptr) return 0;
  const uintptr_t key = Key(window);
  const bool wasVisible = w->visible;
  bool activate = false;
  const auto minimize = [&] {
    // The same guard as in StateChanged: minimising twice must not forget the maximised state.
    if (!w->minimized) w->restoreMaximized = w->maximized;
    w->minimized = true;
    w->maximized = false;
  };
  switch (command) {
    case kSwHide:
      w->visible = false;
      Deactivate(s, key);
      break;
    case kSwShowNormal:
    case kSwShowDefault:
    case kSwRestore:
      // From minimised back to the state before; from maximised to normal.
      if (w->minimized && w->restoreMaximized) {
        // Maximised, minimised and then restored ends up maximised again; a second restore takes
        // the branch below and goes back to the normal rectangle.
        Maximize(*w);
      } else {
        w->minimized = w->maximized = false;
      }
      w->visible = true;
      Activate(s, key);
      activate = true;
      break;
    case kSwShowNoActivate:
      w->minimized = w->maximized = false;
      w->visible = true;
      break;
    case kSwShowMaximized:
      // An already maximised window keeps its rectangle, which WinSetWindowPos may have moved.
      if (!w->maximized) Maximize(*w);
      w->visible = true;
      Activate(s, key);
      activate = true;
      break;
    case kSwShowMinimized:
      minimize();
      w->visible = true;
      // In the foreground but without the keyboard focus, which a minimised window does not take
      // here.
      s.foreground = key;
      if (s.focus == key) s.focus = 0;
      break;
    case kSwMinimize:
    case kSwShowMinNoActive:
      minimize();
      w->visible = true;
      Deactivate(s, key);
      break;
    case kSwShow:
      w->visible = true;
      Activate(s, key);
      activate = true;
      break;
    case kSwShowNa:
      w->visible = true;
      break;
    default:
      // An unknown command leaves the record as it was and does not reach the backend.
      return wasVisible ? 1 : 0;
  }
  if (w->visible && !w->minimized) w->invalid = true;
  // After the record is complete, so that the backend gets the final state in one call.
  Mirror(key, *w, activate);
  return wasVisible ? 1 : 0;
}

int32_t WinUpdateWindow(platformWindow window) {
  bool paint = false;
  {
    State& s = S();
    Hold hold(s.mutex);
    const WindowRecord* w = Find(s, window);
    if (w == nullptr) return 0;
    paint = w->visible && w->invalid && !w->minimized;
  }
  // Goes straight to the procedure, ahead of anything queued, and after the lock is released. With
  // nothing to paint the call still returns 1.
  if (paint) Send(window, kWmPaint, 0, 0);
  return 1;
}

int32_t WinSetWindowPos(platformWindow window, platformZOrder order, int32_t x, int32_t y,
                        int32_t width, int32_t height, uint32_t flags) {
  State& s = S();
  Hold hold(s.mutex);
  WindowRecord* w = Find(s, window);
  if (w == nullptr) return 0;
  // A minimised window keeps its place; a maximised one is moved and stays
  // maximised (it is restored to where it was before).
  if ((flags & (kSwpNoMove | kSwpNoSize)) != (kSwpNoMove | kSwpNoSize) && !w->minimized) {
    const platformRect from = CurrentRect(*w);
    platformRect to = from;
    if ((flags & kSwpNoMove) == 0) {
      to.left = x;
      to.top = y;
    }
    // Sizes come from the old rectangle when not given: {10, 10, 110, 60} moved to 50, 50 without
    // a size becomes {50, 50, 150, 100}.
    const int32_t newWidth = (flags & kSwpNoSize) == 0 ? width : from.right - from.left;
    const int32_t newHeight = (flags & kSwpNoSize) == 0 ? height : from.bottom - from.top;
    to.right = to.left + newWidth;
    to.bottom = to.top + newHeight;
    (w->maximized ? w->zoomed : w->normal) = to;
    w->invalid = true;
  }
  if ((flags & kSwpNoZOrder) == 0) {
    if (order == kZOrderTopMost) w->topMost = true;
    // Going to the bottom also ends the topmost state; other orders leave it unchanged.
    if (order == kZOrderNoTopMost || order == kZOrderBottom) w->topMost = false;
  }
  if ((flags & kSwpShowWindow) != 0 && !w->visible) {
    w->visible = true;
    w->invalid = true;
  }
  // Tested after the show flag, so hiding wins when both are set.
  if ((flags & kSwpHideWindow) != 0) {
    w->visible = false;
    Deactivate(s, Key(window));
  }
  if ((flags & kSwpFrameChanged) != 0) w->invalid = true;
  // Activation is the default: a visible window moved without kSwpNoActivate also takes the
  // foreground and the focus.
  const bool activate = (flags & kSwpNoActivate) == 0 && w->visible;
  if (activate) Activate(s, Key(window));
  Mirror(Key(window), *w, activate);
  return 1;
}

int32_t WinGetWindowRect(platformWindow window, platformRect* out) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  if (w == nullptr || out == nullptr) return 0;
  *out = CurrentRect(*w);
  return 1;
}

int32_t WinIsVisible(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr && w->visible ? 1 : 0;
}

int32_t WinIsMinimized(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr && w->minimized ? 1 : 0;
}

int32_t WinIsMaximized(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr && w->maximized ? 1 : 0;
}

int32_t WinIsTopMost(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr && w->topMost ? 1 : 0;
}

platformWindow WinGetForegroundWindow() {
  State& s = S();
  Hold hold(s.mutex);
  return Handle(s.foreground);
}

int32_t WinSetForegroundWindow(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  WindowRecord* w = Find(s, window);
  if (w == nullptr || w->destroying) return 0;
  s.foreground = Key(window);
  // A minimised window comes to the foreground without the focus and is not activated in the
  // backend either.
  if (!w->minimized) s.focus = Key(window);
  Mirror(Key(window), *w, !w->minimized);
  return 1;
}

platformWindow WinGetFocus() {
  State& s = S();
  Hold hold(s.mutex);
  return Handle(s.focus);
}

platformWindow WinSetFocus(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  // Null here means an unknown window, but a successful call also returns null when nothing had
  // the focus before.
  if (window != nullptr && Find(s, window) == nullptr) return nullptr;
  const uintptr_t previous = s.focus;
  // A null window clears the focus and leaves the foreground window as it is.
  s.focus = Key(window);
  // Focusing a top-level window activates it.
  if (window != nullptr) {
    s.foreground = Key(window);
    Mirror(Key(window), *Find(s, window), true);
  }
  return Handle(previous);
}

uint32_t WinCurrentThreadId() {
  if (t_threadId == 0) t_threadId = s_nextThreadId.fetch_add(1);
  return t_threadId;
}

uint32_t WinWindowThreadId(platformWindow window) {
  State& s = S();
  Hold hold(s.mutex);
  const WindowRecord* w = Find(s, window);
  return w != nullptr ? w->thread : 0;
}

int32_t WinAttachThreadInput(uint32_t from, uint32_t to, int32_t attach) {
  if (from == 0 || to == 0 || from == to) return 0;
  State& s = S();
  Hold hold(s.mutex);
  if (attach != 0) {
    try {
      // Just recorded and counted; the queue and the focus are shared by all threads in any case.
      s.attachments.emplace(from, to);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 1;
  }
  for (auto it = s.attachments.lower_bound(from); it != s.attachments.end() && it->first == from; ++it) {
    if (it->second == to) {
      // Removes one entry of the pair and returns at once, as the iterator is no longer valid
      // after the erase.
      s.attachments.erase(it);
      return 1;
    }
  }
  return 0;
}

int32_t WinAttachedInputCount() {
  State& s = S();
  Hold hold(s.mutex);
  return static_cast<int32_t>(s.attachments.size());
}

int32_t WinSystemMetric(int32_t index) {
  const MonitorList monitors = MonitorRects();
  // The box around all monitors, grown from the first: 1920x1080 beside 1280x720 gives a virtual
  // screen of 3200 by 1080.
  platformRect all = monitors[0];
  for (const platformRect& m : monitors) {
    all.left = std::min(all.left, m.left);
    all.top = std::min(all.top, m.top);
    all.right = std::max(all.right, m.right);
    all.bottom = std::max(all.bottom, m.bottom);
  }
  switch (index) {
    case kSmCxScreen: return monitors[0].right - monitors[0].left;
    case kSmCyScreen: return monitors[0].bottom - monitors[0].top;
    case kSmXVirtualScreen: return all.left;
    case kSmYVirtualScreen: return all.top;
    case kSmCxVirtualScreen: return all.right - all.left;
    case kSmCyVirtualScreen: return all.bottom - all.top;
    case kSmCMonitors: return static_cast<int32_t>(monitors.size());
    default: return 0;
  }
}

int32_t WinMonitorFromRect(const platformRect& rect, platformMonitorInfo* out) {
  if (out == nullptr) return 0;
  const MonitorInfoList infos = MonitorInfos();
  MonitorList monitors;
  for (const platformMonitorInfo& info : infos) monitors.push_back(info.monitor);
  *out = infos[MonitorIndex(monitors, rect)];
  return 1;
}

platformCursor WinGetCursor() {
  State& s = S();
  Hold hold(s.mutex);
  return s.cursor;
}

platformCursor WinSetCursor(platformCursor cursor) {
  State& s = S();
  Hold hold(s.mutex);
  const platformCursor previous = s.cursor;
  s.cursor = cursor;
  // Needed here too, as changing to or from null hides or shows the pointer.
  MirrorPointer(s);
  return previous;
}

int32_t WinShowCursor(int32_t show) {
  State& s = S();
  Hold hold(s.mutex);
  // Calls add up. The count starts at 0 and the pointer shows from 0 upwards, so two hides reach
  // -2 and need two shows.
  s.cursorCount += show != 0 ? 1 : -1;
  MirrorPointer(s);
  return s.cursorCount;
}
