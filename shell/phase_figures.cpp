/*
 * Writes one log line of memory, module and process figures for each phase change, numbered by a
 * counter per phase in s_Points.
 */
#include "shell/phase_figures.h"

#include <string>

#include "core/library_manager.h"
#include "core/memory_manager.h"
#include "glue/messages.h"
#include "platform/process_figures.h"
#include "util/format.h"

namespace {

struct PointName {
  const char16_t* name;
  int32_t count;
};

// Indexed by the value of shPhasePoint, so the order here must match the enum.
PointName s_Points[] = {{u"start", 0}, {u"menu", 0}, {u"flight", 0}, {u"end", 0}};

}  // namespace

void ReportPhaseFigures(shPhasePoint after) {
  const int64_t inUse = memBytesInUse();
  // A negative value means nothing is counted; returning before the increment leaves the call
  // numbers as they were.
  if (inUse < 0) return;
  PointName& point = s_Points[static_cast<int>(after)];
  ++point.count;
  const uint64_t held = GetMemoryManager().HeldBytesAfterCompaction();
  const int32_t modules = GetLibraryManager().CountModules();
  const platformProcessFigures process = ProcessFiguresRead();
  std::u16string line = FormatToString(
      u"figures after %s %d: heap-in-use=%lld heap-held=%llu handles=%d threads=%d modules=%d resident=%llu",
      point.name, point.count, inUse, held, process.handles, process.threads, modules, process.residentBytes);
  // A negative figure is left out of the line, here and for the heap below.
  if (process.tlsSlots >= 0) line += FormatToString(u" tls=%d", process.tlsSlots);
  if (process.crtHeapBytes >= 0) line += FormatToString(u" crt-heap=%lld", process.crtHeapBytes);
  dbgPrintSystem(1, line.c_str());
}
