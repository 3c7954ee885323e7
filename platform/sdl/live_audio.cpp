/*
 * Opens the default audio device through SDL and fills its buffers from ticked_ on SDL's audio
 * thread. open builds the object first, because the callback is handed its address, and the device
 * stays paused until SDL_PauseAudioDevice releases it. From then on callback times its own work
 * and reports each buffer to the stats, and the destructor closes the device, which ends the
 * callbacks.
 */
#include "platform/sdl/live_audio.h"

#include <SDL.h>

#include "platform/sdl/steady_time.h"

namespace {

constexpr uint64_t buffer_period_ns = nanoseconds_per_second * audio_buffer_samples / Opl2::sample_rate;

}  // namespace

std::unique_ptr<LiveAudio> LiveAudio::open(TickGate& gate, AudioCallbackStats& stats, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<LiveAudio> audio(new LiveAudio(gate, stats));
    SDL_AudioSpec want{};
    want.freq = Opl2::sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = audio_buffer_samples;
    want.callback = callback;
    want.userdata = audio.get();
    SDL_AudioSpec have{};
    // SDL converts to whatever the device takes, so the stream keeps the chip's own rate
    // and ticks keep their exact sample positions.
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio->device_) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

LiveAudio::~LiveAudio() {
    if (device_) SDL_CloseAudioDevice(device_);
}

std::string LiveAudio::driver_name() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "?";
}

void LiveAudio::callback(void* self, uint8_t* stream, int bytes) {
    LiveAudio& audio = *static_cast<LiveAudio*>(self);
    const uint64_t start_ns = steady_now_ns();
    // A zero timestamp marks the first callback, which has no gap to judge; later ones are late
    // beyond two buffer periods.
    const bool came_late = audio.last_callback_ns_ && start_ns - audio.last_callback_ns_ > 2 * buffer_period_ns;
    audio.last_callback_ns_ = start_ns;
    audio.ticked_.fill(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(int16_t));
    audio.stats_.count(steady_now_ns() - start_ns, came_late);
}
