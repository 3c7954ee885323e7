/*
 * Adds up times and counts handed over while the window runs, and turns them into one line of text
 * at the end. A frame goes through frame_presented first and frame_shown second, because the
 * second relies on the count the first has raised. Pauses and the credits wait are each measured
 * as the difference between a begin call and an end call. The report changes none of the totals,
 * and takes out of the frame rate the time when no frames were due.
 */
#include "backends/window/window_stats.h"

#include <sys/resource.h>

#include <cstdio>

#include "backends/viewer/pacing.h"
#include "backends/window/steady_time.h"
#include "backends/window/window_audio.h"

namespace {

constexpr uint64_t nanoseconds_per_microsecond = 1000;

uint64_t process_cpu_ns() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& tv) {
        return static_cast<uint64_t>(tv.tv_sec) * nanoseconds_per_second +
               static_cast<uint64_t>(tv.tv_usec) * nanoseconds_per_microsecond;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double ms(uint64_t ns) { return static_cast<double>(ns) / 1e6; }
double seconds(uint64_t ns) { return static_cast<double>(ns) / 1e9; }
// With nothing counted the mean is 0, not a division by zero.
double mean(double total, uint64_t count) { return count ? total / static_cast<double>(count) : 0.0; }

unsigned long long ull(uint64_t n) { return static_cast<unsigned long long>(n); }

}  // namespace

// The maximum is a load and then a separate store, so this holds with one calling thread; two at
// once could overwrite the larger value with the smaller.
void AudioCallbackStats::count(uint64_t spent_ns, bool came_late) {
    if (came_late) late.fetch_add(1);
    if (spent_ns > worst_ns.load()) worst_ns.store(spent_ns);
    total_ns.fetch_add(spent_ns);
    callbacks.fetch_add(1);
}

void WindowStats::frame_presented(uint64_t now_ns) {
    if (presents == 0) first_present_ns = now_ns;
    ++presents;
}

void WindowStats::frame_shown(uint64_t deadline_ns, uint64_t shown_ns) {
    // The first present sets the pace and is not judged for lateness, and a target of 0 would
    // divide by zero below. The subtraction is unsigned, so shown_ns must not lie before
    // deadline_ns.
    if (target_fps != 0 && presents > 1) {
        const uint64_t late_ns = shown_ns - deadline_ns;
        if (late_ns > worst_late_ns) worst_late_ns = late_ns;
        // At a target of 50 fps the limit is 20 ms: a frame 25 ms late is missed, one 15 ms late
        // can only raise the worst figure.
        if (late_ns > nanoseconds_per_second / target_fps) ++missed;
    }
    last_present_ns = shown_ns;
    ++paced_presents;
}

void WindowStats::picture_pushed(uint64_t spent_ns) {
    push_total_ns += spent_ns;
    ++pushes;
}

void WindowStats::credits_wait_began() {
    credits_wait_start_ns = steady_now_ns();
    credits_wait_start_cpu_ns = process_cpu_ns();
}

void WindowStats::credits_wait_ended() {
    // An end without a beginning counts for nothing, and once a wait has been measured later ends
    // leave it as it is.
    if (!credits_wait_start_ns || credits_wait_ns) return;
    credits_wait_ns = steady_now_ns() - credits_wait_start_ns;
    credits_wait_cpu_ns = process_cpu_ns() - credits_wait_start_cpu_ns;
}

void WindowStats::pause_began(uint64_t now_ns, uint64_t ticks_heard) {
    pause_start_ns_ = now_ns;
    pause_start_presents_ = presents;
    pause_start_ticks_ = ticks_heard;
}

// Adds to the totals of earlier pauses, so each call needs its own pause_began before it.
void WindowStats::pause_ended(uint64_t now_ns, uint64_t ticks_heard) {
    ++pauses;
    paused_ns += now_ns - pause_start_ns_;
    presents_while_paused += presents - pause_start_presents_;
    ticks_while_paused += ticks_heard - pause_start_ticks_;
}

std::string WindowStats::report(const WindowRunEnd& end) const {
    // The rate is the one kept while running: time spent paused is no time between frames.
    const uint64_t span_ns = last_present_ns - first_present_ns;
    const uint64_t away_ns = paused_ns + between_runs_ns;
    // If the time away is not less than the span, the whole span is used, as the unsigned
    // difference would wrap.
    const double span_s = seconds(span_ns > away_ns ? span_ns - away_ns : span_ns);
    // Frames are counted by the gaps between them: 301 presents over 7 s with 2 s paused make 300
    // / 5 = 60 fps.
    const double fps = paced_presents > 1 && span_s > 0 ? static_cast<double>(paced_presents - 1) / span_s : 0.0;
    const uint64_t callbacks = audio.callbacks.load();
    // The CPU time is the whole process's, all threads and the clock's grain included: over a wait of
    // a few milliseconds its share says nothing (it read 1267 % once), so a short wait shows none.
    constexpr uint64_t shortest_measured_wait_ns = 100'000'000;
    const double cpu_percent =
        credits_wait_ns >= shortest_measured_wait_ns
            ? 100.0 * static_cast<double>(credits_wait_cpu_ns) / static_cast<double>(credits_wait_ns)
            : 0.0;
    char paused[160] = "";
    if (pauses)
        std::snprintf(paused, sizeof paused, "; paused %llu times for %.2f s, %llu presents and %llu ticks meanwhile",
                      ull(pauses), seconds(paused_ns), ull(presents_while_paused), ull(ticks_while_paused));
    char line[2048];
    std::snprintf(line, sizeof line,
                  "brindlex live: %llu presents, %llu shown (%.2f ms each, %s), %.2f fps (target %u), worst %.2f ms "
                  "late, %llu missed, %llu resyncs; sound %s, %llu callbacks of %d samples, %llu late, mean "
                  "%.3f ms, worst %.3f ms; %llu ticks; text mode %s; credits wait %.3f s, cpu %.1f%%%s; %s\n",
                  ull(presents), ull(pushes), mean(ms(push_total_ns), pushes), video.c_str(), fps, target_fps,
                  ms(worst_late_ns), ull(missed), ull(end.resyncs), sound.c_str(), ull(callbacks), audio_buffer_samples,
                  ull(audio.late.load()), mean(ms(audio.total_ns.load()), callbacks), ms(audio.worst_ns.load()),
                  ull(end.ticks_heard), end.reached_text_mode ? "yes" : "no", seconds(credits_wait_ns), cpu_percent,
                  paused, end.quit ? "quit" : "ended");
    return line;
}
