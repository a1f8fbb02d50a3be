#pragma once
// appApplicationShellClass: the one "APP" object of the process (see
// interfaces/app_application_shell.h for the operations).
//
// The window operations act on the glue's g_hWnd, the main window; the
// window handle field is what the object hands to modules. The static object
// lives for the whole run: its lock is made at static construction.
// InitApplicationShell fills it when the core start-up registers it; the
// main window hands it its handles with SetWindowHandles and lets it
// remember its rectangle with StoreWindowRectangle; the core shutdown clears
// the handles and destroys the callbacks.
//
// Message callbacks may add and remove callbacks, and pump messages, while
// the list is being walked: a pair removed during a walk is not called
// again, a pair added during a walk is first called for the next message,
// and the list memory is released once the outermost walk ends.
//
// The pending text is written under m_Lock and the flag set after it with
// AtomicStore (HasPendingText reads it with AtomicLoad, without the lock):
// a thread that has seen the flag and reads m_szPendingText under m_Lock
// reads a whole text, the one set last.
#include <cstdint>

#include "interfaces/app_application_shell.h"
#include "platform/lock.h"
#include "platform/window.h"

class CursorList;

// The texts of the object are held in fields of these sizes (terminator
// included).
inline constexpr int32_t appPathSize = 260;
inline constexpr int32_t appPendingTextSize = 1024;

// One entry of the message callback list.
struct appMessageCallbackPair {
  const char16_t* pszName;  // always null: the list is never searched by name
  uint32_t nMessageId;
  MessageCallback pCallback;
  int32_t bRemoved;  // removed during a walk; unlinked when the walk ends
};

class appApplicationShellClass : public appIApplicationShellClass {
 public:
  appApplicationShellClass();
  ~appApplicationShellClass();  // frees a callback list still held
  appApplicationShellClass(const appApplicationShellClass&) = delete;
  appApplicationShellClass& operator=(const appApplicationShellClass&) = delete;

  int32_t PumpMessages() override;
  void RequestQuit() override;
  int32_t IsActive() override;
  void SetActive(int32_t active) override;
  const char16_t* GetProgramName() override;
  const char16_t* GetStartDirectory() override;
  const char16_t* GetLocalDataDirectory() override;
  const char16_t* GetUserDirectory() override;
  const char16_t* GetCommonDataDirectory() override;
  void SetLocalDataDirectory(const char16_t* path) override;
  void SetUserDirectory(const char16_t* path) override;
  void SetWindowed(int32_t windowed) override;
  int32_t IsWindowed() override;
  void appSetForeground(int32_t show) override;
  void SetWindowRectangle(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void GetWindowRectangle(appRectangle* rectangle) override;
  void MinimizeWindow() override;
  void RestoreWindow() override;
  void GetScreenSize(int32_t* width, int32_t* height) override;
  void ShowMouseCursor(int32_t show) override;
  int32_t GetProcessorCount() override;
  void SetPendingText(const char16_t* text) override;
  int32_t HasPendingText() override;
  kvWindowHandle GetWindowHandle() override;
  kvInstanceHandle GetInstanceHandle() override;
  const kvGuid* GetApplicationGuid() override;
  void ReservedA() override;
  void ReservedB() override;
  void AddMessageCallback(uint32_t messageId, MessageCallback callback) override;
  void RemoveMessageCallback(uint32_t messageId, MessageCallback callback) override;

  // Holding the lock: processor count 1; the active, windowed, pending-text
  // and quit flags 0; callbacks destroyed; no window or instance handle; the
  // current cursor saved; then the program name (the program file's name
  // without folder and extension), the start directory (the current
  // directory), the roots by the system's version (6 and later: local
  // application data, and "Saved Games" in the profile, created when
  // missing; before: roaming application data and documents), the common
  // root, the cache root (6 and later: the platform's cache folder when it
  // is not the local root) and the processor count. A folder the platform
  // cannot give is "". Folders made here are private to the user.
  void InitApplicationShell();
  // The cache root, where the net cache goes: POSIX $XDG_CACHE_HOME or its
  // redirection; "" where the cache follows the local root (Windows). Not
  // part of the interface.
  const char16_t* GetCacheDirectory() { return m_szCacheRoot; }
  // Holding the lock: remembers g_hWnd's current screen rectangle (kept
  // unchanged when there is no window), where RestoreWindow puts it back.
  void StoreWindowRectangle();
  // Holding the lock: frees every pair and the list; the pointer is null.
  void DestroyMessageCallbacks();
  // The main window's handles and the application GUID, given once the
  // window exists (guid points at storage that outlives the object's use).
  void SetWindowHandles(kvWindowHandle window, kvInstanceHandle instance, const kvGuid* guid);
  // Clears the window and instance handle fields.
  void ClearWindowHandles();
  // The calls of PumpMessages so far, from any caller: whether a module's
  // Run ever handed control to the message loop.
  int32_t PumpCount() const;

  platformLock m_Lock;
  int32_t m_bActive;
  int32_t m_bWindowed;
  int32_t m_bPendingText;
  kvWindowHandle m_hWnd;
  kvInstanceHandle m_hInstance;
  const kvGuid* m_pApplicationGuid;
  char16_t m_szProgramName[appPathSize];
  char16_t m_szStartDirectory[appPathSize];
  char16_t m_szLocalRoot[appPathSize];
  char16_t m_szUserRoot[appPathSize];
  char16_t m_szCommonRoot[appPathSize];
  platformCursor m_hSavedCursor;
  appRectangle m_WindowRectangle;
  int32_t m_bQuitRequest;
  int32_t m_nProcessorCount;
  CursorList* m_pMessageCallbacks;
  char16_t m_szPendingText[appPendingTextSize];
  // Walks of the callback list in progress (nested pumps) and whether pairs
  // were removed during them.
  int32_t m_nCallbackWalks;
  int32_t m_bCallbacksRemoved;
  char16_t m_szCacheRoot[appPathSize];

 private:
  volatile int32_t m_nPumps = 0;

  void OfferMessage(const platformMessage& message);
  void SweepCallbacks();
};

// The one object of the process.
appApplicationShellClass& GetApplicationShellObject();
