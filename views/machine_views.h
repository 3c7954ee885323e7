#pragma once
// What a viewer asks of the core to show the views, as platform/run_seeker.h is what it asks to seek:
// main() makes one over the core (run/core_views.h) and hands it to the backend, which so never sees
// the core. Every call reads the machine; none changes a frame, a chip write or a sample.
#include <cstdint>

#include "machine/vga_memory.h"
#include "views/core_picture.h"

class MachineViews {
public:
    virtual ~MachineViews() = default;
    // At every present, from inside the core's call, views open or not (a few integers copied): what
    // this frame was drawn with and what the next one starts from.
    virtual void presented() = 0;
    // After presented(), while the core is still in that present's call (a pause holds it there): the
    // scenes as the frame on the screen was drawn. Asked only while a view of them is open.
    virtual void take_scene(ScenePicture& picture, uint64_t present, const Vram& shown, const Dac& dac) = 0;
    // The core stands at a moment a seek went to: the same, from there.
    virtual void sought() = 0;
    // The song's steps into the picture (before the music, the song to come); the heard step is left.
    virtual void take_song_steps(SongPicture& song) = 0;
    // The sequencer's position now, from the tick's own thread right after a tick.
    virtual uint16_t song_position() const = 0;
};
