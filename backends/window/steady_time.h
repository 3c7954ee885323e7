/*
 * Readings and sleeps share one clock whose epoch is arbitrary, so a deadline is a steady_now_ns()
 * reading plus a duration, never a calendar time.
 */
#pragma once
// The window's time base: nanoseconds on the steady clock.
#include <chrono>
#include <cstdint>
#include <thread>

inline uint64_t steady_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A deadline already past returns without sleeping.
inline void sleep_until_ns(uint64_t t_ns) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t_ns)));
}

inline void sleep_for_ns(uint64_t duration_ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(duration_ns)); }
