#include "run/core_snapshot.h"

#include <cstring>

#include "platform/platform.h"
#include "render/rasterizer.h"
#include "run/run.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t zplane_bytes = zplane_cells * sizeof(uint16_t);

CoreSnapshot::Bytes keep(const CoreSnapshot::Bytes& earlier, const void* data, std::size_t size) {
    if (earlier && earlier->size() == size && std::memcmp(earlier->data(), data, size) == 0) return earlier;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
}

}  // namespace

std::size_t CoreSnapshot::bytes(const CoreSnapshot* earlier) const {
    std::size_t total = sizeof *this;
    auto own = [&](const Bytes& mine, const Bytes& theirs) {
        if (mine && (!earlier || mine != theirs)) total += mine->size();
    };
    own(screen, earlier ? earlier->screen : nullptr);
    own(back_buffer, earlier ? earlier->back_buffer : nullptr);
    own(texture, earlier ? earlier->texture : nullptr);
    own(zplanes, earlier ? earlier->zplanes : nullptr);
    return total;
}

void capture_core(CoreSnapshot& s, const CoreSnapshot* earlier) {
    s.stage = current_phase;
    if (back_buffer) {
        s.screen = keep(earlier ? earlier->screen : nullptr, screen, screen_bytes);
        s.back_buffer = keep(earlier ? earlier->back_buffer : nullptr, back_buffer, back_buffer_bytes);
        s.texture = keep(earlier ? earlier->texture : nullptr, texture, texture_bytes);
        std::vector<uint8_t> planes(2 * zplane_bytes);
        std::memcpy(planes.data(), zplane_left, zplane_bytes);
        std::memcpy(planes.data() + zplane_bytes, zplane_right, zplane_bytes);
        s.zplanes = keep(earlier ? earlier->zplanes : nullptr, planes.data(), planes.size());
    }
    capture_base_state(s.base);
    capture_render_state(s.render);
    capture_music_state(s.music);
    capture_scenes_state(s.scenes);
}

void restore_buffers(const CoreSnapshot& s) {
    std::memcpy(back_buffer, s.back_buffer->data(), back_buffer_bytes);
    std::memcpy(texture, s.texture->data(), texture_bytes);
    std::memcpy(zplane_left, s.zplanes->data(), zplane_bytes);
    std::memcpy(zplane_right, s.zplanes->data() + zplane_bytes, zplane_bytes);
    std::memcpy(screen, s.screen->data(), screen_bytes);
    platform.display->screen_written();
}

int resume_demo(const CoreSnapshot& s) {
    restore_base_state(s.base);
    restore_render_state(s.render);
    restore_music_state(s.music);
    restore_scenes_state(s.scenes);
    current_phase = s.stage;
    return run_from_phase(s.stage, &s);
}
