// The browser build's entry. The page passes the hooks of its address (?seed=N&fps=N...) as
// arguments "name=value", or "name" for a hook without a value; hooks it does not know are the
// page's own business and are left alone.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "backends/web/web_backend.h"
#include "base/data_files.h"
#include "run/parse_number.h"
#include "run/run.h"

namespace {

// One hook; false with a one-line message when its value will not do.
bool take_hook(const std::string& hook, WebOptions& web, std::string& error) {
    const std::size_t equals = hook.find('=');
    const std::string name = hook.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : hook.substr(equals + 1);
    auto number = [&](auto& target, auto low, auto high, const std::string& what) {
        if (parse_number(value, low, high, target)) return true;
        error = "?" + name + "=" + value + " is not " + what;
        return false;
    };
    auto range = [](auto low, auto high) {
        return "a number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    if (name == "seed") {
        web.timing.has_seed = true;
        return number(web.timing.seed, uint16_t{0}, uint16_t{65535}, range(0, 65535));
    }
    if (name == "fps") return number(web.timing.fps, uint32_t{0}, uint32_t{10000}, range(0, 10000));
    if (name == "escape-at")
        return number(web.timing.escape_at, int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}, "a frame number");
    if (name == "mute") web.no_sound = true;
    if (name == "check") web.check = true;
    if (name == "virtual") web.virtual_time = web.no_sound = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    WebOptions web;
    std::string error;
    for (int i = 1; i < argc; ++i)
        if (!take_hook(argv[i], web, error)) {
            std::fprintf(stderr, "brindlex: %s\n", error.c_str());
            EM_ASM({ BrindlexPage.ended(2, 0, 0, 0); });
            return 2;
        }
    // The page has put the data files it fetched here.
    data_directory = "/data";
    return run_web(web, run_demo);
}
