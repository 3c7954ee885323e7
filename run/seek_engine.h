#pragma once
// Seeking on the core: one headless run, with no key pressed but the Esc its timing holds down from
// a frame on, takes a snapshot of the core every so many presents and logs every chip write; a seek
// puts the core back at the last snapshot before the moment and runs it on, unseen, to the moment
// itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_seeker.h"

// Measured (bench/README.md): a snapshot every two seconds of presents keeps the frames a seek runs
// unseen few (the chip's copies, seek_chip_copy_every, are machine/chip_timeline.h's).
constexpr uint64_t seek_snapshot_seconds = 2;
inline uint64_t seek_snapshot_every(uint64_t fps) { return fps ? seek_snapshot_seconds * fps : 1; }

class SeekEngine final : public RunSeeker {
public:
    // snapshot_every: presents between two snapshots of the scenes; escape_at: the present Esc is
    // held from, as --escape-at has it (-1: never).
    SeekEngine(uint64_t fps, uint32_t time_of_day, uint64_t snapshot_every, int64_t escape_at = -1);
    ~SeekEngine() override;
    SeekEngine(const SeekEngine&) = delete;
    SeekEngine& operator=(const SeekEngine&) = delete;

    void use_time_of_day(uint32_t seconds) override;
    const RunOutline& outline() override;
    SoughtMoment seek(const Moment& moment) override;
    int resume() override;

    // What the snapshots hold, all told.
    std::size_t snapshot_bytes() const;
    std::size_t snapshot_count() const;

    struct Snapshots;

private:
    void scan();

    uint64_t fps_;
    uint32_t time_of_day_;
    uint64_t every_;
    int64_t escape_at_;
    bool scanned_ = false;
    RunOutline outline_;
    std::unique_ptr<Snapshots> snapshots_;
};

// The sample after the last of a run (Esc held from escape_at on, -1 for never), found by running it
// unseen. The core is left in its start state but for where it looks for the data, which is kept.
uint64_t unbroken_run_end_sample(uint64_t fps, uint32_t time_of_day, int64_t escape_at = -1);
