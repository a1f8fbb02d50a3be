// SIGINT and SIGTERM as close requests; rules in platform/termination.h.
#include "platform/termination.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> s_requestPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the request flag is set in a signal handler");

// Touched only by the thread that installs and restores (the main thread).
bool s_installed = false;
struct sigaction s_previousInt;
struct sigaction s_previousTerm;

void OnTerminationSignal(int) { s_requestPending.store(1); }

}  // namespace

void TerminationSignalsInstall() {
  if (s_installed) return;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &s_previousInt);
  sigaction(SIGTERM, &action, &s_previousTerm);
  s_installed = true;
}

void TerminationSignalsRestore() {
  if (!s_installed) return;
  sigaction(SIGINT, &s_previousInt, nullptr);
  sigaction(SIGTERM, &s_previousTerm, nullptr);
  s_installed = false;
  s_requestPending.store(0);
}

int32_t TerminationRequestTake() { return s_requestPending.exchange(0) != 0 ? 1 : 0; }
