// What the processor and the system say about the machine.
#pragma once

namespace host::platform {

// Whether the processor answers CPUID (always on x86-64; false on other processors).
[[nodiscard]] bool cpuid_available();
// The highest basic (leaf 0) and extended (leaf 0x80000000) CPUID leaves; 0 without CPUID.
[[nodiscard]] unsigned highest_basic_leaf();
[[nodiscard]] unsigned highest_extended_leaf();
// Bit 29 of EDX of leaf 0x80000001 (long mode); false when that leaf is not there.
[[nodiscard]] bool cpuid_long_mode_bit();
// The number of processors online, at least 1.
[[nodiscard]] int online_processor_count();

} // namespace host::platform
