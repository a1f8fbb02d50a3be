/*
 * Enters the calling thread into COM's multithreaded apartment and leaves it again.
 */
#include "platform/com.h"

#include <objbase.h>
#include <windows.h>

int ComInitializeMultithreaded() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE (already initialised) also gives 1 and needs its own ComUninitialize; a 0 must not be
  // paired with one.
  return SUCCEEDED(result) ? 1 : 0;
}

void ComUninitialize() { CoUninitialize(); }
