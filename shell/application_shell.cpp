// The "APP" object: message pump and callbacks, activation, folders, window
// placement, cursor and the pending text.
#include "shell/application_shell.h"

#include "platform/atomic.h"

#include <new>

#include "glue/messages.h"
#include "glue/module_variables.h"
#include "platform/atomic.h"
#include "platform/system_folders.h"
#include "platform/system_info.h"
#include "util/cursor_list.h"
#include "util/file_system.h"
#include "util/path.h"
#include "util/wide_string.h"

namespace {

appApplicationShellClass s_ApplicationShell;

// Longest program file path the platforms give (Win32 long paths).
constexpr int32_t kProgramFileSize = 32768;

// ShowMouseCursor stops after this many steps even if a broken display count
// never crosses zero.
constexpr int32_t kMaxCursorSteps = 65536;

appMessageCallbackPair* PairOf(const CursorListNode* node) {
  return static_cast<appMessageCallbackPair*>(node->pItem);
}

// A folder of the platform into a root field ("" when it cannot be had).
void ReadFolder(sysFolderKind kind, char16_t* out) {
  if (SysGetFolder(kind, 1, out, appPathSize) <= 0) SetEmpty(out);
}

}  // namespace

appApplicationShellClass& GetApplicationShellObject() { return s_ApplicationShell; }

appApplicationShellClass::appApplicationShellClass()
    : m_bActive(0),
      m_bWindowed(0),
      m_bPendingText(0),
      m_hWnd(nullptr),
      m_hInstance(nullptr),
      m_pApplicationGuid(nullptr),
      m_szProgramName{},
      m_szStartDirectory{},
      m_szLocalRoot{},
      m_szUserRoot{},
      m_szCommonRoot{},
      m_hSavedCursor(nullptr),
      m_WindowRectangle{},
      m_bQuitRequest(0),
      m_nProcessorCount(1),
      m_pMessageCallbacks(nullptr),
      m_szPendingText{},
      m_nCallbackWalks(0),
      m_bCallbacksRemoved(0),
      m_szCacheRoot{} {}

appApplicationShellClass::~appApplicationShellClass() { DestroyMessageCallbacks(); }

void appApplicationShellClass::InitApplicationShell() {
  platformLockGuard hold(m_Lock);
  m_nProcessorCount = 1;
  m_bActive = 0;
  m_bWindowed = 0;
  AtomicStore(&m_bPendingText, 0);
  m_bQuitRequest = 0;
  DestroyMessageCallbacks();
  m_hWnd = nullptr;
  m_hInstance = nullptr;
  m_hSavedCursor = WinGetCursor();
  SetEmpty(m_szStartDirectory);
  SetEmpty(m_szPendingText);
  SetEmpty(m_szCacheRoot);

  // The whole program path is read first: a cut path would give a wrong name.
  SetEmpty(m_szProgramName);
  if (auto* file = new (std::nothrow) char16_t[kProgramFileSize]) {
    if (SysProgramFileName(file, kProgramFileSize) > 0) GetBaseName(file, m_szProgramName, appPathSize);
    delete[] file;
  }

  GetCurrentDir(m_szStartDirectory, appPathSize);

  int32_t major = 0;
  SysSystemVersion(&major, nullptr, nullptr);
  if (major >= 6) {
    ReadFolder(sysFolderLocalAppData, m_szLocalRoot);
    char16_t profile[appPathSize];
    ReadFolder(sysFolderProfile, profile);
    // Without a profile there is no place for saved games: a bare "Saved
    // Games" would be created in whatever folder is current. Where the
    // profile holds the saved games itself, it is the user root.
    SetEmpty(m_szUserRoot);
    if (!IsEmpty(profile)) {
      JoinPath(SysSavedGamesFolderName(), profile, m_szUserRoot, appPathSize);
      if (!DirExists(m_szUserRoot)) CreatePrivateDir(m_szUserRoot);
    }
    // Windows keeps caches in the local application data: the net cache
    // then follows the local root.
    ReadFolder(sysFolderCache, m_szCacheRoot);
    if (EqualStrings(m_szCacheRoot, m_szLocalRoot, 0)) SetEmpty(m_szCacheRoot);
  } else {
    ReadFolder(sysFolderAppData, m_szLocalRoot);
    ReadFolder(sysFolderDocuments, m_szUserRoot);
    SetEmpty(m_szCacheRoot);
  }
  ReadFolder(sysFolderCommonAppData, m_szCommonRoot);

  m_nProcessorCount = SysProcessorCount();
}

