// Which backend gives the POSIX windows a face, decided once per process at
// the first call of the window layer (see WinBackendName in window.h).
#include <cstdlib>
#include <cstring>

#include "platform/posix/window_backend.h"

namespace {

// Plain storage only: the choice may be made while the glue routes operator
// new to a private heap that is destroyed before the process ends.
struct Choice {
  posixWindowBackend* backend = nullptr;
  char16_t problem[256] = {};  // why KESTROVA_VIDEO=sdl found no display
};

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

void Append(char16_t* out, std::size_t size, const char* text) {
  std::size_t n = 0;
  while (n + 1 < size && out[n] != u'\0') ++n;
  for (; n + 1 < size && *text != '\0'; ++n, ++text) out[n] = static_cast<unsigned char>(*text);
  out[n] = u'\0';
}

void Decide(Choice& choice) {
  const char* asked = std::getenv("KESTROVA_VIDEO");
  const char* video = asked != nullptr ? asked : "";
  if (std::strcmp(video, "headless") == 0) {
    choice.backend = &PosixHeadlessBackend();
    return;
  }
  const bool insist = std::strcmp(video, "sdl") == 0;
  const char* why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) choice.backend = PosixSdlBackend(&why);
  if (choice.backend != nullptr) return;
  choice.backend = &PosixHeadlessBackend();
  if (insist) {
    Append(choice.problem, 256, "KESTROVA_VIDEO=sdl: no display could be opened (");
    Append(choice.problem, 256, why);
    Append(choice.problem, 256, ")");
  }
}

const Choice& Chosen() {
  static Choice choice;
  static const bool decided = (Decide(choice), true);
  (void)decided;
  return choice;
}

}  // namespace

posixWindowBackend& PosixWindowBackend() { return *Chosen().backend; }

const char16_t* WinBackendName() { return Chosen().backend->Name(); }

const char16_t* WinBackendProblem() { return Chosen().problem; }

int32_t WinIsHeadless() { return Chosen().backend == &PosixHeadlessBackend() ? 1 : 0; }
