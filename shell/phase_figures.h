#pragma once
// The figures of a long run, logged at each change of phase when the
// memory manager counts its bytes in use (KESTROVA_FIGURES, see
// core/memory_manager.h), so that a soak can tell whether anything grows
// from round to round.
//
// One system line (level 1) per call:
//   "figures after flight 3: heap-in-use=81234 heap-held=262144 handles=9
//    threads=1 modules=8 resident=7340032"
// and " tls=5 crt-heap=20480" at the end where the platform has TLS slots
// and a C run-time heap of its own (Windows). heap-in-use is
// the count of the memory manager, heap-held the private heap's memory after
// compaction (which the call does), handles, threads, resident, tls and
// crt-heap come from platform/process_figures.h, modules is the library
// manager's count.
// The number counts the calls for the same phase, from 1.
#include <cstdint>

enum class shPhasePoint { Start, Menu, Flight, End };

// Main thread. Nothing while the memory manager does not count.
void ReportPhaseFigures(shPhasePoint after);
