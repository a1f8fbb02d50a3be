/*
 * Gives the extension of program files on Windows, without a dot.
 */
#include "platform/program_file.h"

const char16_t* ProgramFileExtension() { return u"EXE"; }