// No lock of the object is held while a message is offered or dispatched:
// the callbacks and the window procedure run module code, which may take
// the library manager's lock while a module thread that holds that lock
// waits for this object.
int32_t appApplicationShellClass::PumpCount() const { return m_nPumps; }

int32_t appApplicationShellClass::PumpMessages() {
  AtomicIncrement(&m_nPumps);
  int32_t sawQuit = 0;
  platformMessage message;
  while (WinPeekMessage(g_hWnd, &message)) {
    OfferMessage(message);
    WinDispatchMessage(message);
    if (message.message == kWmQuit) {
      sawQuit = 1;
      break;
    }
  }
  platformLockGuard hold(m_Lock);
  return sawQuit != 0 || m_bQuitRequest != 0 ? 0 : 1;
}

void appApplicationShellClass::OfferMessage(const platformMessage& message) {
  // The lock guards the list and the pairs; each callback is called without
  // it. While a walk is counted no pair is unlinked or freed, so the node
  // reached stays valid between the steps. Pairs appended by a callback wait
  // for the next message: the walk ends at the tail it started with.
  const CursorListNode* node = nullptr;
  const CursorListNode* last = nullptr;
  {
    platformLockGuard hold(m_Lock);
    if (m_pMessageCallbacks == nullptr) return;
    ++m_nCallbackWalks;
    node = m_pMessageCallbacks->m_pHead;
    last = m_pMessageCallbacks->m_pTail;
  }
  while (node != nullptr) {
    MessageCallback callback = nullptr;
    {
      platformLockGuard hold(m_Lock);
      const appMessageCallbackPair* pair = PairOf(node);
      if (pair->bRemoved == 0 && pair->nMessageId == message.message) callback = pair->pCallback;
      node = node == last ? nullptr : node->pNext;
    }
    if (callback != nullptr) callback(message.wParam, message.lParam);
  }
  platformLockGuard hold(m_Lock);
  if (--m_nCallbackWalks == 0 && m_bCallbacksRemoved != 0) SweepCallbacks();
}

void appApplicationShellClass::SweepCallbacks() {
  m_bCallbacksRemoved = 0;
  CursorList* list = m_pMessageCallbacks;
  if (list == nullptr) return;
  list->m_pCursor = list->m_pHead;
  list->m_nIndex = list->m_pHead != nullptr ? 0 : -1;
  while (list->m_pCursor != nullptr) {
    appMessageCallbackPair* pair = PairOf(list->m_pCursor);
    if (pair->bRemoved == 0) {
      list->m_pCursor = list->m_pCursor->pNext;
      ++list->m_nIndex;
      continue;
    }
    const bool tail = list->m_pCursor == list->m_pTail;
    delete pair;
    list->RemoveCurrent();
    if (tail) break;
  }
  if (list->m_nCount == 0) {
    delete list;
    m_pMessageCallbacks = nullptr;
  }
}

void appApplicationShellClass::RequestQuit() {
  platformLockGuard hold(m_Lock);
  m_bQuitRequest = 1;
}

int32_t appApplicationShellClass::IsActive() { return m_bActive; }

// The window calls below send messages to the window procedure (module
// code): the lock is held only to read and write the fields.
void appApplicationShellClass::SetActive(int32_t active) {
  if (g_hWnd == nullptr) return;
  int32_t wasActive = 0;
  int32_t windowed = 0;
  {
    platformLockGuard hold(m_Lock);
    wasActive = m_bActive;
    windowed = m_bWindowed;
  }
  if (active != 0) {
    appSetForeground(0);
    if (windowed == 0) ShowMouseCursor(0);
  } else {
    if (wasActive != 0 && windowed == 0) MinimizeWindow();
    ShowMouseCursor(1);
  }
  platformLockGuard hold(m_Lock);
  m_bActive = active;
}

