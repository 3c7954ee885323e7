#pragma once
// brindlex --look T OUT: the views of one moment as files in a new folder OUT.
#include "app/options.h"

// 0 when OUT holds the views, 2 when the moment or OUT cannot be used, 1 when a file cannot be written.
int write_look(const Options& options);
