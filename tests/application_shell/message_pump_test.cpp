// PumpMessages, the quit request and the message callbacks.
#include <gtest/gtest.h>

#include <thread>

#include "shell_window.h"
#include "tests/support/recording_debug.h"
#include "tests/support/fake_memory_manager.h"
#include "util/cursor_list.h"

using namespace apptest;

namespace {

using PumpTest = ShellWindowTest;

// These tests drive PumpMessages with real posted messages and compare the order of events
// afterwards. The callbacks and the window procedure write into one shared event list, which
// TakeUserEvents hands out and empties, so a single comparison shows both who was called and when.
// The fixture gives a test a fresh shell and window, and callbacks are added before the messages
// are posted and pumped. Later tests let allocations fail, change the callback list from inside a
// callback and request the quit from another thread.
void CallbackA(uintptr_t w, intptr_t l) { Record("A", static_cast<uint32_t>(w >> 16), w, l); }
void CallbackB(uintptr_t w, intptr_t l) { Record("B", static_cast<uint32_t>(w >> 16), w, l); }

// Callbacks record under the message id they were registered for; the test
// posts wParam = id << 16 so that the record names the message.
uintptr_t Tag(uint32_t id) { return static_cast<uintptr_t>(id) << 16; }

// Returns -1 for no list, so that a missing list can be told from one that exists with a count of
// 0.
int32_t CountPairs(const appApplicationShellClass& shell) {
  return shell.m_pMessageCallbacks != nullptr ? shell.m_pMessageCallbacks->m_nCount : -1;
}

}  // namespace

TEST_F(PumpTest, NothingWaitingGoesOnUntilAQuitIsRequested) {
  EXPECT_EQ(Shell().PumpMessages(), 1);
  EXPECT_EQ(Shell().PumpMessages(), 1);
  Shell().RequestQuit();
  // A quit request is a lasting state: with no message waiting the pump still answers 0, and it
  // does so again on the next call.
  EXPECT_EQ(Shell().PumpMessages(), 0);
  EXPECT_EQ(Shell().PumpMessages(), 0) << "the request is never cleared";
}

TEST_F(PumpTest, EveryWaitingMessageIsDispatchedWithoutTranslation) {
  // The index is widened before the minus sign. Negating the 32-bit unsigned 1 would give
  // 4294967295, which a 64-bit lParam would keep as a positive number instead of -1.
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(WinPostMessage(Window(), kWmUser + i, i, -static_cast<intptr_t>(i)), 1);
  ASSERT_EQ(WinPostMessage(Window(), kWmKeyDown, 0x41, 0), 1);
  EXPECT_EQ(Shell().PumpMessages(), 1);
  // Three entries for four posted messages: the key message has a number below kWmUser, and
  // TakeUserEvents drops such events of the procedure.
  EXPECT_EQ(TakeUserEvents(),
            (std::vector<Event>{{"proc", kWmUser, 0, 0}, {"proc", kWmUser + 1, 1, -1}, {"proc", kWmUser + 2, 2, -2}}));
  EXPECT_EQ(CountProc(kWmChar), 0);
}

TEST_F(PumpTest, QuitMessageStopsThePumpButIsNoRequest) {
  ASSERT_EQ(WinPostMessage(Window(), kWmUser, 1, 0), 1);
  // Posted last here; the window test shows that WM_QUIT also waits for messages posted after it.
  WinPostQuitMessage(0);
  EXPECT_EQ(Shell().PumpMessages(), 0);
  EXPECT_EQ(TakeUserEvents().size(), 1u) << "the window's messages come before WM_QUIT";
  // Contrast with RequestQuit: the message stops the one pump that takes it and leaves no state
  // behind, so the next call goes on.
  EXPECT_EQ(Shell().PumpMessages(), 1);
}

TEST_F(PumpTest, CloseFromTheWindowProcedureRequestsTheQuit) {
  ASSERT_EQ(WinPostMessage(Window(), kWmClose, 0, 0), 1);
  // The 0 comes from the request that RecordingProc makes during dispatch, which means the pump
  // has to look at the request after dispatching and not just at its start.
  EXPECT_EQ(Shell().PumpMessages(), 0);
  EXPECT_EQ(WinIsWindow(Window()), 0) << "the default procedure destroyed it";
}

