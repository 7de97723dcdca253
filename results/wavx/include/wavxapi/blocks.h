// The raw value blocks of binary records. A payload of n bytes is either "n", a blank and the
// bytes, or, compressed, the chunk count K, a blank, and per chunk of at most 64 MiB its length
// L, a blank, its zlib length C, a blank and the C bytes. A block is the marker "1", a blank,
// a payload and a line feed; a buffer (one string of a record) is the payload alone.
//
// Compression runs at a settable zlib level (9 by default; the level is not part of the format)
// and compresses the chunks of a large block side by side, giving the same bytes whatever the
// thread count.
#pragma once

#include "wavxapi/export.h"

#include <cstdint>
#include <iosfwd>

namespace wavxapi {

inline constexpr std::uint32_t csChunkBytes = 67108864; // 2^26

// Writes the block; false when compression failed (what was written stays in the stream).
WAVX_API bool write_block(std::ostream& out, char const* bytes, std::uint32_t n, bool compress);
WAVX_API bool write_block_buffer(std::ostream& out, char const* bytes, std::uint32_t n,
                                 bool compress);
// The compressed payload; false on a zlib error or when no scratch memory could be had.
WAVX_API bool write_compressed(std::ostream& out, char const* bytes, std::uint32_t n);

// Reads a payload of exactly n bytes into destination (the marker and the closing line feed are
// the caller's). False when the stored length is not n, the chunks do not add up to n, a chunk
// does not decompress to its length, or the stream ends first; nothing beyond what the stream
// still holds is allocated.
WAVX_API bool read_block(std::istream& in, char* destination, std::uint32_t n, bool compressed);
WAVX_API bool read_compressed(std::istream& in, char* destination, std::uint32_t n);

// zlib level of compressed blocks, 0 (stored) to 9 (smallest, the default); other values are
// ignored.
WAVX_API void set_compression_level(int level);
WAVX_API int get_compression_level();
// How many chunks of one block are compressed at once: 0 (the default) as many as the task
// scheduler runs threads, 1 one after another.
WAVX_API void set_compression_threads(int threads);
WAVX_API int get_compression_threads();

} // namespace wavxapi
