#pragma once
// A video read back to what it shows: a digest of each decoded picture and of all of its decoded
// sound. Two lossless copies that decode alike are the same copy, whatever their bytes.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedDigest {
    int width = 0, height = 0;
    int aspect_num = 0, aspect_den = 1;  // the pixels' shape as players take it
    std::vector<std::string> frames;  // SHA-256 of each picture's visible bytes, in order
    std::string audio_sha256;         // of the decoded samples, 16-bit little-endian as music.wav holds them
    uint64_t samples = 0;
};

// False with a message naming the file if it does not open or decode. Sound that is not 16-bit mono
// is refused: only the lossless copy's is compared this way.
bool digest_video(const std::string& path, DecodedDigest& digest, std::string& error);
