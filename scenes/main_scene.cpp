#include "scenes/scenes.h"

void run_main_scene() {}