const char16_t* appApplicationShellClass::GetProgramName() { return m_szProgramName; }
const char16_t* appApplicationShellClass::GetStartDirectory() { return m_szStartDirectory; }
const char16_t* appApplicationShellClass::GetLocalDataDirectory() { return m_szLocalRoot; }
const char16_t* appApplicationShellClass::GetUserDirectory() { return m_szUserRoot; }
const char16_t* appApplicationShellClass::GetCommonDataDirectory() { return m_szCommonRoot; }

void appApplicationShellClass::SetLocalDataDirectory(const char16_t* path) {
  CopyString(m_szLocalRoot, path, appPathSize);
}

void appApplicationShellClass::SetUserDirectory(const char16_t* path) {
  CopyString(m_szUserRoot, path, appPathSize);
}

void appApplicationShellClass::SetWindowed(int32_t windowed) { m_bWindowed = windowed; }
int32_t appApplicationShellClass::IsWindowed() { return m_bWindowed; }

// Without the lock: the window calls send messages (see SetActive).
void appApplicationShellClass::appSetForeground(int32_t show) {
  if (g_hWnd == nullptr) return;
  dbgPrintInfo(u"appSetForeground: attempting to bring g_hWnd to the foreground...");
  const platformWindow foreground = WinGetForegroundWindow();
  if (foreground != g_hWnd) {
    // Windows lets a thread take the foreground from another only while
    // their input is attached. There is nothing to attach to when no window
    // is in front, or when it belongs to this thread.
    const uint32_t self = WinCurrentThreadId();
    const uint32_t owner = WinWindowThreadId(foreground);
    const int32_t attached = WinAttachThreadInput(self, owner, 1);
    WinSetForegroundWindow(g_hWnd);
    WinSetFocus(g_hWnd);
    if (attached != 0) WinAttachThreadInput(self, owner, 0);
  } else {
    dbgPrintInfo(u"...we're already foreground!");
  }
  if (show != 0) {
    dbgPrintInfo(u"appSetForeground: calling ShowWindow...");
    WinShowWindow(g_hWnd, m_bWindowed != 0 ? kSwShowNormal : kSwShowMaximized);
    WinUpdateWindow(g_hWnd);
  }
}

// Without the lock: moving the window sends messages (see SetActive).
void appApplicationShellClass::SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (g_hWnd == nullptr) return;
  WinSetWindowPos(g_hWnd, kZOrderTopMost, left, top, width, height, kSwpShowWindow | kSwpFrameChanged);
}

void appApplicationShellClass::GetWindowRectangle(appRectangle* rectangle) {
  platformLockGuard hold(m_Lock);
  platformRect rect;
  if (rectangle == nullptr || g_hWnd == nullptr || !WinGetWindowRect(g_hWnd, &rect)) return;
  *rectangle = {rect.left, rect.top, rect.right, rect.bottom};
}

void appApplicationShellClass::MinimizeWindow() {
  if (g_hWnd != nullptr) WinShowWindow(g_hWnd, kSwMinimize);
}

void appApplicationShellClass::RestoreWindow() {
  appRectangle r;
  {
    platformLockGuard hold(m_Lock);
    r = m_WindowRectangle;
  }
  SetWindowRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
  appSetForeground(1);
}

void appApplicationShellClass::GetScreenSize(int32_t* width, int32_t* height) {
  if (width != nullptr) *width = WinSystemMetric(kSmCxScreen);
  if (height != nullptr) *height = WinSystemMetric(kSmCyScreen);
}

void appApplicationShellClass::ShowMouseCursor(int32_t show) {
  platformLockGuard hold(m_Lock);
  if (show != 0) {
    WinSetCursor(m_hSavedCursor);
    for (int32_t i = 0; i < kMaxCursorSteps && WinShowCursor(1) < 0; ++i) {
    }
  } else {
    for (int32_t i = 0; i < kMaxCursorSteps && WinShowCursor(0) >= 0; ++i) {
    }
  }
}

int32_t appApplicationShellClass::GetProcessorCount() { return m_nProcessorCount; }

void appApplicationShellClass::SetPendingText(const char16_t* text) {
  // The whole text first, then the flag (see the header).
  platformLockGuard hold(m_Lock);
  CopyString(m_szPendingText, text, appPendingTextSize);
  AtomicStore(&m_bPendingText, 1);
}

