// The window layer on both backends: messages, placement, monitors and the
// cursor; then the rules only the headless stand-in has (screens from the
// environment, painting, signals).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/termination.h"
#include "shell_window.h"

using namespace apptest;

namespace {

// These tests call the window layer directly, without the shell's pump, and check what callers on
// both backends may rely on. WindowTest gives a test a shown window with an empty queue and an
// empty event list; HeadlessTest builds on it, skips under a real window system and takes back its
// screen variables afterwards. Messages are peeked and dispatched by hand, and RecordingProc notes
// what reaches the procedure. Queue, cursor, window classes and signal handlers belong to the
// whole program, so tests leave them as they found them or clean them up at the end.
class WindowTest : public ::testing::Test {
 protected:
  // Creating and showing a window causes messages of its own. They are taken and their events
  // dropped here, so that counts in a test begin at zero.
  void SetUp() override {
    m_window = NewWindow(100, 50, 640, 480);
    ASSERT_NE(m_window, nullptr);
    Drain(m_window);
    ClearEvents();
  }
  void TearDown() override {
    // Several tests destroy the window themselves, hence the question first.
    if (WinIsWindow(m_window)) WinDestroyWindow(m_window);
    // Peeks without a filter, as messages of other windows and a waiting WM_QUIT would otherwise
    // be met by the next test.
    platformMessage message;
    while (WinPeekMessage(nullptr, &message)) WinDispatchMessage(message);
    ClearEvents();
  }
  // A test may put a new window here after destroying the first; TearDown then destroys that one.
  platformWindow m_window = nullptr;
};

// Starts from zeros, so a failed call is reported here and the caller compares with an empty
// rectangle and not with random values.
platformRect RectOf(platformWindow window) {
  platformRect r = {0, 0, 0, 0};
  EXPECT_EQ(WinGetWindowRect(window, &r), 1);
  return r;
}

bool Same(const platformRect& a, const platformRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(WindowTest, PostedMessagesComeInOrderForTheWindowAskedForAndQuitAfterThem) {
  // A second window with a message posted before the others proves that the filter skips it
  // without losing it.
  platformWindow other = NewWindow(0, 0, 50, 50);
  ASSERT_NE(other, nullptr);
  Drain(other);
  ASSERT_EQ(WinPostMessage(other, kWmUser + 9, 9, 9), 1);
  ASSERT_EQ(WinPostMessage(m_window, kWmUser + 1, 1, -1), 1);
  // Posted between the two messages on purpose: the expected order has it last. The 7 comes back
  // as wParam.
  WinPostQuitMessage(7);
  ASSERT_EQ(WinPostMessage(m_window, kWmUser + 2, 2, -2), 1);

  platformMessage m;
  std::vector<uint32_t> seen;
  // Ends by itself once WM_QUIT has been taken, since taking it uses it up. It passes the window
  // filter although it belongs to no window.
  while (WinPeekMessage(m_window, &m)) {
    if (m.message < kWmUser && m.message != kWmQuit) continue;  // the platform's own
    seen.push_back(m.message);
    if (m.message == kWmQuit) {
      EXPECT_EQ(m.window, nullptr);
      EXPECT_EQ(m.wParam, 7u);
    } else {
      EXPECT_EQ(m.window, m_window);
      // RecordingProc returns what the default procedure returns, which is 0 for messages it does
      // not know.
      EXPECT_EQ(WinDispatchMessage(m), 0);
    }
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWmUser + 1, kWmUser + 2, kWmQuit}));
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{{"proc", kWmUser + 1, 1, -1}, {"proc", kWmUser + 2, 2, -2}}));

  // The other window's message waited for a peek without a filter.
  ASSERT_EQ(WinPeekMessage(nullptr, &m), 1);
  EXPECT_EQ(m.window, other);
  EXPECT_EQ(m.message, kWmUser + 9);
  WinDestroyWindow(other);
}

