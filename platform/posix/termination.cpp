// SIGINT, SIGTERM and SIGHUP as close requests, SIGPIPE caught and dropped;
// rules in platform/termination.h.
#include "platform/termination.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> s_requestPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the request flag is set in a signal handler");

constexpr int kRequestSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnTerminationSignal(int);

// Sets the disposition of the request signals (sigaction is
// async-signal-safe).
void SetRequestDisposition(void (*handler)(int)) {
  for (int number : kRequestSignals) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
}

// From the first request until it is taken the request signals are
// ignored: the system discards more of them instead of delivering them, so
// a sender faster than the handler cannot keep the program in it (a storm
// of kill(2) calls did), and one that comes during or after the shutdown,
// when no request is taken any more, never reaches the program.
void OnTerminationSignal(int) {
  s_requestPending.store(1);
  SetRequestDisposition(SIG_IGN);
}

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

int32_t TerminationRequestTake() {
  if (s_requestPending.exchange(0) == 0) return 0;
  // A signal between the exchange and this is discarded: it is merged into
  // the request just taken.
  if (s_installed) SetRequestDisposition(OnTerminationSignal);
  return 1;
}
