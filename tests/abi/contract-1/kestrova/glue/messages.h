#pragma once
// The five message entry points of every module.
//
// dbgPrintInfo, dbgPrintNote, dbgPrintWarning and dbgPrintError take a
// printf-style UTF-16 format (util/format.h: %s is a UTF-16 string, %d a
// 32-bit integer) and its arguments; dbgPrintSystem takes a level and a
// finished text. They return nothing, may be called from any thread, before
// the debug system exists and after it is gone (then they do nothing), and
// never change any other behaviour. While g_pDebug is set the text is
// formatted and handed to its WriteMessage with this module's owner name.
#include <cstdint>

#include <kestrova/util/format.h>

// Formats and forwards one message of the given kind (dbgMessageKind).
void dbgDispatchMessage(int32_t kind, const char16_t* format, const FormatArg* args, int32_t count);

void dbgPrintSystem(int32_t level, const char16_t* text);

template <class... A>
void dbgPrintInfo(const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  dbgDispatchMessage(1, format, list, static_cast<int32_t>(sizeof...(A)));
}
template <class... A>
void dbgPrintNote(const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  dbgDispatchMessage(2, format, list, static_cast<int32_t>(sizeof...(A)));
}
template <class... A>
void dbgPrintWarning(const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  dbgDispatchMessage(3, format, list, static_cast<int32_t>(sizeof...(A)));
}
template <class... A>
void dbgPrintError(const char16_t* format, const A&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(nullptr)};
  dbgDispatchMessage(4, format, list, static_cast<int32_t>(sizeof...(A)));
}
