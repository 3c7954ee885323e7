#include "platform/record/record_audio.h"

void RecordAudio::write(uint8_t reg, uint8_t value) { writes.push_back({clock.now, reg, value}); }

bool RecordAudio::finish(const std::string&, uint64_t, std::string&) { return true; }
