/*
 * Takes a thread storage index and frees it at once; the number returned is no longer reserved,
 * and -1 means none was left.
 */
#include "platform/thread_storage.h"

#include <windows.h>

int32_t ThreadStorageProbe() {
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return -1;
  TlsFree(index);
  return static_cast<int32_t>(index);
}