TEST_F(WindowTest, DestroyingSendsTheDestructionMessagesAndDropsTheQueue) {
  ASSERT_EQ(WinPostMessage(m_window, kWmUser, 0, 0), 1);
  EXPECT_EQ(WinDestroyWindow(m_window), 1);
  // Counted without any peek or dispatch: destruction messages are sent to the procedure during
  // the call.
  EXPECT_EQ(CountProc(kWmDestroy), 1);
  EXPECT_EQ(CountProc(kWmNcDestroy), 1);
  EXPECT_EQ(WinIsWindow(m_window), 0);
  // A handle of a destroyed window is refused with 0 here and by the post below, so callers may
  // hold one a little too long.
  EXPECT_EQ(WinDestroyWindow(m_window), 0);
  EXPECT_EQ(WinPostMessage(m_window, kWmUser, 0, 0), 0);
  platformMessage m;
  EXPECT_EQ(WinPeekMessage(m_window, &m), 0);  // a filter naming no window
  // Without a filter the queue is empty as well, so the message posted before the destruction is
  // gone and not just hidden by its dead window.
  EXPECT_EQ(WinPeekMessage(nullptr, &m), 0);
  EXPECT_NE(WinGetForegroundWindow(), m_window);
}

TEST_F(WindowTest, DefaultProcedureDestroysOnClose) {
  // The close is sent, so the window is already destroyed when the call returns and no pump is
  // needed.
  WinSendMessage(m_window, kWmClose, 0, 0);
  EXPECT_EQ(WinIsWindow(m_window), 0);
}

