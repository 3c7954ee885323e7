#pragma once
// brindlex --verify OUT: the record in OUT checked against its manifest, then made again with its
// options on its data and compared byte for byte.
#include "app/options.h"

// One line per problem on standard output, naming the file, and a last line with the counts.
// 0 when all holds, 1 when something differs, 2 when OUT cannot be checked at all.
int verify_record(const Options& options, int (*run_demo)());
