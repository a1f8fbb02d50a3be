// SIGINT, SIGTERM and SIGHUP as close requests, SIGPIPE caught and dropped;
// rules in platform/termination.h.
#include "platform/termination.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> s_requestPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the request flag is set in a signal handler");

void OnTerminationSignal(int) { s_requestPending.store(1); }
// A write to a pipe without a reader then fails with EPIPE, which its
// caller handles.
void OnBrokenPipe(int) {}

struct CaughtSignal {
  int number;
  void (*handler)(int);
};
constexpr CaughtSignal kCaught[] = {
    {SIGINT, OnTerminationSignal},
    {SIGTERM, OnTerminationSignal},
    {SIGHUP, OnTerminationSignal},
    {SIGPIPE, OnBrokenPipe},
};
constexpr int kCaughtCount = sizeof kCaught / sizeof kCaught[0];

// Touched only by the thread that installs and restores (the main thread).
bool s_installed = false;
struct sigaction s_previous[kCaughtCount];

}  // namespace

void TerminationSignalsInstall() {
  if (s_installed) return;
  for (int i = 0; i < kCaughtCount; ++i) {
    struct sigaction action = {};
    action.sa_handler = kCaught[i].handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kCaught[i].number, &action, &s_previous[i]);
  }
  s_installed = true;
}

void TerminationSignalsRestore() {
  if (!s_installed) return;
  for (int i = 0; i < kCaughtCount; ++i) sigaction(kCaught[i].number, &s_previous[i], nullptr);
  s_installed = false;
  s_requestPending.store(0);
}

int32_t TerminationRequestTake() { return s_requestPending.exchange(0) != 0 ? 1 : 0; }
