// Activation, foreground, the mouse cursor and the window placement of the
// shell object, on a real window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell_window.h"
#include "tests/support/recording_debug.h"

using namespace apptest;

namespace {

// Each test starts with the window's created rectangle stored in the shell and the cursor's
// display count noted. SetUp runs the base fixture first because the stored rectangle is that of
// the window. TearDown moves the count back before the base fixture ends, so a test may leave the
// cursor hidden or shown without affecting the next one.
class ActivationTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    m_cursorAtStart = CursorCount();
    Shell().StoreWindowRectangle();
  }
  void TearDown() override {
    // Leave the display count as it was found.
    for (int32_t c = CursorCount(); c < m_cursorAtStart; ++c) WinShowCursor(1);
    for (int32_t c = CursorCount(); c > m_cursorAtStart; --c) WinShowCursor(0);
    ShellWindowTest::TearDown();
  }
  // Brings the display count to value.
  static void SetCursorCount(int32_t value) {
    // WinShowCursor moves the count by one per call, hence the loops; at most one of the two does
    // any work. From 2 to -1 the first is skipped and the second hides three times: 1, 0, -1.
    for (int32_t c = CursorCount(); c < value; ++c) WinShowCursor(1);
    for (int32_t c = CursorCount(); c > value; --c) WinShowCursor(0);
  }
  platformRect Rect() const {
    platformRect r = {0, 0, 0, 0};
    EXPECT_EQ(WinGetWindowRect(Window(), &r), 1);
    return r;
  }
  // Keeps only the wording and order of the lines, so comparisons ignore whatever else a recorded
  // line carries.
  static std::vector<std::u16string> Texts(RecordMessages& messages) {
    std::vector<std::u16string> texts;
    for (const auto& line : messages.Lines()) texts.push_back(line.text);
    return texts;
  }

  int32_t m_cursorAtStart = 0;
};

bool Same(const platformRect& a, const appRectangle& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Edges, not sizes: left 100, top 50, right 740 and bottom 530 make a window of 640 by 480.
const platformRect kCreated = {100, 50, 740, 530};

}  // namespace

TEST_F(ActivationTest, WithoutTheMainWindowActivationChangesNothing) {
  RecordMessages messages;
  // Only the global handle is cleared. The window still exists and Window() still returns it,
  // which is how the global is put back at the end.
  g_hWnd = nullptr;
  SetCursorCount(0);
  Shell().SetActive(1);
  EXPECT_EQ(Shell().IsActive(), 0) << "not even the flag";
  EXPECT_EQ(CursorCount(), 0);
  Shell().SetActive(0);
  Shell().appSetForeground(1);
  EXPECT_EQ(CursorCount(), 0);
  EXPECT_TRUE(messages.Lines().empty());
  g_hWnd = Window();
}

TEST_F(ActivationTest, DeactivatingFullScreenMinimisesOnlyWhenActiveAndShowsTheCursor) {
  Shell().m_hSavedCursor = WinGetCursor();
  Shell().SetActive(1);
  EXPECT_EQ(Shell().IsActive(), 1);
  EXPECT_LT(CursorCount(), 0) << "full-screen hides the cursor";
  EXPECT_EQ(WinIsMinimized(Window()), 0);

  // With the current cursor cleared, a saved cursor that is not null can match below only if
  // SetActive(0) made it current again.
  WinSetCursor(nullptr);
  Shell().SetActive(0);
  EXPECT_EQ(Shell().IsActive(), 0);
  EXPECT_EQ(WinIsMinimized(Window()), 1);
  EXPECT_GE(CursorCount(), 0);
  EXPECT_EQ(WinGetCursor(), Shell().m_hSavedCursor) << "the saved cursor is current again";

  // Undoes the minimising, so that a second one by the repeated SetActive(0) would show.
  WinShowWindow(Window(), kSwShowNormal);
  Shell().SetActive(0);
  EXPECT_EQ(WinIsMinimized(Window()), 0) << "already inactive: not minimised";

  // The same change from active to inactive as above; only the windowed mode differs, so it alone
  // accounts for the window staying up.
  Shell().SetWindowed(1);
  Shell().SetActive(1);
  Shell().SetActive(0);
  EXPECT_EQ(WinIsMinimized(Window()), 0) << "windowed: not minimised";
}

TEST_F(ActivationTest, ActivatingBringsTheWindowForwardAndHidesTheCursorOnlyInFullScreen) {
  for (int32_t windowed : {1, 0}) {
    SCOPED_TRACE(windowed);
    Shell().SetWindowed(windowed);
    // Each pass starts from 0, so the sign of the count afterwards comes from this SetActive and
    // not from the previous mode.
    SetCursorCount(0);
    platformWindow other = NewWindow(0, 0, 10, 10);
    ASSERT_NE(other, nullptr);
    // Another window takes the foreground first; otherwise the checks after SetActive could pass
    // without it doing anything.
    WinSetForegroundWindow(other);
    ASSERT_EQ(WinGetForegroundWindow(), other);
    Shell().SetActive(1);
    EXPECT_EQ(WinGetForegroundWindow(), Window());
    EXPECT_EQ(WinGetFocus(), Window());
    if (windowed != 0) {
      EXPECT_GE(CursorCount(), 0) << "windowed: the cursor stays visible";
    } else {
      EXPECT_LT(CursorCount(), 0);
    }
    WinDestroyWindow(other);
  }
}