TEST_F(PumpTest, CallbacksSeeTheirMessageInOrderBeforeTheProcedure) {
  // Both callbacks share one id and are called in the order they were added. A pair is the id
  // together with the function, so B under a second id counts as a third pair.
  Shell().AddMessageCallback(kWmUser + 1, CallbackA);
  Shell().AddMessageCallback(kWmUser + 1, CallbackB);
  Shell().AddMessageCallback(kWmUser + 2, CallbackB);  // the same callback under another id
  ASSERT_EQ(CountPairs(Shell()), 3);

  ASSERT_EQ(WinPostMessage(Window(), kWmUser + 1, Tag(kWmUser + 1), 11), 1);
  ASSERT_EQ(WinPostMessage(Window(), kWmUser + 2, Tag(kWmUser + 2), 22), 1);
  // No callback is registered for this id, so the procedure alone gets the message.
  ASSERT_EQ(WinPostMessage(Window(), kWmUser + 3, Tag(kWmUser + 3), 33), 1);
  EXPECT_EQ(Shell().PumpMessages(), 1);
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{
                                  {"A", kWmUser + 1, Tag(kWmUser + 1), 11},
                                  {"B", kWmUser + 1, Tag(kWmUser + 1), 11},
                                  {"proc", kWmUser + 1, Tag(kWmUser + 1), 11},
                                  {"B", kWmUser + 2, Tag(kWmUser + 2), 22},
                                  {"proc", kWmUser + 2, Tag(kWmUser + 2), 22},
                                  {"proc", kWmUser + 3, Tag(kWmUser + 3), 33},
                              }));
}

TEST_F(PumpTest, MessagesSentStraightToTheProcedureSkipTheCallbacks) {
  Shell().AddMessageCallback(kWmUser, CallbackA);
  // Sending calls the procedure directly and returns when it is done. The callbacks are run by
  // PumpMessages, which a sent message does not pass through.
  WinSendMessage(Window(), kWmUser, Tag(kWmUser), 0);
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{{"proc", kWmUser, Tag(kWmUser), 0}}));
}

TEST_F(PumpTest, DuplicatePairIsNotedOnceAndKeptOnce) {
  RecordMessages messages;
  Shell().AddMessageCallback(kWmUser + 5, CallbackA);
  Shell().AddMessageCallback(kWmUser + 5, CallbackA);
  Shell().AddMessageCallback(kWmUser + 6, CallbackA);
  // One line for three adds: the second repeats id and function, while the third has the same
  // function under another id and is no duplicate.
  const auto lines = messages.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, dbgKindNote);
  // kWmUser is 1024, so kWmUser + 5 is printed as 1029.
  EXPECT_EQ(lines[0].text, u"Duplicate message callback! MsgID = 1029");
  EXPECT_EQ(CountPairs(Shell()), 2);

  ASSERT_EQ(WinPostMessage(Window(), kWmUser + 5, Tag(kWmUser + 5), 0), 1);
  Shell().PumpMessages();
  EXPECT_EQ(TakeUserEvents().size(), 2u) << "one callback call and the procedure";
}

TEST_F(PumpTest, RemovingTheOnlyPairFreesTheList) {
  EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr) << "no list before the first callback";
  Shell().RemoveMessageCallback(kWmUser, CallbackA);  // no list: nothing
  Shell().AddMessageCallback(kWmUser, CallbackA);
  Shell().AddMessageCallback(kWmUser, CallbackB);
  Shell().RemoveMessageCallback(kWmUser + 1, CallbackA);  // no such pair
  Shell().RemoveMessageCallback(kWmUser, CallbackA);
  EXPECT_EQ(CountPairs(Shell()), 1);
  // The last pair takes the list with it, so a null pointer and "no callbacks" mean the same. Code
  // that reads the list has to allow for null after any removal.
  Shell().RemoveMessageCallback(kWmUser, CallbackB);
  EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr);
  Shell().AddMessageCallback(kWmUser, CallbackB);
  EXPECT_EQ(CountPairs(Shell()), 1) << "a later add makes a new list";

  ASSERT_EQ(WinPostMessage(Window(), kWmUser, Tag(kWmUser), 0), 1);
  Shell().PumpMessages();
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{{"B", kWmUser, Tag(kWmUser), 0}, {"proc", kWmUser, Tag(kWmUser), 0}}));
  Shell().DestroyMessageCallbacks();
  EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr);
}

TEST_F(PumpTest, NullCallbackIsNeverAdded) {
  // The null function is refused before a list is made; otherwise an empty list would remain.
  Shell().AddMessageCallback(kWmUser, nullptr);
  EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr);
}

