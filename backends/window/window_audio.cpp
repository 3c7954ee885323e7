#include "backends/window/window_audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "backends/window/steady_time.h"

namespace {

// libasound prints a paragraph of its own for a machine without a sound card before SDL can tell
// us; our one line says what matters. SDL loads the library itself, so its handler is set here
// through the same library, if it is there at all.
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_messages() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(quiet_alsa);
    // Kept loaded: the handler lives in it for as long as SDL uses it.
}

constexpr uint64_t buffer_period_ns = nanoseconds_per_second * audio_buffer_samples / Opl2::sample_rate;

}  // namespace

std::unique_ptr<WindowAudio> WindowAudio::open(TickGate& gate, AudioCallbackStats& stats, float gain,
                                               std::string& error) {
    silence_alsa_messages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<WindowAudio> audio(new WindowAudio(gate, stats, gain));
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
    audio->asked_ns_.store(steady_now_ns(), std::memory_order_relaxed);
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

WindowAudio::~WindowAudio() { close(device_close_limit_ns); }

bool WindowAudio::abandon_if_stalled(uint64_t now_ns) {
    const uint64_t asked_ns = asked_ns_.load(std::memory_order_relaxed);
    if (now_ns < asked_ns + device_stall_ns) return false;
    return ticked_.abandon();
}

bool WindowAudio::close(uint64_t limit_ns) {
    if (!device_) return true;
    const SDL_AudioDeviceID device = std::exchange(device_, 0);
    // The pause waits for a running callback and keeps any other from starting, even if the device
    // never closes: from here on nothing on the audio thread touches this object.
    SDL_PauseAudioDevice(device, 1);
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread closer([device, closed = std::move(closed)]() mutable {
        SDL_CloseAudioDevice(device);
        closed.set_value();
    });
    if (done.wait_for(std::chrono::nanoseconds(limit_ns)) == std::future_status::ready) {
        closer.join();
        return true;
    }
    closer.detach();
    return false;
}

std::string WindowAudio::driver_name() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "?";
}

void WindowAudio::callback(void* self, uint8_t* stream, int bytes) {
    WindowAudio& audio = *static_cast<WindowAudio*>(self);
    const uint64_t start_ns = steady_now_ns();
    audio.asked_ns_.store(start_ns, std::memory_order_relaxed);
    const bool came_late = audio.last_callback_ns_ && start_ns - audio.last_callback_ns_ > 2 * buffer_period_ns;
    audio.last_callback_ns_ = start_ns;
    audio.fill(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(int16_t));
    audio.stats_.count(steady_now_ns() - start_ns, came_late);
}

void WindowAudio::fill(int16_t* out, std::size_t samples) {
    const bool paused = paused_.load() || holding_.load();
    const uint64_t now_ns = steady_now_ns();
    {
        const std::lock_guard lock(ticked_.gate.mutex);
        heard_ = {ticked_.stream.position, now_ns, audio_buffer_samples, Opl2::sample_rate, false};
        if (keep_voices_.load(std::memory_order_relaxed)) voices_.keep(chip_.chip, ticked_.stream.position);
    }
    const bool heard = fill_faded(ramp_, gain_target_.load(), paused, out, samples,
                                  [this](int16_t* block, std::size_t n) { ticked_.fill(block, n); });
    if (!heard) silent_fills_.fetch_add(1);
    const std::lock_guard lock(ticked_.gate.mutex);
    heard_.moving = ticked_.stream.position != heard_.filled_from;
}

void WindowAudio::listen_to_ticks(std::function<void(uint64_t sample)> listener) {
    const std::lock_guard lock(ticked_.gate.mutex);
    ticked_.after_tick_at = std::move(listener);
}

uint64_t WindowAudio::heard(uint64_t now_ns, ChipPicture* chip) {
    const std::lock_guard lock(ticked_.gate.mutex);
    // Nothing from before a jump is heard after it: the device's buffer then was silence.
    const uint64_t sample = std::max(heard_sample(heard_, now_ns), heard_from_);
    if (!chip) return sample;
    // Standing still, the chip is heard as it stands; moving, as it stood at the start of the buffer
    // being played.
    const ChipPicture* kept = heard_.moving && sample < ticked_.stream.position ? voices_.heard_at(sample) : nullptr;
    *chip = kept ? *kept : chip_picture(chip_.chip, sample);
    chip->sample = sample;
    return sample;
}

void WindowAudio::jump(const Opl2& chip, uint64_t position) {
    holding_.store(true);
    // Cut only once the old sound has faded out; a device that has stopped asking is not waited for.
    const uint64_t seen = silent_fills_.load();
    const uint64_t give_up_ns = steady_now_ns() + 4 * buffer_period_ns;
    while (silent_fills_.load() == seen && steady_now_ns() < give_up_ns) sleep_for_ns(1'000'000);
    {
        const std::lock_guard lock(ticked_.gate.mutex);
        chip_.chip = chip;
        ticked_.stream.jump_to(position);
        ticked_.stopped = false;
        // Heard from the moment on; what was kept of before it is of another time.
        heard_ = {position, steady_now_ns(), audio_buffer_samples, Opl2::sample_rate, false};
        heard_from_ = position;
        voices_.forget();
    }
    holding_.store(false);
}
