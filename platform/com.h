#pragma once
// COM for the calling thread.
//
// Win32: CoInitializeEx with a multithreaded apartment, and CoUninitialize.
// POSIX has no COM: both do nothing (and the result is 1, as a first
// initialisation of the thread gives on Windows).

// Initialises COM for this thread as a multithreaded apartment: 1 when COM
// is now initialised for it (also when it already was), 0 when it refused.
int ComInitializeMultithreaded();
// Ends one initialisation of COM for this thread.
void ComUninitialize();
