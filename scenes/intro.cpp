#include "base/crt_random.h"
#include "base/escape.h"
#include "platform/platform.h"
#include "render/mesh.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "scenes/scenes.h"
#include "screen/filters.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/screen.h"

namespace {

template <typename ShowPicture>
void begin_intro(const ShowPicture& show) {
    load_black_palette();
    // The only seeding of the fire's sparks.
    crt::srand(platform.timer->time_of_day() & 0xFFFFu);
    fill_buffer(texture, 0);
    // Shown while the palette is black, so the picture itself is never seen.
    show();
    capture_texture();
    fill_buffer(screen, 0);
    fill_buffer(back_buffer, 0);
    frame_counter = 0;
    build_pyramid();
    load_blue_palette();
}

}  // namespace

void begin_intro_scene() {
    begin_intro([] { show_picture(picture_file_name); });
}

void continue_intro_scene() {
    // The moving pyramid, blurred. Esc is heard only here: the current frame is still drawn in full.
    // Each phase goes on from the count it stands at, so a run can pick the scene up part way.
    if (frame_counter <= intro_warp_until) {
        // Ten degrees a frame: the count gives the angle, as no key can have been pressed before.
        auto angle = static_cast<int16_t>(10 * frame_counter % 360);
        while (frame_counter < intro_warp_until) {
            if (escape_pressed()) frame_counter = intro_escape_count;
            frame_counter += 1;
            angle = static_cast<int16_t>(angle + 10);
            if (angle == 360) angle = 0;
            orbit_pyramid_apex(angle);
            fill_buffer(back_buffer, 0);
            clear_zbuffer();
            draw_pyramid();
            blur_back_buffer();
            present_back_buffer();
        }
        fade_value = 0;
    }

    // The pyramid shrinks on fire, drawn over what the fire left of the frame before.
    while (frame_counter > intro_shrink_after && frame_counter < intro_shrink_until) {
        fade_value = static_cast<uint8_t>(fade_value + 2);
        frame_counter += 1;
        shrink_pyramid();
        clear_zbuffer();
        draw_pyramid();
        fire_back_buffer();
        present_back_buffer();
    }

    // Fire alone melts the last picture away.
    while (frame_counter > intro_melt_after && frame_counter < intro_melt_until) {
        frame_counter += 1;
        fire_back_buffer();
        present_back_buffer();
    }
}

void run_intro_scene() {
    begin_intro_scene();
    continue_intro_scene();
}

void run_intro_scene(const uint8_t* picture, std::size_t size) {
    begin_intro([=] { load_picture_from_bytes(picture, size); });
    continue_intro_scene();
}
