#include "backends/record/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr double update_interval_seconds = 0.1;

}  // namespace

std::string clock_text(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string progress_text(const ProgressSnapshot& s) {
    const uint64_t total = std::max(s.total, s.done);
    std::string text = std::string(s.phase) + "  " + s.unit + " " + std::to_string(s.done) + " of " +
                       std::to_string(total) + "  " + clock_text(s.elapsed_seconds) + " spent";
    const double spent = s.phase_seconds < 0 ? s.elapsed_seconds : s.phase_seconds;
    // Too early an estimate swings wildly: wait for a second's work or a hundredth of the frames.
    if (s.done > 0 && total > 0 && (spent >= 1.0 || s.done * 100 >= total)) {
        const double left = spent * static_cast<double>(total - s.done) / static_cast<double>(s.done);
        text += ", about " + clock_text(left + 0.5) + " left";
    }
    return text;
}

ProgressLine::ProgressLine(bool enabled, std::FILE* stream) : on(enabled), out(stream), start_ns(steady_ns()) {}

ProgressLine ProgressLine::for_stderr(bool quiet) { return ProgressLine(!quiet && isatty(STDERR_FILENO) == 1, stderr); }

double ProgressLine::elapsed_seconds() const { return static_cast<double>(steady_ns() - start_ns) * 1e-9; }

void ProgressLine::update(const char* phase, uint64_t done, uint64_t total, const char* unit) {
    if (on) update_at(phase, done, total, elapsed_seconds(), unit);
}

bool ProgressLine::update_at(const char* phase, uint64_t done, uint64_t total, double elapsed, const char* unit) {
    if (!on) return false;
    const bool new_phase = !shown || std::strcmp(phase, last.phase) != 0;
    if (new_phase) {
        // The phase before ends on its last update, which the rate may have held back.
        if (shown && !last_was_shown) show(last);
        phase_start = elapsed;
    } else {
        total = std::max(total, last.total);
    }
    last = {phase, done, std::max(total, done), elapsed, elapsed - phase_start, unit};
    last_was_shown = false;
    // A new phase shows at once: there are only four.
    if (!new_phase && elapsed - last_shown < update_interval_seconds) return false;
    last_shown = elapsed;
    show(last);
    return true;
}

void ProgressLine::show(const ProgressSnapshot& snapshot) {
    shown = true;
    last_was_shown = true;
    // Back to the start of the line, the text, then the rest of the old line erased.
    std::fprintf(out, "\r%s\x1b[K", progress_text(snapshot).c_str());
    std::fflush(out);
}

void ProgressLine::clear() {
    if (!on || !shown) return;
    if (!last_was_shown) show(last);
    std::fputs("\r\x1b[K", out);
    std::fflush(out);
    // The next update then counts as a new phase: it draws at once, restarts phase_start and is
    // not held to the old total.
    shown = false;
}
