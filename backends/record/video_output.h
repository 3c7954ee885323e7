#pragma once
// Where an MP4's bytes go. The muxer writes it front to back, goes back to fill in sizes, and at
// the end reads it again to move the index to the front.
#include <cstddef>
#include <cstdint>
#include <string>

struct VideoOutput {
    virtual ~VideoOutput() = default;
    virtual bool write_at(uint64_t offset, const void* data, std::size_t size, std::string& error) = 0;
    // Up to `size` bytes; fewer only at the end of what was written.
    virtual bool read_at(uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error) = 0;
    virtual uint64_t size() const = 0;
    // For messages: the file's path.
    virtual std::string name() const = 0;
};

// A plain file, created or emptied; for tools and tests.
class FileVideoOutput final : public VideoOutput {
public:
    bool create(const std::string& path, std::string& error);
    ~FileVideoOutput() override;
    bool write_at(uint64_t offset, const void* data, std::size_t size, std::string& error) override;
    bool read_at(uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error) override;
    uint64_t size() const override { return extent; }
    std::string name() const override { return path; }
    bool close(std::string& error);

private:
    std::string path;
    int fd = -1;
    uint64_t extent = 0;
};