TEST_F(ActivationTest, ForegroundShowsMaximisedInFullScreenAndNormallyWhenWindowed) {
  struct Case {
    int32_t windowed;
    bool alreadyForeground;
  } cases[] = {{0, true}, {0, false}, {1, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << ", foreground " << c.alreadyForeground);
    Shell().SetWindowed(c.windowed);
    // Takes back the maximised state a full-screen pass leaves, and the drain empties the messages
    // this causes before the next call is measured.
    WinShowWindow(Window(), kSwShowNormal);
    Drain(Window());
    platformWindow other = nullptr;
    if (!c.alreadyForeground) {
      other = NewWindow(0, 0, 10, 10);
      WinSetForegroundWindow(other);
    } else {
      WinSetForegroundWindow(Window());
    }
    // Cleared after the foreground has been arranged, so paints caused by that are not counted as
    // the work of appSetForeground.
    ClearEvents();
    RecordMessages messages;
    Shell().appSetForeground(1);
    std::vector<std::u16string> expected = {u"appSetForeground: attempting to bring g_hWnd to the foreground..."};
    // The early notice does not end the call: ShowWindow follows in both cases, giving three lines
    // when already in front and two otherwise.
    if (c.alreadyForeground) expected.push_back(u"...we're already foreground!");
    expected.push_back(u"appSetForeground: calling ShowWindow...");
    EXPECT_EQ(Texts(messages), expected);
    EXPECT_EQ(WinGetForegroundWindow(), Window());
    EXPECT_EQ(WinIsMaximized(Window()), c.windowed != 0 ? 0 : 1);
    if (c.windowed == 0) {
      // No messages are drained between the call and this count, so the paint must have reached
      // the window procedure during appSetForeground itself.
      EXPECT_GE(CountProc(kWmPaint), 1) << "grown to the monitor and painted at once";
    } else {
      platformRect r = Rect();
      EXPECT_EQ(r.left, kCreated.left);
      EXPECT_EQ(r.bottom, kCreated.bottom);
    }
    if (other != nullptr) WinDestroyWindow(other);
  }
}

TEST_F(ActivationTest, ForegroundTakenFromAnotherThreadsWindow) {
  std::atomic<platformWindow> other{nullptr};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    platformWindow window = NewWindow(0, 0, 10, 10);
    WinSetForegroundWindow(window);
    // Published last: once the main thread sees a handle, the window exists and has already been
    // put in the foreground.
    other = window;
    // A Win32 thread answers what is sent to its window; the stand-in's
    // queue is the process's, so its thread leaves it alone.
    while (!stop) {
      platformMessage m;
      if (!WinIsHeadless() && WinPeekMessage(window, &m)) WinDispatchMessage(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Win32 lets only the creating thread destroy a window, so this is done here and not after the
    // join.
    WinDestroyWindow(window);
  });
  while (other.load() == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(WinGetForegroundWindow(), other.load());
  // The case needs two threads; with one, no input would have to be attached to take the
  // foreground.
  ASSERT_NE(WinWindowThreadId(other), WinCurrentThreadId());

  Shell().appSetForeground(0);
  EXPECT_NE(WinGetForegroundWindow(), other.load());
  EXPECT_EQ(WinGetFocus(), Window());
  // Wine ends the attachment with no foreground window at all (the focus
  // stays with ours); the stand-in keeps ours in front.
  if (WinIsHeadless()) {
    EXPECT_EQ(WinGetForegroundWindow(), Window());
  }
  EXPECT_EQ(WinAttachedInputCount(), 0) << "the input is detached again";
  // Set only after the checks, so the other window lives through all of them.
  stop = true;
  owner.join();
}

TEST_F(ActivationTest, ShowMouseCursorCrossesZeroFromEitherSide) {
  // (count before, show) -> count after: shown means 0 or more, hidden
  // below 0, and every call moves the count at least once.
  struct Case {
    int32_t before;
    int32_t show;
    int32_t after;
  } cases[] = {{0, 0, -1}, {-1, 0, -2}, {-3, 1, 0}, {0, 1, 1}, {2, 0, -1}};
  // Going from -3 to shown takes three calls (-2, -1, 0), and from 2 to hidden also three (1, 0,
  // -1). From -1, already hidden, one call still lowers the count to -2.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.show);
    SetCursorCount(c.before);
    Shell().ShowMouseCursor(c.show);
    EXPECT_EQ(CursorCount(), c.after);
  }
}

