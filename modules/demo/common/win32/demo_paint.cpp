// GDI painting of the demo's frames: a device context of the window's client
// area, filled and written on directly (outside WM_PAINT, once per frame).
#include "modules/demo/common/demo_paint.h"

#include <windows.h>

namespace {

COLORREF ToColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int TextLength(const char16_t* text) {
  int n = 0;
  while (text != nullptr && text[n] != u'\0') ++n;
  return n;
}

}  // namespace

int32_t DemoPaintWindow(kvWindowHandle window, uint32_t background, uint32_t foreground,
                        const char16_t* const* lines, int32_t count) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  if (hwnd == nullptr || !IsWindow(hwnd)) return 0;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return 0;
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(ToColorRef(background));
  int32_t painted = brush != nullptr && FillRect(dc, &client, brush) != 0 ? 1 : 0;
  if (brush != nullptr) DeleteObject(brush);

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(foreground));
  TEXTMETRICW metrics;
  const int lineHeight = GetTextMetricsW(dc, &metrics) ? metrics.tmHeight + metrics.tmExternalLeading : 16;
  int y = client.top + lineHeight;
  for (int32_t i = 0; i < count; ++i, y += lineHeight + lineHeight / 2) {
    const char16_t* text = lines[i];
    const int length = TextLength(text);
    if (length == 0) continue;
    if (!TextOutW(dc, client.left + lineHeight * 2, y, reinterpret_cast<const wchar_t*>(text), length)) {
      painted = 0;
    }
  }
  ReleaseDC(hwnd, dc);
  return painted;
}
