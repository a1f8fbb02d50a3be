// The POSIX main window is a headless stand-in without pixels: nothing can
// be painted, and the callers learn so from the result.
#include "modules/demo/common/demo_paint.h"

int32_t DemoPaintWindow(kvWindowHandle, uint32_t, uint32_t, const char16_t* const*, int32_t) { return 0; }