TEST_F(WindowTest, ShowStatesAndRectangles) {
  // Rectangles hold edges, not sizes: 100 + 640 = 740 and 50 + 480 = 530.
  const platformRect created = {100, 50, 740, 530};
  EXPECT_TRUE(Same(RectOf(m_window), created));
  EXPECT_EQ(WinIsVisible(m_window), 1);
  EXPECT_EQ(WinIsTopMost(m_window), 1);

  platformMonitorInfo monitor = {};
  ASSERT_EQ(WinMonitorFromRect(created, &monitor), 1);
  WinShowWindow(m_window, kSwShowMaximized);
  EXPECT_EQ(WinIsMaximized(m_window), 1);
  // The whole monitor and not its work area, which would leave out a task bar.
  EXPECT_TRUE(Same(RectOf(m_window), monitor.monitor)) << "a pop-up covers its whole monitor";

  WinShowWindow(m_window, kSwMinimize);
  EXPECT_EQ(WinIsMinimized(m_window), 1);
  // Where a minimised window lies is the window system's choice (Windows and
  // the stand-in: -32000; Wine without a window manager: an icon place).
  if (WinIsHeadless()) {
    // The parking place outside all monitors. Code that saves a window's position must not take
    // this rectangle for the real one.
    EXPECT_EQ(RectOf(m_window).left, -32000);
  }
  WinShowWindow(m_window, kSwRestore);
  EXPECT_EQ(WinIsMaximized(m_window), 1) << "restored to the state it was minimised from";
  WinShowWindow(m_window, kSwShowNormal);
  EXPECT_EQ(WinIsMaximized(m_window), 0);
  // Being maximised and minimised in between has not overwritten the normal rectangle.
  EXPECT_TRUE(Same(RectOf(m_window), created));

  WinShowWindow(m_window, kSwHide);
  EXPECT_EQ(WinIsVisible(m_window), 0);
  // One call moves, resizes, shows the hidden window and takes away its top-most state. The size
  // is turned into edges again: 10 + 300 = 310 and 20 + 200 = 220.
  ASSERT_EQ(WinSetWindowPos(m_window, kZOrderNoTopMost, 10, 20, 300, 200, kSwpShowWindow | kSwpFrameChanged), 1);
  EXPECT_EQ(WinIsVisible(m_window), 1);
  EXPECT_EQ(WinIsTopMost(m_window), 0);
  EXPECT_TRUE(Same(RectOf(m_window), platformRect{10, 20, 310, 220}));
  // The zeros are ignored because of the two flags, so this changes the top-most state alone; the
  // rectangle below proves it.
  WinSetWindowPos(m_window, kZOrderTopMost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
  EXPECT_EQ(WinIsTopMost(m_window), 1);
  EXPECT_TRUE(Same(RectOf(m_window), platformRect{10, 20, 310, 220}));
}

TEST_F(WindowTest, ForegroundFocusAndInputAttachment) {
  WinShowWindow(m_window, kSwShowNormal);
  EXPECT_EQ(WinGetForegroundWindow(), m_window);
  EXPECT_EQ(WinWindowThreadId(m_window), WinCurrentThreadId());
  // The result is the window that had the focus before, which is why the window comes back here
  // and null two lines further on.
  EXPECT_EQ(WinSetFocus(nullptr), m_window);
  EXPECT_EQ(WinGetFocus(), nullptr);
  EXPECT_EQ(WinSetFocus(m_window), nullptr);
  EXPECT_EQ(WinGetFocus(), m_window);
  EXPECT_EQ(WinWindowThreadId(nullptr), 0u);
  // A thread cannot be attached to itself, and 0, the id given for a null window, names no thread.
  // Both are refused without effect.
  EXPECT_EQ(WinAttachThreadInput(WinCurrentThreadId(), WinCurrentThreadId(), 1), 0);
  EXPECT_EQ(WinAttachThreadInput(WinCurrentThreadId(), 0, 1), 0);

  uint32_t otherThread = 0;
  // Joined before the value is read, so the plain variable needs no lock.
  std::thread([&otherThread] { otherThread = WinCurrentThreadId(); }).join();
  EXPECT_NE(otherThread, WinCurrentThreadId());
}

TEST(WindowScreen, PrimaryMonitorMatchesTheScreenMetrics) {
  const int32_t width = WinSystemMetric(kSmCxScreen);
  const int32_t height = WinSystemMetric(kSmCyScreen);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  platformMonitorInfo info = {};
  ASSERT_EQ(WinMonitorFromRect(platformRect{0, 0, 0, 0}, &info), 1) << "an empty rectangle gives the primary";
  EXPECT_EQ(info.primary, 1);
  // The primary monitor starts at the origin, which makes its right and bottom edges equal to the
  // screen's width and height.
  EXPECT_TRUE(Same(info.monitor, platformRect{0, 0, width, height}));
  // The work area may equal the monitor, as there need not be a task bar, but it must not reach
  // beyond it.
  EXPECT_GE(info.work.top, info.monitor.top);
  EXPECT_LE(info.work.bottom, info.monitor.bottom);
  EXPECT_GE(WinSystemMetric(kSmCMonitors), 1);
}

TEST(WindowCursor, DisplayCountAndCurrentCursor) {
  // The count is relative to whatever it was before, because it is shared by the program. The call
  // returns the new count, so the steps give start - 1, start - 2, start - 1 and start, and the
  // test ends balanced.
  const int32_t start = CursorCount();
  EXPECT_EQ(WinShowCursor(0), start - 1);
  EXPECT_EQ(WinShowCursor(0), start - 2);
  EXPECT_EQ(WinShowCursor(1), start - 1);
  EXPECT_EQ(WinShowCursor(1), start);
  const platformCursor current = WinGetCursor();
  // Setting returns the former cursor, which is what lets a caller put it back later, as the last
  // line does.
  EXPECT_EQ(WinSetCursor(nullptr), current);
  EXPECT_EQ(WinGetCursor(), nullptr);
  WinSetCursor(current);
}

TEST(WindowClass, RegistrationRules) {
  platformWindowClass wc = {};
  wc.name = u"kestrovaAppTestOnce";
  wc.procedure = RecordingProc;
  wc.instance = WinProgramInstance();
  EXPECT_EQ(WinRegisterClass(platformWindowClass{}), 0) << "no name, no procedure";
  ASSERT_NE(WinRegisterClass(wc), 0);
  EXPECT_EQ(WinRegisterClass(wc), 0) << "a name already registered";
  // Created without kWsVisible, so the window starts hidden, and its existence is what blocks the
  // unregistering below.
  platformWindow window = WinCreateWindow(0, wc.name, u"x", kWsPopup, 0, 0, 10, 10, wc.instance);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(WinIsVisible(window), 0);
  EXPECT_EQ(WinUnregisterClass(wc.name, wc.instance), 0) << "a window of the class exists";
  WinDestroyWindow(window);
  // The same call that failed before succeeds now that the window is gone.
  EXPECT_EQ(WinUnregisterClass(wc.name, wc.instance), 1);
  EXPECT_EQ(WinCreateWindow(0, wc.name, u"x", kWsPopup, 0, 0, 10, 10, wc.instance), nullptr);
  // The slot is free again.
  ASSERT_NE(WinRegisterClass(wc), 0);
  // Leaves the name unregistered, so the test can run again in the same program.
  EXPECT_EQ(WinUnregisterClass(wc.name, wc.instance), 1);
}

// --- The headless stand-in ---------------------------------------------------

class HeadlessTest : public WindowTest {
 protected:
  void SetUp() override {
    // The skip returns from this function before the base set-up, so no window is made. GoogleTest
    // still calls TearDown after a skip.
    if (!WinIsHeadless()) GTEST_SKIP() << "rules of the headless stand-in";
    WindowTest::SetUp();
  }
  void TearDown() override {
    // The variables are emptied first, so later tests get the default screen again.
    SetEnvironment("KESTROVA_SCREEN", "");
    SetEnvironment("KESTROVA_MONITORS", "");
    // After a skip there was no base set-up, so there is nothing for the base to take down.
    if (WinIsHeadless()) WindowTest::TearDown();
  }
};

TEST_F(HeadlessTest, ScreenAndMonitorsFromTheEnvironment) {
  // A row gives the two variables and the monitors they should produce. Monitors stand in a row
  // from left to right with their tops at 0: "1280x1024,1920x1080" puts the second from 1280 to
  // 1280 + 1920 = 3200. A list of monitors outranks the single screen. One bad entry rejects the
  // whole list and gives the default 1920x1080, not the valid KESTROVA_SCREEN.
  struct Case {
    const char* screen;
    const char* monitors;
    std::vector<platformRect> expected;
    const char* warned;  // the variable a warning names, "" for none
  } cases[] = {
      {"", "", {{0, 0, 1920, 1080}}, ""},
      {"1024x768", "", {{0, 0, 1024, 768}}, ""},
      {"1024x", "", {{0, 0, 1920, 1080}}, "KESTROVA_SCREEN=\"1024x\""},
      {"0x768", "", {{0, 0, 1920, 1080}}, "KESTROVA_SCREEN=\"0x768\""},
      {"1024x768x", "", {{0, 0, 1920, 1080}}, "KESTROVA_SCREEN=\"1024x768x\""},
      {"800x600", "1280x1024,1920x1080", {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}}, ""},
      {"800x600", "1280x1024,", {{0, 0, 1920, 1080}}, "KESTROVA_MONITORS=\"1280x1024,\""},
      {"", "640x480,640x480,800x600", {{0, 0, 640, 480}, {640, 0, 1280, 480}, {1280, 0, 2080, 600}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " / " + c.monitors);
    SetEnvironment("KESTROVA_SCREEN", c.screen);
    SetEnvironment("KESTROVA_MONITORS", c.monitors);
    // A bad value is said once, however often the monitors are read.
    ::testing::internal::CaptureStderr();
    // Three reads of the same bad value, to tell a warning said once from one said per read.
    for (int i = 0; i < 3; ++i) WinSystemMetric(kSmCMonitors);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.warned[0] == '\0') {
      EXPECT_EQ(said, "");
    } else {
      const std::size_t at = said.find(c.warned);
      EXPECT_NE(at, std::string::npos) << said;
      // Looks for a further warning after the first line of output.
      EXPECT_EQ(said.find("warning", said.find('\n') + 1), std::string::npos) << "said once: " << said;
    }
    EXPECT_EQ(WinSystemMetric(kSmCMonitors), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(WinSystemMetric(kSmCxScreen), c.expected[0].right);
    EXPECT_EQ(WinSystemMetric(kSmCyScreen), c.expected[0].bottom);
    // The row of monitors starts at 0, so the right edge of the last one is the width of the whole
    // desktop.
    EXPECT_EQ(WinSystemMetric(kSmCxVirtualScreen), c.expected.back().right);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const platformRect& m = c.expected[i];
      // A rectangle mostly on monitor i, reaching into its left neighbour.
      const platformRect probe = {m.left - 10, m.top + 10, m.left + 100, m.top + 100};
      platformMonitorInfo info = {};
      // The largest overlap decides, not the top left corner. For a monitor starting at 1280 the
      // probe runs from 1270 to 1380: 10 columns on the neighbour, 100 on this one.
      ASSERT_EQ(WinMonitorFromRect(probe, &info), 1);
      EXPECT_TRUE(Same(info.monitor, m)) << i;
      EXPECT_EQ(info.primary, i == 0 ? 1 : 0);
      const platformRect work = i == 0 ? platformRect{m.left, m.top, m.right, m.bottom - 40} : m;
      EXPECT_TRUE(Same(info.work, work)) << i;
    }
  }
  platformMonitorInfo info = {};
  // Lies beyond the last row's layout, which ends at 2080 on the right and 600 at the bottom.
  ASSERT_EQ(WinMonitorFromRect(platformRect{5000, 5000, 6000, 6000}, &info), 1);
  EXPECT_EQ(info.primary, 1) << "a rectangle on no monitor gives the primary";
}

