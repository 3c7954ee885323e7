/*
 * Encodes the views of a moment into named byte buffers in memory, the drawn views as RGB PNGs,
 * the screen as an indexed PNG, and the chip and tracker as plain text.
 */
#include "views/view_files.h"

#include <utility>

#include "formats/png_writer.h"
#include "views/views.h"

namespace {

bool rgb_png(const RgbImage& image, std::vector<uint8_t>& png, std::string& error) {
    return encode_png({image.width, image.height, image.rgb.data(), nullptr, 0}, png, error);
}

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

bool encode_scene_files(const ScenePicture& scene, std::vector<ViewFile>& files, std::string& error) {
    const std::pair<const char*, RgbImage> pictures[] = {{"palette.png", palette_view(scene.dac)},
                                                         {"texture.png", texture_view(scene)},
                                                         {"depth.png", depth_view(scene)},
                                                         {"mesh.png", mesh_view(scene)}};
    for (const auto& [name, image] : pictures) {
        // The entry is added before its picture is encoded, so after a failure files still holds
        // the earlier pictures and the failed entry; a caller may use the list only when the
        // result is true.
        files.push_back({name, {}});
        if (!rgb_png(image, files.back().bytes, error)) return false;
    }
    files.push_back({"frame.png", {}});
    return encode_indexed_png(scene.screen.data(), scene.dac.data(), files.back().bytes, error);
}

ViewFile chip_file(const ChipPicture& chip) { return {"chip.txt", text_bytes(chip_view(chip))}; }
ViewFile tracker_file(const SongPicture& song) { return {"tracker.txt", text_bytes(tracker_view(song))}; }
