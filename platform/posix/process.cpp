/*
 * Starts child processes with fork and execve and lets the caller wait for them, signal them and
 * read their standard error. Both start functions go through Start, which converts all texts to
 * bytes before the fork and hands back a heap-allocated handle. Reap records the child's end in
 * that handle; waiting, signalling and closing consult its flag first, because a reaped pid may be
 * given to another process. ProcClose must come last, since it deletes the handle. Separately, a
 * root process can drop its rights for good here.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

extern char** environ;

struct platformProcess {
  pid_t pid = -1;
  // Set once by Reap; exitCode means nothing before that.
  bool ended = false;
  int32_t exitCode = 0;
  int errorPipe = -1;  // read end of the child's standard error, or -1
};

namespace {

// The bytes of text without loss (platform/text.h); false for a text that
// names nothing on the system.
bool Bytes(const char16_t* text, std::string* out) { return WideToEscapedUtf8(text ? text : u"", out); }

bool HostPath(const char16_t* path, std::string* out) {
  if (!Bytes(path, out)) return false;
  for (char& c : *out) {
    if (c == '\\') c = '/';
  }
  return true;
}

std::string NameOf(const std::string& assignment) {
  const size_t eq = assignment.find('=');
  return eq == std::string::npos ? assignment : assignment.substr(0, eq);
}

// Later changes win: with A=1 inherited, the changes A=2, B=3, B=4 give A=2 and B=4, since an
// appended entry is itself found by the next change.
bool Environment(const std::vector<std::u16string>& changes, std::vector<std::string>* environment) {
  std::vector<std::string>& out = *environment;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  for (const std::u16string& change : changes) {
    std::string assignment;
    if (!Bytes(change.c_str(), &assignment)) return false;
    const std::string name = NameOf(assignment);
    bool replaced = false;
    for (std::string& entry : out) {
      if (NameOf(entry) == name) {
        entry = assignment;
        replaced = true;
      }
    }
    if (!replaced) out.push_back(assignment);
  }
  return true;
}

// The pointers borrow the strings' buffers, so strings must neither change nor go away while the
// result is in use. The closing null is the end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

bool Reap(platformProcess* process, int options) {
  if (process->ended) return true;
  int status = 0;
  const pid_t r = waitpid(process->pid, &status, options);
  // With WNOHANG a child still running gives 0, which lands here as well as a failed wait.
  if (r != process->pid) return false;
  process->ended = true;
  if (WIFEXITED(status)) {
    process->exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell's convention: a child killed by SIGKILL (9) reports 137.
    process->exitCode = 128 + WTERMSIG(status);
  }
  return true;
}

// errorPipe: the child's standard error goes into a new pipe, whose read
// end the handle keeps.
platformProcess* Start(const char16_t* program, const std::vector<std::u16string>& arguments,
                       const char16_t* folder, const std::vector<std::u16string>& environment,
                       bool errorPipe) {
  std::string path;
  std::string directory;
  std::vector<std::string> env;
  if (!HostPath(program, &path) || !HostPath(folder, &directory) || !Environment(environment, &env)) {
    errno = EILSEQ;
    return nullptr;
  }
  std::vector<std::string> args{path};
  for (const std::u16string& a : arguments) {
    if (!Bytes(a.c_str(), &args.emplace_back())) {
      errno = EILSEQ;
      return nullptr;
    }
  }
  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of the new program; the copy dup2 makes on standard error
  // does not inherit the flag and stays open.
  if (errorPipe && pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid < 0) {
    if (errorPipe) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    return nullptr;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (errorPipe && dup2(pipeEnds[1], STDERR_FILENO) < 0) _exit(127);
    // Comes before execve, so a relative program path is resolved against the new folder. A
    // failure here or in execve reaches the caller as exit code 127, not as a null handle.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  platformProcess* process = new platformProcess;
  process->pid = pid;
  if (errorPipe) {
    // While the parent held a write end, reading would never come to the end of the stream.
    close(pipeEnds[1]);
    process->errorPipe = pipeEnds[0];
  }
  return process;
}

}  // namespace

platformProcess* ProcStart(const char16_t* program, const std::vector<std::u16string>& arguments,
                           const char16_t* folder, const std::vector<std::u16string>& environment) {
  return Start(program, arguments, folder, environment, false);
}

platformProcess* ProcStartWithErrorPipe(const char16_t* program, const std::vector<std::u16string>& arguments,
                                        const char16_t* folder, const std::vector<std::u16string>& environment) {
  return Start(program, arguments, folder, environment, true);
}

// Blocks until bytes arrive; 0 means the stream has ended, or that there is no pipe or no room to
// read into.
int32_t ProcReadError(platformProcess* process, void* buffer, int32_t n) {
  if (!process || process->errorPipe < 0 || n <= 0) return 0;
  for (;;) {
    const ssize_t got = read(process->errorPipe, buffer, static_cast<size_t>(n));
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<int32_t>(got);
  }
}

void ProcCloseError(platformProcess* process) {
  if (!process || process->errorPipe < 0) return;
  close(process->errorPipe);
  process->errorPipe = -1;
}

// Polls about every 2 ms, looking at the child before the clock, so a timeout of 0 still checks
// once.
int32_t ProcWait(platformProcess* process, uint32_t timeoutMs, int32_t* exitCode) {
  if (!process) return 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (Reap(process, WNOHANG)) {
      if (exitCode) *exitCode = process->exitCode;
      return 1;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
    const int64_t elapsed =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= static_cast<int64_t>(timeoutMs)) return 0;
    timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

int32_t ProcRequestClose(platformProcess* process) {
  if (!process || process->ended) return 0;
  return kill(process->pid, SIGTERM) == 0 ? 1 : 0;
}

int32_t ProcSendSignal(platformProcess* process, int32_t signal) {
  if (!process || process->ended) return 0;
  int number = 0;
  switch (signal) {
    case kProcSignalInterrupt: number = SIGINT; break;
    case kProcSignalTerminate: number = SIGTERM; break;
    case kProcSignalHangUp: number = SIGHUP; break;
    default: return 0;
  }
  return kill(process->pid, number) == 0 ? 1 : 0;
}

int32_t ProcCanPostWindowMessages() { return 0; }

int32_t ProcPostWindowMessage(platformProcess*, const char16_t*, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

void ProcClose(platformProcess* process) {
  if (!process) return;
  if (!process->ended) {
    // A child still running is killed, and the blocking wait then collects it so that no zombie
    // remains.
    kill(process->pid, SIGKILL);
    Reap(process, 0);
  }
  ProcCloseError(process);
  delete process;
}

int32_t ProcBecomeOrdinaryUser() {
  if (geteuid() != 0) return 1;
  constexpr uid_t kNobody = 65534;
  // Groups go first and the user id last: once the user id is no longer root, the process may not
  // change its groups.
  if (setgroups(0, nullptr) != 0) return 0;
  if (setresgid(kNobody, kNobody, kNobody) != 0) return 0;
  return setresuid(kNobody, kNobody, kNobody) == 0 && geteuid() == kNobody ? 1 : 0;
}
