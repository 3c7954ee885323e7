#include "backends/window/window_video.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "backends/viewer/pacing.h"
#include "backends/window/layout.h"
#include "backends/window/x11_window.h"
#include "platform/display.h"

namespace {

constexpr int default_window_scale = 3;  // 960 x 720
constexpr int default_refresh_hz = 60;   // when the display does not say
constexpr int argb_bytes = 4;

// SDL falls back to drivers that draw nowhere; nobody would see the demo unless they asked for one.
bool draws_nowhere(const std::string& driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

uint32_t argb(const Dac& dac, int index) {
    const uint32_t r = vga_component_to_8bit(dac[3 * index]);
    const uint32_t g = vga_component_to_8bit(dac[3 * index + 1]);
    const uint32_t b = vga_component_to_8bit(dac[3 * index + 2]);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

std::string no_display_message(const std::string& why) {
    return "no display to open a window on (" + why + "); use --record OUT to run without one";
}

void WindowVideo::Destroy::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
void WindowVideo::Destroy::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void WindowVideo::Destroy::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

// With the display gone, what SDL does to take a window down waits for the server to confirm it
// (Xlib's event wait, which on a broken connection spins for ever). The server let go of all of it
// when the connection went, and the program ends right after without closing anything else.
WindowVideo::~WindowVideo() {
    if (!display_lost()) return;
    for (TexturePtr* texture :
         {&view_texture_, &help_texture_, &mark_texture_, &stage_texture_, &text_texture_, &graphics_texture_})
        static_cast<void>(texture->release());
    static_cast<void>(renderer_.release());
    static_cast<void>(window_.release());
}

std::unique_ptr<WindowVideo> WindowVideo::open(const WindowOptions& options, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = no_display_message(SDL_GetError());
        return nullptr;
    }
    const char* name = SDL_GetCurrentVideoDriver();
    std::string driver = name ? name : "";
    if (draws_nowhere(driver) && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = no_display_message("SDL found only its " + driver + " driver");
        return nullptr;
    }
    const int scale = options.scale ? static_cast<int>(options.scale) : default_window_scale;
    const int width = screen_width * scale;
    const int height = (options.square_pixels ? screen_height : screen_height_4_3) * scale;
    // Shown only once it can be drawn in: another program acting on it then finds the renderer made
    // and its limits known.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowPtr window(
        SDL_CreateWindow("brindlex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!window) {
        error = no_display_message(SDL_GetError());
        return nullptr;
    }
    watch_display_loss(window.get());
    RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, 0));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    TexturePtr graphics_texture, text_texture;
    if (renderer) {
        graphics_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 screen_width, screen_height));
        text_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             text_pixel_width, text_pixel_height));
    }
    if (!renderer || !graphics_texture || !text_texture) {
        error = std::string("cannot draw into the window (") + SDL_GetError() + "); use --record OUT instead";
        return nullptr;
    }
    return std::unique_ptr<WindowVideo>(new WindowVideo(options, std::move(driver), std::move(window),
                                                        std::move(renderer), std::move(graphics_texture),
                                                        std::move(text_texture)));
}

WindowVideo::WindowVideo(const WindowOptions& options, std::string driver, WindowPtr window, RendererPtr renderer,
                         TexturePtr graphics_texture, TexturePtr text_texture)
    : options_(options),
      driver_(std::move(driver)),
      pixels_(static_cast<std::size_t>(text_pixel_width) * text_pixel_height),
      window_(std::move(window)),
      renderer_(std::move(renderer)),
      graphics_texture_(std::move(graphics_texture)),
      text_texture_(std::move(text_texture)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name) renderer_name_ = info.name;
    // Another program can make the window any size (up to X's 32767); past what the renderer can
    // hold, the drawing fails inside the window system's library. A software renderer reports no
    // limit: the largest screens today are well inside this one.
    constexpr int largest_screen_side = 16384;
    const int renderer_limit = std::min(info.max_texture_width, info.max_texture_height);
    max_output_ = renderer_limit > 0 ? std::min(renderer_limit, largest_screen_side) : largest_screen_side;
    SDL_SetWindowMaximumSize(window_.get(), max_output_, max_output_);
    // Drawn by the CPU, the smooth second stage costs more than the picture itself (a third more per
    // push at 960 x 720): there nearest neighbour does it all.
    if (!(info.flags & SDL_RENDERER_ACCELERATED)) options_.sharp = false;
    if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    update_refresh_interval();
    SDL_ShowWindow(window_.get());
}

