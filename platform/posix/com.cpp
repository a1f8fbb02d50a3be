/*
 * Nothing needs setting up on POSIX, so initializing just reports success.
 */
#include "platform/com.h"

int ComInitializeMultithreaded() { return 1; }

void ComUninitialize() {}
