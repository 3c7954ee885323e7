#include "render/trig.h"

float sin_table[360];
float cos_table[360];

void build_trig_tables() {}
