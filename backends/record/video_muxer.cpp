/*
 * Joins FFmpeg's muxer to a VideoOutput: three callbacks turn its writes, reads and seeks into
 * calls at explicit offsets, with each cursor holding a position and an error message. Packets go
 * from an encoder through EncodedStream::encode to VideoMuxer::write and on to the writer's
 * cursor, while a second cursor over the same output serves read back. The calls run in order:
 * open, the streams, the header, packets, chapters, then the trailer.
 */
#include "backends/record/video_muxer.h"

#include <cerrno>
#include <cstdio>

#include "backends/record/video_encoder.h"

namespace {

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        // avio_context_free leaves the buffer behind. It is freed through io->buffer because
        // FFmpeg may have replaced the one first handed over.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using IoPtr = std::unique_ptr<AVIOContext, IoDeleter>;

// The muxer's view of a VideoOutput: a position in it, and the first failure's message.
struct OutputCursor {
    VideoOutput* output = nullptr;
    uint64_t position = 0;
    std::string error;
};

int cursor_write(void* opaque, uint8_t* data, int size) {
    auto* c = static_cast<OutputCursor*>(opaque);
    if (!c->output->write_at(c->position, data, static_cast<std::size_t>(size), c->error)) return AVERROR(EIO);
    c->position += static_cast<uint64_t>(size);
    return size;
}

int cursor_read(void* opaque, uint8_t* data, int size) {
    auto* c = static_cast<OutputCursor*>(opaque);
    std::size_t got = 0;
    if (!c->output->read_at(c->position, data, static_cast<std::size_t>(size), got, c->error)) return AVERROR(EIO);
    // A custom read must report the end as AVERROR_EOF; a count of 0 is not a valid end mark.
    if (got == 0) return AVERROR_EOF;
    c->position += got;
    return static_cast<int>(got);
}

int64_t cursor_seek(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<OutputCursor*>(opaque);
    const auto size = static_cast<int64_t>(c->output->size());
    int64_t to = offset;
    // AVSEEK_FORCE is only a hint or-ed into whence, so it is masked off first. AVSEEK_SIZE asks
    // for the size and must leave the position alone. With the position at 100, SEEK_CUR and -20
    // give 80; in 1000 bytes, SEEK_END and -8 give 992.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: to = static_cast<int64_t>(c->position) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    c->position = static_cast<uint64_t>(to);
    return to;
}

constexpr int io_buffer_bytes = 1 << 16;

AVIOContext* make_io(OutputCursor& cursor, bool writable) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_bytes));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, io_buffer_bytes, writable ? 1 : 0, &cursor, cursor_read,
                                         writable ? cursor_write : nullptr, cursor_seek);
    // The context takes over the buffer only if it was created.
    if (!io) av_free(buffer);
    return io;
}

// The muxer reads the file back to move its index to the front: through the same output.
struct ReadBack {
    OutputCursor* writer = nullptr;
    OutputCursor cursor;
    IoPtr io;
};

// FFmpeg calls this when it opens the file again by its url. The reader gets its own position from
// 0, so reading does not disturb where the writer stands. *pb is only lent: ReadBack keeps
// ownership until close_reader.
int open_reader(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    auto* r = static_cast<ReadBack*>(format->opaque);
    if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
    r->cursor = OutputCursor{r->writer->output, 0, ""};
    r->io.reset(make_io(r->cursor, false));
    if (!r->io) return AVERROR(ENOMEM);
    *pb = r->io.get();
    return 0;
}

int close_reader(AVFormatContext* format, AVIOContext*) {
    static_cast<ReadBack*>(format->opaque)->io.reset();
    return 0;
}

}  // namespace

// The callbacks and the format hold plain pointers into this struct, so it lives on the heap at a
// fixed address. Members are destroyed in reverse order, the writer's context before the cursor it
// points to.
struct VideoMuxer::Io {
    OutputCursor cursor;
    ReadBack reader;
    IoPtr writer;
};

VideoMuxer::VideoMuxer() : io(std::make_unique<Io>()) {}

VideoMuxer::~VideoMuxer() { avformat_free_context(format); }

