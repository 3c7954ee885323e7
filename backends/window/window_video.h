#pragma once
// The window and what draws into it: SDL's video, the renderer, a streaming texture for
// each mode, and each picture shown as large as fits in the window's shape.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/window/layout.h"
#include "backends/window/overlay.h"
#include "backends/window/window_options.h"
#include "machine/text_grid.h"
#include "machine/text_screen.h"
#include "machine/vga_memory.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// "no display to open a window on (why); use --record OUT to run without one"
std::string no_display_message(const std::string& why);

class WindowVideo {
public:
    // Starts SDL's video and opens the window; nullptr, with the reason in `error`, when there is
    // no window anybody could see.
    static std::unique_ptr<WindowVideo> open(const WindowOptions& options, std::string& error);
    ~WindowVideo();

    void show_graphics(const Vram& vram, const Dac& dac);
    void show_text(const TextGrid& text, const ConsoleFont& font, bool cursor_on, bool blink_on);
    void hide();
    void toggle_fullscreen();
    // Drawn over every picture from the next one on: a mark at the top left, the help in the middle.
    void set_overlays(const OverlayImage& mark, const OverlayImage& help);
    // A view of the machine beside the picture or over it, from the next picture on; empty: none.
    void set_view(const OverlayImage& view);
    // Where the pointer at window point (x, y) is on the view, in the view's own pixels; false off it.
    bool point_on_view(int x, int y, int& view_x, int& view_y) const;

    // At most one picture per refresh of the display the window is on: more could never be seen.
    uint64_t refresh_interval_ns() const { return refresh_interval_ns_; }
    // After the window moved to another display.
    void update_refresh_interval();

    // The video driver and the renderer, e.g. "x11 opengl".
    std::string describe() const { return driver_ + " " + renderer_name_; }

private:
    struct Destroy {
        void operator()(SDL_Window* window) const;
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Texture* texture) const;
    };
    using WindowPtr = std::unique_ptr<SDL_Window, Destroy>;
    using RendererPtr = std::unique_ptr<SDL_Renderer, Destroy>;
    using TexturePtr = std::unique_ptr<SDL_Texture, Destroy>;
    struct Aspect {
        int w, h;
    };

    WindowVideo(const WindowOptions& options, std::string driver, WindowPtr window, RendererPtr renderer,
                TexturePtr graphics_texture, TexturePtr text_texture);
    void present(SDL_Texture* texture, Aspect aspect, StageSize source);
    void draw_view(const ViewRect& at);
    bool shrink_if_oversized();
    void draw_picture(SDL_Texture* texture, StageSize source, const ViewRect& view);
    void draw_overlays(int out_w, int out_h);
    TexturePtr make_overlay_texture(const OverlayImage& image);

    WindowOptions options_;
    std::string driver_;
    std::string renderer_name_ = "?";
    uint64_t refresh_interval_ns_ = 0;
    int max_output_ = 0;  // the largest side the renderer is asked to draw
    std::vector<uint32_t> pixels_;
    // Destroyed textures first, the window last.
    WindowPtr window_;
    RendererPtr renderer_;
    TexturePtr graphics_texture_;
    TexturePtr text_texture_;
    TexturePtr stage_texture_;  // sharp scaling's whole-multiple stage, made at the size needed
    StageSize stage_size_;
    bool stage_failed_ = false;  // no render targets here: nearest neighbour it is
    TexturePtr mark_texture_;
    StageSize mark_size_;
    TexturePtr help_texture_;
    StageSize help_size_;
    TexturePtr view_texture_;
    StageSize view_size_;
    ViewRect view_drawn_;  // where the view went last, in the renderer's pixels
};
