/*
 * Turns a run of bytes into a length-prefixed payload, raw or as zlib chunks, and back. The
 * writers share one payload path, which hands compressed data to a chunked form that may squeeze
 * chunks on several threads but puts them on the stream strictly in order. The stream readers wrap
 * the stream in a bounded reader and pass on to the versions in detail, which fail when the
 * lengths found do not add up to the n asked for. Level and thread count are process-wide
 * settings, read once at the start of a compressed write.
 */
#include "wavxapi/blocks.h"

#include "blocks_io.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace wavxapi {

namespace {

std::atomic<int> glCompressionLevel{9};
// 0 leaves the choice to the concurrency of the current TBB arena.
std::atomic<int> glCompressionThreads{0};

// One compressed chunk: its zlib bytes, or a failure.
struct compressed_chunk {
    std::unique_ptr<Bytef[]> bytes;
    // The bytes zlib produced, not the room allocated for them.
    uLongf size = 0;
    bool ok = false;
};

// Running out of memory becomes ok == false here, so no bad_alloc escapes from a pipeline stage
// and the callers have one kind of failure to handle.
compressed_chunk compress_chunk(char const* from, std::uint32_t length, int level) {
    compressed_chunk chunk;
    try {
        // The scratch room the format has always used: 1.2 times the chunk and 12 bytes, above
        // zlib's bound.
        uLongf room = static_cast<uLongf>(length) * 6 / 5 + 12;
        // A chunk of 1000 bytes gets room for 1212. The array is left uninitialised because zlib
        // fills it, and compress2 then lowers room to the bytes it used.
        chunk.bytes = std::make_unique_for_overwrite<Bytef[]>(room);
        chunk.ok = compress2(chunk.bytes.get(), &room, reinterpret_cast<Bytef const*>(from), length,
                             level) == Z_OK;
        chunk.size = room;
    } catch (std::bad_alloc const&) {
        chunk.ok = false;
    }
    return chunk;
}

void put_number(std::ostream& out, std::uint64_t value, char after) {
    std::string text = std::to_string(value);
    text += after;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The raw form is the length, a blank and the bytes, so "hello" becomes "5 hello". False comes
// only from compression; a failed stream write shows in the state of out instead.
bool write_payload(std::ostream& out, char const* bytes, std::uint32_t n, bool compress) {
    if (compress) {
        return write_compressed(out, bytes, n);
    }
    put_number(out, n, ' ');
    out.write(bytes, n);
    return true;
}

} // namespace

// Wraps the payload in the marker "1 " and a line feed. On false, part of the record is already in
// the stream, so the caller must treat the output as failed. The readers below start at the
// payload, after the marker.
bool write_block(std::ostream& out, char const* bytes, std::uint32_t n, bool compress) {
    out.write("1 ", 2);
    bool const ok = write_payload(out, bytes, n, compress);
    out.put('\n');
    return ok;
}

bool write_block_buffer(std::ostream& out, char const* bytes, std::uint32_t n, bool compress) {
    return write_payload(out, bytes, n, compress);
}

// Writes the chunk count, then for each chunk its plain length, its packed length and the zlib
// bytes. With n == 0 this is just "0 ", which the reader accepts for an empty destination.
bool write_compressed(std::ostream& out, char const* bytes, std::uint32_t n) {
    // Dividing first and adding one for a remainder avoids the wrap-around that rounding n up
    // would cause near the 32-bit limit.
    std::uint32_t const chunks = n / csChunkBytes + (n % csChunkBytes != 0 ? 1 : 0);
    put_number(out, chunks, ' ');
    int const level = get_compression_level();
    int threads = get_compression_threads();
    if (threads <= 0) {
        threads = tbb::this_task_arena::max_concurrency();
    }
    // All chunks are full except possibly the last, which takes the rest. The subtraction cannot
    // go below zero because i stays below chunks.
    auto const chunk_length = [n](std::uint32_t i) {
        return std::min<std::uint32_t>(csChunkBytes, n - i * csChunkBytes);
    };
    auto const put_chunk = [&out](std::uint32_t length, compressed_chunk const& chunk) {
        put_number(out, length, ' ');
        put_number(out, chunk.size, ' ');
        out.write(reinterpret_cast<char const*>(chunk.bytes.get()),
                  static_cast<std::streamsize>(chunk.size));
    };
    // A single chunk or a single thread gains nothing from the pipeline, so the chunks are
    // compressed and written one by one on this thread.
    if (threads <= 1 || chunks <= 1) {
        for (std::uint32_t i = 0; i < chunks; ++i) {
            compressed_chunk const chunk =
                compress_chunk(bytes + std::size_t{i} * csChunkBytes, chunk_length(i), level);
            if (!chunk.ok) {
                return false;
            }
            put_chunk(chunk_length(i), chunk);
        }
        return true;
    }
    // At most one chunk per thread in flight: chunks compress side by side and are written in
    // order as each is done, so the scratch memory stays one chunk's room per thread.
    std::vector<compressed_chunk> done(chunks);
    // The pipeline orders its stages inside a library the thread checker cannot see into: each
    // stage's use of the shared state is made visible to it under this lock (a few locks per
    // 64 MiB), and so is the end of the pipeline.
    std::mutex handover;
    std::uint32_t next = 0;
    std::atomic<bool> ok{true}; // the first and last stage may run at once on two threads
    auto const take = [&](tbb::flow_control& control) -> std::uint32_t {
        std::lock_guard const lock(handover);
        // A failure noted by the last stage also ends the input, which saves compressing chunks
        // that would not be written. The 0 returned after stop() is ignored by the pipeline.
        if (next == chunks || !ok) {
            control.stop();
            return 0;
        }
        return next++;
    };
    auto const squeeze = [&](std::uint32_t i) {
        compressed_chunk chunk =
            compress_chunk(bytes + std::size_t{i} * csChunkBytes, chunk_length(i), level);
        std::lock_guard const lock(handover);
        done[i] = std::move(chunk);
        return i;
    };
    // Moving the chunk out of done frees its bytes when this call ends. Once ok is false no later
    // chunk is written, so the output holds an unbroken run of leading chunks, fewer than the
    // count promised in front.
    auto const put = [&](std::uint32_t i) {
        compressed_chunk chunk;
        {
            std::lock_guard const lock(handover);
            chunk = std::move(done[i]);
        }
        if (ok && chunk.ok) {
            put_chunk(chunk_length(i), chunk);
        } else {
            ok = false;
        }
    };
    tbb::parallel_pipeline(
        static_cast<std::size_t>(threads),
        tbb::make_filter<void, std::uint32_t>(tbb::filter_mode::serial_in_order, take) &
            tbb::make_filter<std::uint32_t, std::uint32_t>(tbb::filter_mode::parallel, squeeze) &
            tbb::make_filter<std::uint32_t, void>(tbb::filter_mode::serial_in_order, put));
    std::lock_guard const lock(handover);
    return ok.load();
}

bool read_block(std::istream& in, char* destination, std::uint32_t n, bool compressed) {
    detail::record_reader reader(in);
    return reader.usable() && detail::read_block(reader, destination, n, compressed);
}

bool read_compressed(std::istream& in, char* destination, std::uint32_t n) {
    detail::record_reader reader(in);
    return reader.usable() && detail::read_compressed(reader, destination, n);
}

// A level outside 0 to 9 is ignored and the former one stays in force.
void set_compression_level(int level) {
    if (level >= 0 && level <= 9) {
        glCompressionLevel.store(level);
    }
}

int get_compression_level() {
    return glCompressionLevel.load();
}

void set_compression_threads(int threads) {
    glCompressionThreads.store(std::max(0, threads));
}

int get_compression_threads() {
    return glCompressionThreads.load();
}

namespace detail {

// The raw form demands a stored length equal to n; a shorter or longer payload is a failure, not a
// partial read.
bool read_block(record_reader& in, char* destination, std::uint32_t n, bool compressed) {
    if (compressed) {
        return read_compressed(in, destination, n);
    }
    std::uint64_t stored = 0;
    return in.length(stored, n) && stored == n && in.skip() && in.bytes(destination, n);
}

// On false the destination may already hold some unpacked chunks, so the caller must discard it.
bool read_compressed(record_reader& in, char* destination, std::uint32_t n) {
    std::int64_t chunks = 0;
    if (!in.number(chunks) || !in.skip()) {
        return false;
    }
    if (chunks <= 0) {
        return n == 0;
    }
    std::uint64_t total = 0;
    try {
        for (std::int64_t i = 0; i < chunks; ++i) {
            std::uint64_t length = 0;
            std::uint64_t stored = 0;
            // The limits passed along are the room still free in the destination for the plain
            // length and the bytes left in the file for the packed one, so neither the allocation
            // nor the unpacking is sized by an unchecked number.
            if (!in.length(length, n - total) || !in.skip() ||
                !in.length(stored, static_cast<std::uint64_t>(in.left())) || !in.skip()) {
                return false;
            }
            auto packed = std::make_unique_for_overwrite<Bytef[]>(stored);
            if (!in.bytes(packed.get(), stored)) {
                return false;
            }
            // uncompress takes the room through this variable and returns the bytes produced in
            // it; a chunk that unpacks to fewer than announced is refused.
            uLongf unpacked = length;
            if (uncompress(reinterpret_cast<Bytef*>(destination + total), &unpacked, packed.get(),
                           stored) != Z_OK ||
                unpacked != length) {
                return false;
            }
            total += length;
        }
    } catch (std::bad_alloc const&) {
        return false;
    }
    return total == n;
}

} // namespace detail

} // namespace wavxapi