bool VideoMuxer::open(VideoOutput& output, const std::string& name, bool as_matroska, std::string& problem) {
    matroska = as_matroska;
    if (!av_check(avformat_alloc_output_context2(&format, nullptr, matroska ? "matroska" : "mp4", nullptr), problem,
                  "cannot set up the container"))
        return false;
    // CUSTOM_IO tells FFmpeg that pb belongs to the caller, here to io->writer.
    format->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    // Wait for both streams however far apart they arrive, so that the file is always interleaved.
    format->max_interleave_delta = 0;
    // The format frees its url itself, so it needs a copy from FFmpeg's allocator.
    format->url = av_strdup(name.c_str());
    io->reader.writer = &io->cursor;
    format->opaque = &io->reader;
    format->io_open = open_reader;
    format->io_close2 = close_reader;
    io->cursor = OutputCursor{&output, 0, ""};
    io->writer.reset(make_io(io->cursor, true));
    if (!io->writer || !format->url) return av_fail(problem, "out of memory");
    format->pb = io->writer.get();
    return true;
}

bool VideoMuxer::wants_global_header() const { return format->oformat->flags & AVFMT_GLOBALHEADER; }

AVStream* VideoMuxer::new_stream() { return avformat_new_stream(format, nullptr); }

bool VideoMuxer::write_header(int64_t timescale, std::string& problem) {
    if (matroska) return av_check(avformat_write_header(format, nullptr), problem, "cannot write the Matroska header");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    av_dict_set_int(&options, "movie_timescale", timescale, 0);
    const int header = avformat_write_header(format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, which is still
    // the caller's to free.
    av_dict_free(&options);
    return av_check(header, problem, "cannot write the MP4 header");
}

bool VideoMuxer::write(AVPacket* packet, std::string& problem) {
    // Takes over the packet's reference and leaves it blank, so the caller can fill the same
    // packet again.
    return av_check(av_interleaved_write_frame(format, packet), problem, "cannot write");
}

bool VideoMuxer::add_chapters(const std::vector<VideoChapter>& chapters, int fps, uint64_t frame_count,
                              std::string& problem) {
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return av_fail(problem, "out of memory");
        // The format owns it from here, and frees it with its title.
        int count = static_cast<int>(format->nb_chapters);
        // av_dynarray_add counts in an int and nb_chapters is unsigned, hence the copy in and out.
        // A failure shows only as a null array.
        av_dynarray_add(&format->chapters, &count, chapter);
        format->nb_chapters = static_cast<unsigned>(count);
        if (!format->chapters) {
            av_free(chapter);
            return av_fail(problem, "out of memory");
        }
        chapter->id = static_cast<int64_t>(i) + 1;
        chapter->time_base = AVRational{1, fps};
        chapter->start = static_cast<int64_t>(chapters[i].first_frame);
        // At 70 fps, with starts 0 and 700 and a frame_count of 2100, the chapters run 0 to 700
        // and 700 to 2100: 10 and 20 seconds.
        chapter->end = static_cast<int64_t>(i + 1 < chapters.size() ? chapters[i + 1].first_frame : frame_count);
        if (av_dict_set(&chapter->metadata, "title", chapters[i].title.c_str(), 0) < 0)
            return av_fail(problem, "out of memory");
    }
    return true;
}

bool VideoMuxer::write_trailer(std::string& problem) {
    if (!av_check(av_write_trailer(format), problem, "cannot complete the video")) return false;
    // avio_flush returns nothing; a failed write shows only in the context's error field and the
    // cursor's message, so both are checked after it.
    avio_flush(io->writer.get());
    if (io->writer->error < 0 || !io->cursor.error.empty()) return av_fail(problem, "cannot write");
    return true;
}

const std::string& VideoMuxer::output_error() const {
    return !io->cursor.error.empty() ? io->cursor.error : io->reader.cursor.error;
}

bool EncodedStream::add_to(VideoMuxer& muxer, std::string& problem) {
    stream = muxer.new_stream();
    if (!stream) return av_fail(problem, "cannot add a stream");
    // Only a request: writing the header may change the stream's time base, which is why encode
    // rescales each packet.
    stream->time_base = codec->time_base;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = codec->framerate;
        stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    }
    return av_check(avcodec_parameters_from_context(stream->codecpar, codec.get()), problem, "stream parameters");
}

bool EncodedStream::encode(const AVFrame* frame, VideoMuxer& muxer, std::string& problem) {
    if (!av_check(avcodec_send_frame(codec.get(), frame), problem, "encoding failed")) return false;
    for (;;) {
        const int got = avcodec_receive_packet(codec.get(), packet.get());
        // EAGAIN means the encoder wants another frame, and EOF that it is drained after a null
        // one. One frame may yield no packet or several.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (!av_check(got, problem, "encoding failed")) return false;
        // From the encoder's units to the stream's: time 7 in 1/70 s becomes 100 if the stream
        // counts in 1/1000 s.
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ++packets_written;
        if (!muxer.write(packet.get(), problem)) return false;
    }
}
