#include "platform/sdl/live_backend.h"

#include <cstdio>

int run_live(const Options&) {
    std::fprintf(stderr, "brindlex: no display backend in this build; use --record OUT\n");
    return 2;
}
