/*
 * Rewinds or resumes the random sequence exactly, since crt::srand stores the state it is given
 * unchanged.
 */
#include "base/base_state.h"

#include "base/crt_random.h"
#include "base/data_files.h"

void reset_base_state() {
    crt::srand(crt::initial_seed);
    data_directory.clear();
}

void capture_base_state(BaseSnapshot& s) { s.random_state = crt::state(); }

void restore_base_state(const BaseSnapshot& s) { crt::srand(s.random_state); }