TEST_F(HeadlessTest, MaximisedOnTheSecondMonitorCoversIt) {
  SetEnvironment("KESTROVA_MONITORS", "1920x1080,1280x1024");
  // Moves the window fully onto the second monitor, which begins at x = 1920. The place it has
  // when it is maximised decides which monitor it covers.
  WinSetWindowPos(m_window, kZOrderTopMost, 2000, 100, 400, 300, 0);
  WinShowWindow(m_window, kSwShowMaximized);
  // 1920 + 1280 = 3200 on the right, and the second monitor's own height of 1024 at the bottom,
  // not the 1080 of the primary.
  EXPECT_TRUE(Same(RectOf(m_window), platformRect{1920, 0, 3200, 1024}));
  // Moving a maximised window keeps it maximised; normal goes back to where
  // it was before.
  WinSetWindowPos(m_window, kZOrderTopMost, 10, 10, 100, 100, 0);
  EXPECT_EQ(WinIsMaximized(m_window), 1);
  WinShowWindow(m_window, kSwShowNormal);
  EXPECT_TRUE(Same(RectOf(m_window), platformRect{2000, 100, 2400, 400}));
  // A minimised window keeps its place: restored where it was.
  WinShowWindow(m_window, kSwMinimize);
  // The move is asked for while the window is minimised and must not replace the place it is
  // restored to.
  WinSetWindowPos(m_window, kZOrderTopMost, 10, 10, 100, 100, 0);
  WinShowWindow(m_window, kSwRestore);
  EXPECT_TRUE(Same(RectOf(m_window), platformRect{2000, 100, 2400, 400}));
}

