#pragma once
// The views' pictures taken from the core for a backend that shows them while the run goes on
// (views/machine_views.h), as run/seek_engine.h is the core's side of seeking.
#include <cstdint>
#include <optional>

#include "run/look.h"
#include "views/machine_views.h"

class CoreViews final : public MachineViews {
public:
    void take_scene(ScenePicture& picture, uint64_t present, const Vram& shown, const Dac& dac) override;
    void presented() override {
        shown_ = taker_;
        taker_.presented();
    }
    void sought() override { taker_.presented(); }
    void take_song_steps(SongPicture& song) override;
    uint16_t song_position() const override;

private:
    ScenePictureTaker taker_;
    ScenePictureTaker shown_;  // as it stood for the frame of the last present
    // The song does not change during a run: read once.
    std::optional<decltype(SongPicture::steps)> steps_;
};
