#include "render/trig.h"

#include <cmath>

float sin_table[360];
float cos_table[360];

// 3.1415 rather than pi: the tables are slightly off at every quarter turn, and the pictures are made of
// exactly these values.
static double degrees_to_radians(int a) { return a * 3.1415 / 180; }

void build_trig_tables() {
    for (int a = 0; a < 360; ++a) sin_table[a] = static_cast<float>(std::sin(degrees_to_radians(a)));
    for (int a = 0; a < 360; ++a) cos_table[a] = static_cast<float>(std::cos(degrees_to_radians(a)));
}
