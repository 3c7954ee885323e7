#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "render/trig.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/screen.h"

struct CreditsLine {
    uint8_t colour;  // 0 keeps the colour in force
    const char* text;
};

static constexpr uint8_t keep_colour = 0;
static constexpr uint8_t red = 4;
static constexpr uint8_t white = 15;

static constexpr CreditsLine credits[] = {
    {red, "This demo is based on realtime calculations. "},
    {white, "EVERYTHING "},
    {red, "in this demo is"},
    {keep_colour, "\n\rcoded by"},
    {white, " MIRT"},
    {red, " &"},
    {white, " QEN"},
    {red, ". "},
    {keep_colour, "\n\n\rGreets to every one we know, you know who you are... "},
    {keep_colour, "\n\n"},
};

void print_credits() {
    for (const CreditsLine& line : credits) {
        if (line.colour != keep_colour) platform.console->set_text_colour(line.colour);
        platform.console->write_text(line.text);
    }
}

void credits_wait() {
    // Each comparison reads the position afresh, as a tick may land between them.
    while (!(escape_pressed() || song_position.load() == 2 || song_position.load() == 258))
        platform.timer->idle();
}

int run_demo() {
    build_trig_tables();
    allocate_buffers();
    set_graphics_mode();
    run_intro_scene();
    load_song("brindlex.d01");
    music_start();
    run_main_scene();
    set_text_mode();
    print_credits();
    platform.console->hide_cursor();
    credits_wait();
    music_stop();
    release_buffers();
    platform.console->show_cursor();
    return 0;
}
