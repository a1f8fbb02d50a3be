#pragma once
// The form of the platform's own program files.

// The extension a program file carries, without its dot: "EXE" on Win32;
// "" on POSIX, where program files have none.
const char16_t* ProgramFileExtension();