TEST_F(HeadlessTest, InvalidContentsArePaintedOnceAndCreationIsSent) {
  platformWindow window = NewWindow(0, 0, 10, 10);
  ASSERT_NE(window, nullptr);
  // Set-up has cleared the events, so the one creation counted belongs to the new window.
  EXPECT_EQ(CountProc(kWmCreate), 1);
  // Calls the procedure directly for the invalid contents, without a message passing through the
  // queue.
  EXPECT_EQ(WinUpdateWindow(window), 1);
  EXPECT_EQ(CountProc(kWmPaint), 1) << "sent at once";
  platformMessage m;
  EXPECT_EQ(WinPeekMessage(window, &m), 0) << "the default procedure validated it";

  // The new size, 20 instead of 10, makes the contents invalid again.
  WinSetWindowPos(window, kZOrderTopMost, 0, 0, 20, 20, kSwpNoActivate);
  ASSERT_EQ(WinPeekMessage(window, &m), 1);
  EXPECT_EQ(m.message, kWmPaint);
  // WM_PAINT stands for the state "invalid" and is not a queued entry that a peek uses up. A loop
  // that peeks without dispatching it would go on forever.
  ASSERT_EQ(WinPeekMessage(window, &m), 1) << "still invalid until painted";
  // The default procedure marks the contents valid, which is what ends the repetition.
  WinDispatchMessage(m);
  EXPECT_EQ(WinPeekMessage(window, &m), 0);
  WinDestroyWindow(window);
}

