// Owners of the punch library's C records: allocated with the C allocator, filled with C strings
// of the same allocator, and released through the library, which frees them with free.
#pragma once

#include <pch/punchAPI.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace resdb2xxx::detail {

// A copy the library may free.
inline char* c_string(std::string const& s) {
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

template <class T> T* c_record() {
    auto* p = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

class punch_info {
public:
    punch_info() : info_(c_record<sPunchInfo>()) {}
    punch_info(punch_info const&) = delete;
    punch_info& operator=(punch_info const&) = delete;
    ~punch_info() { pchFreePunchInfo(info_); }
    [[nodiscard]] sPunchInfo* get() const { return info_; }

private:
    sPunchInfo* info_;
};

// The x and y arrays are borrowed from the caller: they are let go of before the record is
// freed, whether the library wrote the record or refused it.
class waveform {
public:
    waveform() : wave_(c_record<sWaveform>()) {}
    waveform(waveform const&) = delete;
    waveform& operator=(waveform const&) = delete;
    ~waveform() {
        wave_->x = nullptr;
        wave_->y = nullptr;
        pchFreeWaveform(wave_);
    }
    [[nodiscard]] sWaveform* get() const { return wave_; }

private:
    sWaveform* wave_;
};

// A list of roots with arrays of its own.
class pz_roots {
public:
    explicit pz_roots(std::size_t n) : roots_(c_record<sPzRoot>()) {
        roots_->num = static_cast<std::int32_t>(n);
        roots_->real = array(n);
        roots_->imag = array(n);
        roots_->qual = array(n);
    }
    pz_roots(pz_roots const&) = delete;
    pz_roots& operator=(pz_roots const&) = delete;
    ~pz_roots() {
        std::free(roots_->real);
        std::free(roots_->imag);
        std::free(roots_->qual);
        std::free(roots_);
    }
    [[nodiscard]] sPzRoot* get() const { return roots_; }

private:
    static double* array(std::size_t n) {
        auto* p = static_cast<double*>(std::calloc(n == 0 ? 1 : n, sizeof(double)));
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    sPzRoot* roots_;
};

} // namespace resdb2xxx::detail
