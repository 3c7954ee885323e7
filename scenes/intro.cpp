#include "scenes/scenes.h"

void run_intro_scene() {}
