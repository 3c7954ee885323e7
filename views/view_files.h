#pragma once
// The views of a moment as files: --look writes them all into its folder, and a viewer's screenshot
// writes the one on show beside the frame, so both give the same bytes for the same moment.
#include <cstdint>
#include <string>
#include <vector>

#include "views/core_picture.h"

struct ViewFile {
    std::string name;  // "palette.png", "texture.png", "depth.png", "mesh.png", "frame.png", "chip.txt", "tracker.txt"
    std::vector<uint8_t> bytes;
};

// The scenes' files (the four pictures and the frame) of the picture; false with the encoder's reason.
bool encode_scene_files(const ScenePicture& scene, std::vector<ViewFile>& files, std::string& error);
ViewFile chip_file(const ChipPicture& chip);
ViewFile tracker_file(const SongPicture& song);
