#pragma once
// Handle types shared by the shell and its modules.
//
// They are opaque pointers. On Windows they are exactly HMODULE/HINSTANCE and
// HWND (windows.h declares the same incomplete structs under STRICT), so the
// Win32 backend passes them to the API unchanged. On POSIX a module handle is
// what dlopen returned and a window handle names the headless stand-in window.

struct HINSTANCE__;
struct HWND__;

using kvModuleHandle = HINSTANCE__*;    // a loaded module (DLL / shared object)
using kvInstanceHandle = HINSTANCE__*;  // the program's instance
using kvWindowHandle = HWND__*;         // the main window

// A 16-byte GUID, laid out as Windows lays out a GUID.
struct kvGuid {
  unsigned int Data1;
  unsigned short Data2;
  unsigned short Data3;
  unsigned char Data4[8];
};
static_assert(sizeof(kvGuid) == 16, "a GUID is 16 bytes");