void WindowVideo::update_refresh_interval() {
    SDL_DisplayMode display{};
    const int index = SDL_GetWindowDisplayIndex(window_.get());
    int hz = default_refresh_hz;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &display) == 0 && display.refresh_rate > 0)
        hz = display.refresh_rate;
    refresh_interval_ns_ = nanoseconds_per_second / static_cast<uint64_t>(hz);
}

void WindowVideo::show_graphics(const Vram& vram, const Dac& dac) {
    if (display_lost_by_now() || shrink_if_oversized()) return;
    std::array<uint32_t, dac_entries> colours{};
    for (int i = 0; i < dac_entries; ++i) colours[i] = argb(dac, i);
    for (int i = 0; i < screen_bytes; ++i) pixels_[i] = colours[vram[i]];
    SDL_UpdateTexture(graphics_texture_.get(), nullptr, pixels_.data(), screen_width * argb_bytes);
    present(graphics_texture_.get(),
            options_.square_pixels ? Aspect{screen_width, screen_height} : Aspect{screen_width, screen_height_4_3},
            {screen_width, screen_height});
}

void WindowVideo::show_text(const TextGrid& text, const ConsoleFont& font, bool cursor_on, bool blink_on) {
    if (display_lost_by_now() || shrink_if_oversized()) return;
    render_text_screen(text, font, cursor_on, blink_on, pixels_.data());
    SDL_UpdateTexture(text_texture_.get(), nullptr, pixels_.data(), text_pixel_width * argb_bytes);
    present(
        text_texture_.get(),
        options_.square_pixels ? Aspect{text_pixel_width, text_pixel_height} : Aspect{screen_width, screen_height_4_3},
        {text_pixel_width, text_pixel_height});
}

// Made larger than the renderer can take, the window goes back within bounds and nothing is drawn
// until it is.
bool WindowVideo::shrink_if_oversized() {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    int server_w = 0, server_h = 0;
    if (x11_window_size(window_.get(), server_w, server_h)) {
        out_w = std::max(out_w, server_w);
        out_h = std::max(out_h, server_h);
    }
    if (out_w <= max_output_ && out_h <= max_output_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    // Drawable and window sizes differ by the display's scale; shrink the window by as much.
    const auto fit = [&](int window_side, int output_side) {
        return output_side > max_output_
                   ? static_cast<int>(static_cast<int64_t>(window_side) * max_output_ / output_side)
                   : window_side;
    };
    SDL_SetWindowSize(window_.get(), std::max(1, fit(w, out_w)), std::max(1, fit(h, out_h)));
    return true;
}

void WindowVideo::present(SDL_Texture* texture, Aspect aspect, StageSize source) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    const ViewLayout layout = layout_with_view(out_w, out_h, aspect.w, aspect.h, view_size_.w, view_size_.h);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    draw_picture(texture, source, layout.picture);
    draw_view(layout.view);
    draw_overlays(out_w, out_h);
    SDL_RenderPresent(renderer_.get());
}

void WindowVideo::draw_picture(SDL_Texture* texture, StageSize source, const ViewRect& view) {
    const SDL_Rect dest{view.x, view.y, view.w, view.h};
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    const StageSize stage = sharp_stage(view.w, view.h, source.w, source.h);
    // Where the whole multiple already is the view, or nearest neighbour was asked for, one step does.
    if (!options_.sharp || stage_failed_ || (stage.w == view.w && stage.h == view.h)) {
        SDL_RenderCopy(renderer_.get(), texture, nullptr, &dest);
        return;
    }
    if (!stage_texture_ || !(stage == stage_size_)) {
        stage_texture_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, stage.w, stage.h));
        stage_size_ = stage;
        if (stage_texture_) SDL_SetTextureScaleMode(stage_texture_.get(), SDL_ScaleModeLinear);
    }
    if (!stage_texture_ || SDL_SetRenderTarget(renderer_.get(), stage_texture_.get()) != 0) {
        stage_failed_ = true;
        stage_texture_.reset();
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        SDL_RenderCopy(renderer_.get(), texture, nullptr, &dest);
        return;
    }
    SDL_RenderCopy(renderer_.get(), texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    SDL_RenderCopy(renderer_.get(), stage_texture_.get(), nullptr, &dest);
}

