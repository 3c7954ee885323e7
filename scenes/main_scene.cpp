#include "base/escape.h"
#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "scenes/scenes.h"
#include "screen/filters.h"
#include "screen/palette.h"
#include "screen/screen.h"

void begin_main_scene() {
    // The margin is left as the intro's fire made it: the blur reads it back into the bottom row.
    fill_buffer(texture, 0);
    fill_buffer(screen, 0);
    fill_buffer(back_buffer, 0);
    load_fire_palette();
    build_object();
    frame_counter = 0;
    sweep_angle = 0;
    morph_position = 0;
    morph_direction = 1;
    morph_keyframe = 0;
}

static void sweep_from(int16_t first_angle) {
    for (int16_t angle = first_angle; angle < 360; angle = static_cast<int16_t>(angle + sweep_angle_step)) {
        if (escape_pressed()) frame_counter = main_escape_count;
        if (frame_counter < plasma_until) plasma_step();
        // From here on the object leaves trails.
        if (frame_counter < trails_from) fill_buffer(back_buffer, 0);
        if (frame_counter < morph_pause_from || frame_counter > morph_pause_until) morph_step();
        clear_zbuffer();
        if (frame_counter < faces_until) draw_object_faces(object_first_face, object_last_face, angle);
        blur_back_buffer();
        frame_counter += 1;
        // Before the present, where a snapshot of the run may be taken.
        sweep_angle = static_cast<int16_t>(angle + sweep_angle_step < 360 ? angle + sweep_angle_step : 0);
        present_back_buffer();
    }
}

void continue_main_scene() {
    // Picked up part way through a sweep, that sweep runs to its end first.
    if (sweep_angle != 0) sweep_from(sweep_angle);
    // The count is tested only between sweeps: a sweep once begun runs all 180 frames.
    while (frame_counter < main_scene_until) sweep_from(0);
}

void run_main_scene() {
    begin_main_scene();
    continue_main_scene();
}