TEST_F(PumpTest, MemoryLackingForTheListOrThePairAddsNothingSilently) {
  // The fake manager counts allocations and fails the chosen one, which lets the test walk through
  // the steps of a first add one at a time.
  FakeMemoryManager& heap = NewImmortalFake();
  // 1: the list, 2: the pair, 3: the list's node.
  for (int32_t failing : {1, 2, 3}) {
    SCOPED_TRACE(failing);
    RecordMessages messages;
    memIMemoryManagerClass* previous = g_pMemoryManager;
    g_pMemoryManager = &heap;
    // For the value 2 the list already exists when the pair fails, and for 3 the pair exists too,
    // so the add has to undo more of its own work the later it fails.
    heap.FailCall(failing);
    Shell().AddMessageCallback(kWmUser, CallbackA);
    heap.FailCall(0);
    // The former manager is put back before the checks, so that nothing they allocate through it
    // reaches the fake.
    g_pMemoryManager = previous;
    EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr);
    EXPECT_TRUE(messages.Lines().empty());
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "nothing kept from the failed add";
  }
  // With a list present, a failed pair leaves the list and its pairs alone.
  Shell().AddMessageCallback(kWmUser, CallbackA);
  g_pMemoryManager = &heap;
  // The number now means the pair: the list is already there, so the pair is the first thing
  // allocated.
  heap.FailCall(1);
  Shell().AddMessageCallback(kWmUser, CallbackB);
  g_pMemoryManager = nullptr;
  EXPECT_EQ(CountPairs(Shell()), 1);
}

// --- Changes to the list from inside a callback -------------------------------

namespace {

// A message callback is a plain function and cannot carry a pointer to the fixture. The test sets
// this before pumping and clears it at its end, as the shell is destroyed with the fixture.
appApplicationShellClass* s_shell = nullptr;

// Takes out the pair that is being called and the one that comes next, then adds a third. A walk
// that freed or followed these nodes at once would step onto freed memory.
void RemovesItselfAndB(uintptr_t w, intptr_t l) {
  Record("self", kWmUser, w, l);
  s_shell->RemoveMessageCallback(kWmUser, RemovesItselfAndB);
  s_shell->RemoveMessageCallback(kWmUser, CallbackB);
  s_shell->AddMessageCallback(kWmUser, CallbackA);
}

void PumpsAgain(uintptr_t w, intptr_t l) {
  Record("outer", kWmUser, w, l);
  // Limits the nesting: the posted message has wParam 2, so the inner call just records and
  // returns. Without the test each call would post and pump again without end.
  if (w == 1) {
    ASSERT_EQ(WinPostMessage(g_hWnd, kWmUser, 2, 0), 1);
    s_shell->PumpMessages();
    // Removal comes after the inner pump, while the outer walk still stands on this pair.
    s_shell->RemoveMessageCallback(kWmUser, PumpsAgain);
  }
}

}  // namespace

TEST_F(PumpTest, CallbacksMayChangeTheListWhileItIsWalked) {
  s_shell = &Shell();
  Shell().AddMessageCallback(kWmUser, RemovesItselfAndB);
  Shell().AddMessageCallback(kWmUser, CallbackB);
  ASSERT_EQ(WinPostMessage(Window(), kWmUser, 1, 0), 1);
  ASSERT_EQ(WinPostMessage(Window(), kWmUser, 2, 0), 1);
  // In the expected list A is recorded with message 0, because wParam is the plain number 2 here
  // and not a Tag: 2 >> 16 is 0.
  Shell().PumpMessages();
  // Message 1: B was removed before its turn; A was added for later messages.
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{{"self", kWmUser, 1, 0},
                                                  {"proc", kWmUser, 1, 0},
                                                  {"A", 0, 2, 0},
                                                  {"proc", kWmUser, 2, 0}}));
  EXPECT_EQ(CountPairs(Shell()), 1) << "the removed pairs were unlinked after the walk";

  // A callback that removes the last pair during a nested pump: the list goes
  // once the outer walk has ended.
  Shell().DestroyMessageCallbacks();
  Shell().AddMessageCallback(kWmUser, PumpsAgain);
  ASSERT_EQ(WinPostMessage(Window(), kWmUser, 1, 0), 1);
  // The trace is message 1 to the callback, then message 2 completely through callback and
  // procedure inside it, and only then message 1 to the procedure.
  Shell().PumpMessages();
  EXPECT_EQ(TakeUserEvents(), (std::vector<Event>{{"outer", kWmUser, 1, 0},
                                                  {"outer", kWmUser, 2, 0},
                                                  {"proc", kWmUser, 2, 0},
                                                  {"proc", kWmUser, 1, 0}}));
  EXPECT_EQ(Shell().m_pMessageCallbacks, nullptr);
  s_shell = nullptr;
}

TEST_F(PumpTest, RequestQuitFromAnotherThreadReachesThePump) {
  // The join makes the other thread's request complete and visible before the pump reads it, so
  // the result does not depend on timing.
  std::thread([this] { Shell().RequestQuit(); }).join();
  EXPECT_EQ(Shell().PumpMessages(), 0);
}