TEST_F(HeadlessTest, ShowingActivatesAndMinimisingLeavesTheForeground) {
  WinShowWindow(m_window, kSwMinimize);
  EXPECT_EQ(WinGetForegroundWindow(), nullptr);
  EXPECT_EQ(WinGetFocus(), nullptr);
  WinShowWindow(m_window, kSwShowNormal);
  EXPECT_EQ(WinGetForegroundWindow(), m_window);
  EXPECT_EQ(WinGetFocus(), m_window);
  WinShowWindow(m_window, kSwHide);
  EXPECT_EQ(WinGetForegroundWindow(), nullptr);
  // Works on the window although it is hidden, and brings the focus back as well.
  EXPECT_EQ(WinSetForegroundWindow(m_window), 1);
  EXPECT_EQ(WinGetFocus(), m_window);

  const uint32_t self = WinCurrentThreadId();
  EXPECT_EQ(WinAttachThreadInput(self, self + 100, 1), 1);
  EXPECT_EQ(WinAttachedInputCount(), 1);
  EXPECT_EQ(WinAttachThreadInput(self, self + 100, 0), 1);
  EXPECT_EQ(WinAttachThreadInput(self, self + 100, 0), 0) << "nothing left to detach";
  EXPECT_EQ(WinAttachedInputCount(), 0);
}

// Signals only set the request; any number of them before a peek make one
// WM_CLOSE of the oldest window, and the process lives on.
TEST_F(HeadlessTest, TerminationSignalsBecomeOneCloseOfTheOldestWindow) {
  TerminationSignalsInstall();
  TerminationSignalsInstall();  // idempotent
  platformWindow younger = NewWindow(0, 0, 10, 10);
  // The younger window's own creation messages are taken first, so that the next peek can return
  // nothing but the close.
  Drain(younger);
  ClearEvents();
  for (const std::vector<int>& burst : std::vector<std::vector<int>>{{SIGINT}, {SIGTERM, SIGINT, SIGTERM}}) {
    // raise returns after the handler has run, so the request is set before the peek. A burst of
    // three still leaves a single request.
    for (int signalNumber : burst) ASSERT_EQ(std::raise(signalNumber), 0);
    platformMessage m;
    ASSERT_EQ(WinPeekMessage(nullptr, &m), 1);
    // The window from set-up is the older of the two. The close is not dispatched, so the window
    // still exists for the second burst.
    EXPECT_EQ(m.window, m_window);
    EXPECT_EQ(m.message, kWmClose);
    EXPECT_EQ(WinPeekMessage(nullptr, &m), 0);
  }
  WinDestroyWindow(younger);
}

// A request made while no window exists (early in the start, or during the
// shutdown) is kept for the first window; the peek takes none without one.
TEST_F(HeadlessTest, TerminationRequestWithoutAWindowWaitsForTheFirst) {
  TerminationSignalsInstall();
  WinDestroyWindow(m_window);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  platformMessage m;
  // Answers 0 but leaves the request standing; taking it here would lose the user's wish to end
  // the program.
  EXPECT_EQ(WinPeekMessage(nullptr, &m), 0);
  // Stored in the fixture's member, so TearDown destroys the new window.
  m_window = NewWindow(0, 0, 10, 10);
  ASSERT_NE(m_window, nullptr);
  bool closed = false;
  // The new window's own messages, such as its first paint, may come before the close and are
  // dispatched to get them out of the way. The limit of 10 turns a missing close into a failure
  // instead of an endless loop.
  for (int i = 0; i < 10 && !closed && WinPeekMessage(nullptr, &m); ++i) {
    closed = m.message == kWmClose && m.window == m_window;
    if (!closed) WinDispatchMessage(m);
  }
  EXPECT_TRUE(closed);
}

// Restoring puts the handlers in place before back and drops a request not
// taken; a request is taken once.
TEST_F(HeadlessTest, TerminationSignalsRestoreThePreviousHandlers) {
  TerminationSignalsRestore();  // whatever an earlier test installed
  // Puts a known handler in place and keeps the former one, so the end of the test can tell
  // exactly what was restored.
  const auto before = std::signal(SIGTERM, SIG_DFL);
  TerminationSignalsInstall();
  // With the default handler still in place this would end the test program, so going on already
  // shows that the installation worked.
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(TerminationRequestTake(), 1);
  EXPECT_EQ(TerminationRequestTake(), 0);
  // This request is left untaken on purpose, so the restore has something to drop.
  ASSERT_EQ(std::raise(SIGINT), 0);
  TerminationSignalsRestore();
  EXPECT_EQ(TerminationRequestTake(), 0);
  // signal returns the handler it replaces. SIG_DFL means the restore put back what was set before
  // the installation, and the same call returns the program's original handler to its place.
  EXPECT_EQ(std::signal(SIGTERM, before), SIG_DFL);
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
}
