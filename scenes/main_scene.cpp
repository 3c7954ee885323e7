#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/filters.h"
#include "screen/palette.h"
#include "screen/screen.h"

void run_main_scene() {
    // The margin is left as the intro's fire made it: the blur reads it back into the bottom row.
    fill_buffer(texture, 0);
    fill_buffer(screen, 0);
    fill_buffer(back_buffer, 0);
    load_fire_palette();
    build_object();
    frame_counter = 0;
    morph_position = 0;
    morph_direction = 1;
    morph_keyframe = 0;

    // The count is tested only between sweeps: a sweep once begun runs all 180 frames.
    while (frame_counter < 2230) {
        for (int16_t angle = 0; angle < 360; angle = static_cast<int16_t>(angle + 2)) {
            if (escape_pressed()) frame_counter = 3000;
            if (frame_counter < 1140) plasma_step();
            // From here on the object leaves trails.
            if (frame_counter < 1165) fill_buffer(back_buffer, 0);
            if (frame_counter < 1030 || frame_counter > 1240) morph_step();
            clear_zbuffer();
            if (frame_counter < 2220)
                for (int16_t face = 1; face <= 110; ++face) draw_object_face(face, angle);
            blur_back_buffer();
            frame_counter += 1;
            present_back_buffer();
        }
    }
}
