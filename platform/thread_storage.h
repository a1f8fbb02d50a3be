#pragma once
// The process's thread-local storage slots, as a count to watch: loading and
// freeing a module must leave none taken.
//
// Win32: TlsAlloc then TlsFree (the slot a new user would get; the lowest
// free one). POSIX: pthread_key_create then pthread_key_delete.
#include <cstdint>

// The index of the slot (key) that the next allocation of one gets, given
// back at once; -1 when none is free. With every slot given back by its
// user, the value stays the same however often modules are loaded and freed.
int32_t ThreadStorageProbe();