WindowVideo::TexturePtr WindowVideo::make_overlay_texture(const OverlayImage& image) {
    if (image.empty()) return nullptr;
    TexturePtr texture(
        SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.w, image.h));
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture.get(), nullptr, image.argb.data(), image.w * argb_bytes);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    return texture;
}

void WindowVideo::set_overlays(const OverlayImage& mark, const OverlayImage& help) {
    mark_texture_ = make_overlay_texture(mark);
    mark_size_ = {mark.w, mark.h};
    help_texture_ = make_overlay_texture(help);
    help_size_ = {help.w, help.h};
}

void WindowVideo::set_view(const OverlayImage& view) {
    if (view.empty()) {
        view_texture_.reset();
        view_size_ = {};
        return;
    }
    // One texture while the view keeps its size: it is drawn anew with every frame of the run.
    if (!view_texture_ || !(view_size_ == StageSize{view.w, view.h})) {
        view_texture_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, view.w, view.h));
        if (!view_texture_) {
            view_size_ = {};
            return;
        }
        SDL_SetTextureBlendMode(view_texture_.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(view_texture_.get(), SDL_ScaleModeNearest);
        view_size_ = {view.w, view.h};
    }
    SDL_UpdateTexture(view_texture_.get(), nullptr, view.argb.data(), view.w * argb_bytes);
}

void WindowVideo::draw_view(const ViewRect& at) {
    view_drawn_ = view_texture_ ? at : ViewRect{};
    if (!view_texture_) return;
    const SDL_Rect dest{at.x, at.y, at.w, at.h};
    SDL_RenderCopy(renderer_.get(), view_texture_.get(), nullptr, &dest);
}

bool WindowVideo::point_on_view(int x, int y, int& view_x, int& view_y) const {
    if (view_drawn_.w <= 0 || view_drawn_.h <= 0 || view_size_.w <= 0) return false;
    int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(window_.get(), &window_w, &window_h);
    SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
    if (window_w <= 0 || window_h <= 0) return false;
    // The pointer is in the window's units, the view in the renderer's (more on a high-density display).
    const int64_t px = static_cast<int64_t>(x) * out_w / window_w - view_drawn_.x;
    const int64_t py = static_cast<int64_t>(y) * out_h / window_h - view_drawn_.y;
    if (px < 0 || py < 0 || px >= view_drawn_.w || py >= view_drawn_.h) return false;
    view_x = static_cast<int>(px * view_size_.w / view_drawn_.w);
    view_y = static_cast<int>(py * view_size_.h / view_drawn_.h);
    return true;
}

void WindowVideo::draw_overlays(int out_w, int out_h) {
    // Text a little larger on a larger window, in whole steps so that it stays crisp.
    const int scale = std::max(1, std::min(out_w / 480, out_h / 360));
    if (mark_texture_) {
        const SDL_Rect at{scale * overlay_padding, scale * overlay_padding, scale * mark_size_.w, scale * mark_size_.h};
        SDL_RenderCopy(renderer_.get(), mark_texture_.get(), nullptr, &at);
    }
    if (help_texture_) {
        const int fit = std::max(1, std::min({scale, out_w / help_size_.w, out_h / help_size_.h}));
        const int w = fit * help_size_.w, h = fit * help_size_.h;
        const SDL_Rect at{(out_w - w) / 2, (out_h - h) / 2, w, h};
        SDL_RenderCopy(renderer_.get(), help_texture_.get(), nullptr, &at);
    }
}

void WindowVideo::hide() {
    if (!display_lost()) SDL_HideWindow(window_.get());
}

void WindowVideo::toggle_fullscreen() {
    if (display_lost()) return;
    const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}
