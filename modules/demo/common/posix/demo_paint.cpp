// SDL painting of the demo's frames: the window surface of the main
// window's SDL window, filled, written on with SDL_ttf and shown in one
// update. Under the headless window there is no SDL window and nothing is
// painted.
#include "modules/demo/common/demo_paint.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "platform/sdl_window.h"

namespace {

// Fonts of the Debian package fonts-dejavu-core.
constexpr const char* kTitleFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kBodyFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OpenFont {
  TTF_Font* font = nullptr;
  int size = 0;
};

bool s_bTtf = false;
OpenFont s_Title;
OpenFont s_Fitted;  // the title's font made smaller to fit the width
OpenFont s_Body;

TTF_Font* FontOf(OpenFont& slot, const char* file, int size) {
  if (!s_bTtf) {
    if (TTF_Init() != 0) return nullptr;
    s_bTtf = true;
  }
  if (slot.font != nullptr && slot.size == size) return slot.font;
  if (slot.font != nullptr) TTF_CloseFont(slot.font);
  slot.font = TTF_OpenFont(file, size);
  slot.size = size;
  return slot.font;
}

Uint32 MapColour(const SDL_Surface* surface, uint32_t rgb) {
  return SDL_MapRGB(surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The title's font: the large one, or a smaller one where text is wider
// than room pixels.
TTF_Font* TitleFont(const char16_t* text, int size, int room) {
  TTF_Font* font = FontOf(s_Title, kTitleFont, size);
  int width = 0, height = 0;
  if (font == nullptr || text == nullptr ||
      TTF_SizeUNICODE(font, reinterpret_cast<const Uint16*>(text), &width, &height) != 0 || width <= room) {
    return font;
  }
  const int fitted = std::max(10, static_cast<int>(static_cast<int64_t>(size) * room / width));
  TTF_Font* smaller = FontOf(s_Fitted, kTitleFont, fitted);
  return smaller != nullptr ? smaller : font;
}

// Draws one line at (x, y): its height, 0 when it could not be drawn.
int DrawLine(SDL_Surface* target, TTF_Font* font, const char16_t* text, uint32_t ink, int x, int y) {
  if (text == nullptr || text[0] == u'\0') return TTF_FontLineSkip(font);
  const SDL_Color colour{static_cast<Uint8>((ink >> 16) & 0xFF), static_cast<Uint8>((ink >> 8) & 0xFF),
                         static_cast<Uint8>(ink & 0xFF), 255};
  SDL_Surface* line = TTF_RenderUNICODE_Blended(font, reinterpret_cast<const Uint16*>(text), colour);
  if (line == nullptr) return 0;
  SDL_Rect at{x, y, line->w, line->h};
  const int drawn = SDL_BlitSurface(line, nullptr, target, &at) == 0 ? TTF_FontLineSkip(font) : 0;
  SDL_FreeSurface(line);
  return drawn;
}

}  // namespace

int32_t DemoPaintPicture(kvWindowHandle window, const demoPicture& picture) {
  SDL_Window* sdl = WinSdlWindow(window);
  if (sdl == nullptr) return 0;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl);
  if (surface == nullptr) return 0;
  const int width = surface->w;
  const int height = surface->h;
  int32_t painted = SDL_FillRect(surface, nullptr, MapColour(surface, picture.background)) == 0 ? 1 : 0;
  if (picture.horizon >= 0) {
    const int top = static_cast<int>(static_cast<int64_t>(height) * std::min(picture.horizon, 1000) / 1000);
    SDL_Rect ground{0, top, width, height - top};
    if (SDL_FillRect(surface, &ground, MapColour(surface, picture.ground)) != 0) painted = 0;
  }
  const int margin = std::max(16, width / 24);
  TTF_Font* body = FontOf(s_Body, kBodyFont, std::max(14, height / 28));
  if (body == nullptr) return 0;
  int y = std::max(12, height / 16);
  for (int32_t i = 0; i < picture.count; ++i) {
    TTF_Font* font =
        i < picture.titleLines ? TitleFont(picture.lines[i], std::max(16, height / 12), width - 2 * margin) : body;
    if (font == nullptr) return 0;
    const int skip = DrawLine(surface, font, picture.lines[i], picture.ink, margin, y);
    if (skip == 0) painted = 0;
    y += skip + (i + 1 == picture.titleLines ? skip / 2 : skip / 4);
  }
  if (SDL_UpdateWindowSurface(sdl) != 0) painted = 0;
  return painted;
}

void DemoPaintRelease() {
  for (OpenFont* slot : {&s_Title, &s_Fitted, &s_Body}) {
    if (slot->font != nullptr) TTF_CloseFont(slot->font);
    *slot = OpenFont{};
  }
  if (s_bTtf) TTF_Quit();
  s_bTtf = false;
}
