#pragma once
// The views' pictures of one moment of a run: the demo run headless from its start on virtual time,
// unseen, as a record runs it (Esc from escape_at), taken at the moment's present and sample.
#include <cstdint>
#include <string>

#include "machine/moment.h"
#include "views/core_picture.h"

// The scenes' picture of a present, from the core's globals as the present leaves them: for --look's run
// and for any backend's that shows the views (through an interface of its own, as platform/run_seeker.h
// is for seeking: views/machine_views.h). Told of every present, it knows what a frame was drawn with:
// the morph as it stood before the frame's step.
class ScenePictureTaker {
public:
    // At a present, before the core goes on.
    void take(ScenePicture& picture, uint64_t present, const Vram& shown, const Dac& dac) const;
    // After each present, and where a seek left the core: where the next frame's morph step starts from.
    void presented();

private:
    int morph_keyframe_before_ = 0, morph_position_before_ = 0;
};

struct LookMoment {
    bool past_end = false;    // the run's sound ends before the moment
    uint64_t end_sample = 0;  // where it ends, when past_end
    bool scenes = false;      // the moment's present was drawn: false in the credits and after
    ScenePicture scene;       // when scenes
    ChipPicture chip;
    SongPicture song;
};

// The core is at its start state afterwards, where the data is looked for kept.
LookMoment look_at(const Moment& moment, uint64_t fps, int64_t escape_at, uint32_t time_of_day);
