// The Win32 file system ignores case itself: no path is ever resolved here.
#include "platform/path_resolve.h"

int32_t PathResolveScanCount() { return 0; }

int32_t PathResolveIsActive() { return 0; }
