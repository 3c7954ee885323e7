#include "platform/opl2/opl2.h"

#include <cstring>

struct Opl2::Core {};

Opl2::Opl2() : core(std::make_unique<Core>()) {}
Opl2::~Opl2() = default;
void Opl2::write(uint8_t, uint8_t) {}
void Opl2::render(int16_t* out, std::size_t samples) { std::memset(out, 0, samples * sizeof(int16_t)); }
