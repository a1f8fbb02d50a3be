#pragma once
// The program's own file, the system's version and the shell folders of the
// user and of all users.
//
// Paths are UTF-16 with backslashes on both backends (POSIX "\home\...").
//
// POSIX has no shell folders. Each kind below is taken from, in this order:
//   1. its own variable:      KESTROVA_LOCAL_APPDATA, KESTROVA_PROFILE,
//                             KESTROVA_APPDATA, KESTROVA_DOCUMENTS,
//                             KESTROVA_COMMON_APPDATA, KESTROVA_CACHE;
//   2. KESTROVA_HOME, one folder for all of them (a test or a portable
//      install): its subfolders "LocalAppData", "Profile", "AppData",
//      "Documents", "CommonAppData", "Cache";
//      a relative value of these variables is taken as it is, from the
//      current directory (the shell anchors such a root at its start
//      directory and says so), never skipped for the next source;
//   3. the XDG base directories:
//        local application data   $XDG_DATA_HOME    (~/.local/share): it
//                                 holds the player's data folders when mods
//                                 are off, as well as the net cache
//        profile                  $XDG_DATA_HOME    (~/.local/share), which
//                                 holds the saved games itself (no "Saved
//                                 Games" level, SysSavedGamesFolderName)
//        roaming application data $XDG_CONFIG_HOME  (~/.config)
//        documents                $XDG_DOCUMENTS_DIR (~/Documents)
//        all users' data          $XDG_STATE_HOME   (~/.local/state): a user
//                                 cannot write a folder shared by all users
//                                 without an installer; the all-users data
//                                 is the build record, a record of the runs.
//        the cache                $XDG_CACHE_HOME   (~/.cache): the net cache
//      An XDG variable that is unset, empty or not an absolute path is
//      skipped, as XDG says; ~ is $HOME (when absolute), else the home folder
//      of the user database.
// A folder created here is private to the user (0700, as XDG asks), and
// every name is read and handed to the system without loss
// (platform/text.h): a home folder named in Latin-1 works as any other.
// Roaming data and documents are what Windows before 6.0 uses; the POSIX
// backend reports version 10.0, so the shell takes the other branch.
#include <cstdint>

// Shell folders (the CSIDL of each on Win32).
enum sysFolderKind : int32_t {
  sysFolderLocalAppData = 0,   // CSIDL_LOCAL_APPDATA
  sysFolderProfile = 1,        // CSIDL_PROFILE
  sysFolderAppData = 2,        // CSIDL_APPDATA (roaming)
  sysFolderDocuments = 3,      // CSIDL_PERSONAL
  sysFolderCommonAppData = 4,  // CSIDL_COMMON_APPDATA
  sysFolderCache = 5,          // Win32 CSIDL_LOCAL_APPDATA; POSIX $XDG_CACHE_HOME
};

// The full path of the program's own file (GetModuleFileNameW of the
// program; POSIX /proc/self/exe) into out (size characters with the
// terminator): its length, or 0 and out "" when it cannot be read or does
// not fit (a cut path would name another file).
int32_t SysProgramFileName(char16_t* out, int32_t size);

// The system's version as it really is (Win32: RtlGetVersion of ntdll, which
// compatibility shims do not change, else GetVersionExW; POSIX: 10.0).
// Null pointers are not written. 1 on success; 0 (zeros written) when no
// version could be read.
int32_t SysSystemVersion(int32_t* major, int32_t* minor, int32_t* build);

// The folder of the kind into out (size characters with the terminator),
// created first when create is nonzero (Win32 SHGetFolderPathW with
// CSIDL_FLAG_CREATE; POSIX with its missing parents, mode 0700): its length.
// 0 and out "" when it cannot be found, created or does not fit. Win32
// paths fit in 260 characters.
int32_t SysGetFolder(sysFolderKind kind, int32_t create, char16_t* out, int32_t size);

// The folder below the profile that holds the player's saved games: "Saved
// Games" on Win32; "" on POSIX, whose profile stand-in is the data folder
// that holds them itself.
const char16_t* SysSavedGamesFolderName();
