/*
 * Creates and deletes a pthread key, returning its number or -1.
 */
#include "platform/thread_storage.h"

#include <pthread.h>

int32_t ThreadStorageProbe() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return -1;
  pthread_key_delete(key);
  return static_cast<int32_t>(key);
}