int32_t appApplicationShellClass::HasPendingText() { return AtomicLoad(&m_bPendingText); }
kvWindowHandle appApplicationShellClass::GetWindowHandle() { return m_hWnd; }
kvInstanceHandle appApplicationShellClass::GetInstanceHandle() { return m_hInstance; }
const kvGuid* appApplicationShellClass::GetApplicationGuid() { return m_pApplicationGuid; }
void appApplicationShellClass::ReservedA() {}
void appApplicationShellClass::ReservedB() {}

void appApplicationShellClass::AddMessageCallback(uint32_t messageId, MessageCallback callback) {
  // A null callback would be called for every such message.
  if (callback == nullptr) return;
  platformLockGuard hold(m_Lock);
  if (m_pMessageCallbacks != nullptr) {
    for (const CursorListNode* node = m_pMessageCallbacks->m_pHead; node != nullptr; node = node->pNext) {
      const appMessageCallbackPair* pair = PairOf(node);
      if (pair->bRemoved == 0 && pair->nMessageId == messageId && pair->pCallback == callback) {
        dbgPrintNote(u"Duplicate message callback! MsgID = %d", static_cast<int32_t>(messageId));
        return;
      }
    }
  }
  const bool created = m_pMessageCallbacks == nullptr;
  if (created) {
    m_pMessageCallbacks = new (std::nothrow) CursorList;
    if (m_pMessageCallbacks == nullptr) return;
  }
  auto* pair = new (std::nothrow) appMessageCallbackPair{nullptr, messageId, callback, 0};
  if (pair != nullptr && m_pMessageCallbacks->Append(pair) != 0) return;
  delete pair;
  // A list made for this pair alone is not kept empty.
  if (created) {
    delete m_pMessageCallbacks;
    m_pMessageCallbacks = nullptr;
  }
}

void appApplicationShellClass::RemoveMessageCallback(uint32_t messageId, MessageCallback callback) {
  platformLockGuard hold(m_Lock);
  CursorList* list = m_pMessageCallbacks;
  if (list == nullptr) return;
  int32_t index = 0;
  for (CursorListNode* node = list->m_pHead; node != nullptr; node = node->pNext, ++index) {
    appMessageCallbackPair* pair = PairOf(node);
    if (pair->bRemoved != 0 || pair->nMessageId != messageId || pair->pCallback != callback) continue;
    if (m_nCallbackWalks > 0) {
      // A walk is on this list: unlinked once it ends.
      pair->bRemoved = 1;
      m_bCallbacksRemoved = 1;
    } else {
      list->m_pCursor = node;
      list->m_nIndex = index;
      list->RemoveCurrent();
      delete pair;
    }
    break;
  }
  if (m_nCallbackWalks == 0 && list->m_nCount == 0) {
    delete list;
    m_pMessageCallbacks = nullptr;
  }
}

void appApplicationShellClass::DestroyMessageCallbacks() {
  platformLockGuard hold(m_Lock);
  CursorList* list = m_pMessageCallbacks;
  if (list == nullptr) return;
  if (m_nCallbackWalks > 0) {
    for (CursorListNode* node = list->m_pHead; node != nullptr; node = node->pNext) PairOf(node)->bRemoved = 1;
    m_bCallbacksRemoved = 1;
    return;
  }
  for (CursorListNode* node = list->m_pHead; node != nullptr; node = node->pNext) delete PairOf(node);
  delete list;
  m_pMessageCallbacks = nullptr;
}

void appApplicationShellClass::StoreWindowRectangle() {
  platformLockGuard hold(m_Lock);
  platformRect rect;
  if (g_hWnd != nullptr && WinGetWindowRect(g_hWnd, &rect)) {
    m_WindowRectangle = {rect.left, rect.top, rect.right, rect.bottom};
  }
}

void appApplicationShellClass::SetWindowHandles(kvWindowHandle window, kvInstanceHandle instance,
                                                const kvGuid* guid) {
  platformLockGuard hold(m_Lock);
  m_hWnd = window;
  m_hInstance = instance;
  m_pApplicationGuid = guid;
}

void appApplicationShellClass::ClearWindowHandles() {
  platformLockGuard hold(m_Lock);
  m_hWnd = nullptr;
  m_hInstance = nullptr;
}