TEST_F(ActivationTest, RestoreWindowPutsItBackWhereItWasCreated) {
  Shell().SetWindowed(1);
  // Takes position and size, while GetWindowRectangle returns edges: 10 + 300 gives right 310, and
  // 20 + 200 gives bottom 220.
  Shell().SetWindowRectangle(10, 20, 300, 200);
  appRectangle now = {};
  Shell().GetWindowRectangle(&now);
  EXPECT_EQ(now.left, 10);
  EXPECT_EQ(now.top, 20);
  EXPECT_EQ(now.right, 310);
  EXPECT_EQ(now.bottom, 220);
  EXPECT_EQ(WinIsTopMost(Window()), 1);
  EXPECT_TRUE(Same(kCreated, Shell().m_WindowRectangle)) << "the remembered rectangle is kept";

  // Goes back to the rectangle stored in SetUp, not to the last placement.
  Shell().RestoreWindow();
  EXPECT_TRUE(Same(Rect(), appRectangle{100, 50, 740, 530}));
  EXPECT_EQ(WinGetForegroundWindow(), Window());
  EXPECT_EQ(WinIsMaximized(Window()), 0);

  Shell().SetWindowed(0);
  Shell().RestoreWindow();
  EXPECT_EQ(WinIsMaximized(Window()), 1) << "full-screen: shown maximised";
}

TEST_F(ActivationTest, PlacementShowsAHiddenWindowAndMinimiseMinimises) {
  WinShowWindow(Window(), kSwHide);
  Shell().SetWindowRectangle(0, 0, 200, 100);
  EXPECT_EQ(WinIsVisible(Window()), 1);
  Shell().MinimizeWindow();
  EXPECT_EQ(WinIsMinimized(Window()), 1);

  // Recognisable values: without a main window GetWindowRectangle must leave the caller's
  // rectangle as it was, and the other three calls must simply return.
  appRectangle untouched = {1, 2, 3, 4};
  g_hWnd = nullptr;
  Shell().GetWindowRectangle(&untouched);
  Shell().SetWindowRectangle(5, 5, 5, 5);
  Shell().MinimizeWindow();
  Shell().RestoreWindow();
  g_hWnd = Window();
  EXPECT_EQ(untouched.left, 1);
  EXPECT_EQ(untouched.bottom, 4);
  Shell().GetWindowRectangle(nullptr);
}

TEST_F(ActivationTest, ScreenSizeIsThePrimaryScreen) {
  int32_t width = 0, height = 0;
  Shell().GetScreenSize(&width, &height);
  EXPECT_EQ(width, WinSystemMetric(kSmCxScreen));
  EXPECT_EQ(height, WinSystemMetric(kSmCyScreen));
  Shell().GetScreenSize(nullptr, nullptr);
  if (WinIsHeadless()) {
    // The size is asked for again after the variable changes, so the answer must follow the
    // variable and not an earlier reading.
    SetEnvironment("KESTROVA_SCREEN", "1024x768");
    Shell().GetScreenSize(&width, &height);
    SetEnvironment("KESTROVA_SCREEN", "");
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
  }
}

TEST(ShellFields, SettersCopyWithinTheirFieldsAndGettersPointIntoTheObject) {
  appApplicationShellClass shell;
  const std::u16string longPath(400, u'p');
  const std::u16string longText(2000, u't');
  shell.SetUserDirectory(longPath.c_str());
  shell.SetLocalDataDirectory(u"C:\\Local");
  // An overlong text is cut to one character less than the field, which leaves room for the
  // terminator.
  EXPECT_EQ(std::u16string(shell.GetUserDirectory()), longPath.substr(0, appPathSize - 1));
  // Compares addresses: the getter hands out the field itself, so a later SetUserDirectory changes
  // what an earlier pointer reads.
  EXPECT_EQ(shell.GetUserDirectory(), shell.m_szUserRoot);
  EXPECT_EQ(std::u16string(shell.GetLocalDataDirectory()), u"C:\\Local");
  // Null empties the field instead of keeping the previous path.
  shell.SetUserDirectory(nullptr);
  EXPECT_EQ(std::u16string(shell.GetUserDirectory()), u"");

  EXPECT_EQ(shell.HasPendingText(), 0);
  shell.SetPendingText(longText.c_str());
  EXPECT_EQ(shell.HasPendingText(), 1);
  EXPECT_EQ(std::u16string(shell.m_szPendingText), longText.substr(0, appPendingTextSize - 1));

  EXPECT_EQ(shell.IsWindowed(), 0);
  shell.SetWindowed(1);
  EXPECT_EQ(shell.IsWindowed(), 1);
  EXPECT_EQ(shell.GetProcessorCount(), 1) << "until known";

  const kvGuid guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Arbitrary handle values will do, as they are only stored and compared here.
  auto* window = reinterpret_cast<kvWindowHandle>(uintptr_t{0x1230});
  auto* instance = reinterpret_cast<kvInstanceHandle>(uintptr_t{0x4560});
  shell.SetWindowHandles(window, instance, &guid);
  EXPECT_EQ(shell.GetWindowHandle(), window);
  EXPECT_EQ(shell.GetInstanceHandle(), instance);
  // The shell keeps the caller's pointer and not a copy, so the GUID must outlive its use through
  // the shell.
  EXPECT_EQ(shell.GetApplicationGuid(), &guid);
  shell.ClearWindowHandles();
  EXPECT_EQ(shell.GetWindowHandle(), nullptr);
  EXPECT_EQ(shell.GetInstanceHandle(), nullptr);
}
