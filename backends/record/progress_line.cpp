#include "backends/record/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr double update_interval_seconds = 0.1;

}  // namespace

const char* phase_name(RecordPhase phase) {
    switch (phase) {
    case RecordPhase::intro: return "intro";
    case RecordPhase::main_scene: return "main scene";
    case RecordPhase::credits: return "credits";
    case RecordPhase::encoding: return "encoding";
    }
    return "";
}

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
    std::string text = std::string(phase_name(s.phase)) + "  frame " + std::to_string(s.done) + " of " +
                       std::to_string(total) + "  " + clock_text(s.elapsed_seconds) + " spent";
    // Too early an estimate swings wildly: wait for a second's work or a hundredth of the frames.
    if (s.done > 0 && total > 0 && (s.elapsed_seconds >= 1.0 || s.done * 100 >= total)) {
        const double left = s.elapsed_seconds * static_cast<double>(total - s.done) / static_cast<double>(s.done);
        text += ", about " + clock_text(left + 0.5) + " left";
    }
    return text;
}

ProgressLine::ProgressLine(bool enabled, std::FILE* stream) : on(enabled), out(stream), start_ns(steady_ns()) {}

ProgressLine ProgressLine::for_stderr(bool quiet) { return ProgressLine(!quiet && isatty(STDERR_FILENO) == 1, stderr); }

double ProgressLine::elapsed_seconds() const { return static_cast<double>(steady_ns() - start_ns) * 1e-9; }

void ProgressLine::update(RecordPhase phase, uint64_t done, uint64_t total) {
    if (on) update_at(phase, done, total, elapsed_seconds());
}

bool ProgressLine::update_at(RecordPhase phase, uint64_t done, uint64_t total, double elapsed) {
    // A new phase shows at once: there are only four.
    if (!on || (shown && phase == last_phase && elapsed - last_shown < update_interval_seconds)) return false;
    last_shown = elapsed;
    last_phase = phase;
    shown = true;
    // Back to the start of the line, the text, then the rest of the old line erased.
    std::fprintf(out, "\r%s\x1b[K", progress_text({phase, done, total, elapsed}).c_str());
    std::fflush(out);
    return true;
}

void ProgressLine::clear() {
    if (!on || !shown) return;
    std::fputs("\r\x1b[K", out);
    std::fflush(out);
    shown = false;
}
