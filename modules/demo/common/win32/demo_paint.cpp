// GDI painting of the demo's frames: drawn into a memory bitmap the size of
// the window's client area (kept between frames), then copied to the window
// in one step (outside WM_PAINT, once per frame), so that no half-drawn
// frame is ever shown.
#include "modules/demo/common/demo_paint.h"

#include <windows.h>

#include <algorithm>

namespace {

COLORREF ToColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int TextLength(const char16_t* text) {
  int n = 0;
  while (text != nullptr && text[n] != u'\0') ++n;
  return n;
}

struct OpenFont {
  HFONT font = nullptr;
  int height = 0;
};

OpenFont s_Title;
OpenFont s_Fitted;  // the title's font made smaller to fit the width
OpenFont s_Body;

// The memory bitmap frames are drawn into, kept from frame to frame while
// the client area keeps its size.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ original = nullptr;
  LONG width = 0;
  LONG height = 0;
};
Canvas s_Canvas;

void FreeCanvas() {
  if (s_Canvas.dc != nullptr) {
    SelectObject(s_Canvas.dc, s_Canvas.original);
    DeleteDC(s_Canvas.dc);
  }
  if (s_Canvas.bitmap != nullptr) DeleteObject(s_Canvas.bitmap);
  s_Canvas = Canvas{};
}

// A memory DC of the client area's size, compatible with dc; null when the
// system refuses.
HDC CanvasFor(HDC dc, LONG width, LONG height) {
  if (s_Canvas.dc != nullptr && s_Canvas.width == width && s_Canvas.height == height) return s_Canvas.dc;
  FreeCanvas();
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (bitmap == nullptr) {
    if (memory != nullptr) DeleteDC(memory);
    return nullptr;
  }
  s_Canvas = Canvas{memory, bitmap, SelectObject(memory, bitmap), width, height};
  return memory;
}

HFONT FontOf(OpenFont& slot, int height, int weight) {
  if (slot.font != nullptr && slot.height == height) return slot.font;
  if (slot.font != nullptr) DeleteObject(slot.font);
  slot.font = CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
  slot.height = height;
  return slot.font;
}

bool Fill(HDC dc, const RECT& area, uint32_t colour) {
  HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
  if (brush == nullptr) return false;
  const bool filled = FillRect(dc, &area, brush) != 0;
  DeleteObject(brush);
  return filled;
}

// Draws the picture into dc over client.
int32_t Draw(HDC dc, const RECT& client, const demoPicture& picture) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  int32_t painted = Fill(dc, client, picture.background) ? 1 : 0;
  if (picture.horizon >= 0) {
    RECT ground = client;
    ground.top = client.top + static_cast<LONG>(static_cast<int64_t>(height) * std::min(picture.horizon, 1000) / 1000);
    if (!Fill(dc, ground, picture.ground)) painted = 0;
  }
  const int titleHeight = std::max(16, height / 12);
  HFONT title = FontOf(s_Title, titleHeight, FW_BOLD);
  HFONT body = FontOf(s_Body, std::max(14, height / 28), FW_NORMAL);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(picture.ink));
  const int margin = std::max(16, width / 24);
  int y = client.top + std::max(12, height / 16);
  HGDIOBJ before = nullptr;
  for (int32_t i = 0; i < picture.count; ++i) {
    HGDIOBJ chosen = SelectObject(dc, i < picture.titleLines ? title : body);
    if (before == nullptr) before = chosen;
    SIZE extent{};
    const int room = width - 2 * margin;
    if (i < picture.titleLines && picture.lines[i] != nullptr &&
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(picture.lines[i]), TextLength(picture.lines[i]),
                              &extent) &&
        extent.cx > room) {
      // Too wide: a smaller title font that fits.
      const int fitted = std::max(10, static_cast<int>(static_cast<int64_t>(titleHeight) * room / extent.cx));
      SelectObject(dc, FontOf(s_Fitted, fitted, FW_BOLD));
    }
    TEXTMETRICW metrics;
    const int skip = GetTextMetricsW(dc, &metrics) ? metrics.tmHeight + metrics.tmExternalLeading : 16;
    const char16_t* text = picture.lines[i];
    const int length = TextLength(text);
    if (length > 0 &&
        !TextOutW(dc, client.left + margin, y, reinterpret_cast<const wchar_t*>(text), length)) {
      painted = 0;
    }
    y += skip + (i + 1 == picture.titleLines ? skip / 2 : skip / 4);
  }
  if (before != nullptr) SelectObject(dc, before);
  return painted;
}

}  // namespace

int32_t DemoPaintPicture(kvWindowHandle window, const demoPicture& picture) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  if (hwnd == nullptr || !IsWindow(hwnd)) return 0;
  RECT client;
  if (!GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) return 0;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return 0;
  int32_t painted = 0;
  if (HDC memory = CanvasFor(dc, client.right, client.bottom)) {
    painted = Draw(memory, client, picture);
    if (!BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY)) painted = 0;
  }
  ReleaseDC(hwnd, dc);
  return painted;
}

void DemoPaintRelease() {
  FreeCanvas();
  for (OpenFont* slot : {&s_Title, &s_Fitted, &s_Body}) {
    if (slot->font != nullptr) DeleteObject(slot->font);
    *slot = OpenFont{};
  }
}
