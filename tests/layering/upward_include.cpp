// Built only by the layering tests: below run/, this include must not resolve.
#include "run/run.h"

int probe_uses_run() { return run_demo(); }
