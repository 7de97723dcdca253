// Storage format and byte order of a visualisation file's records.
#pragma once

namespace wavxapi {

// How records are written: numbers as text or as raw little-endian bytes.
enum et_format_type { format_text = 0, format_binary = 1 };

// Byte order of the binary values being read (files are always written little-endian).
enum et_endian_type { endian_big = 0, endian_little = 1 };

} // namespace wavxapi
