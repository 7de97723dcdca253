// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace osprey::test {

// The constructor creates a directory with a unique name and the destructor deletes the whole
// tree, so one object owns one directory. Copying is deleted because two owners would remove the
// same tree, the first while the second still uses it.
class scratch_dir {
public:
    scratch_dir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "osprey_svc_test.XXXXXX").string();
        // mkdtemp overwrites the six X's in place and needs a zero-terminated buffer; copying the
        // range leaves the terminator out, so it is added by hand.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~scratch_dir() {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the test process.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    scratch_dir(scratch_dir const&) = delete;
    scratch_dir& operator=(scratch_dir const&) = delete;

    [[nodiscard]] std::string const& path() const { return path_; }
    [[nodiscard]] std::string operator/(std::string const& name) const {
        return path_ + "/" + name;
    }

private:
    std::string path_;
};

inline void write_file(std::string const& path, std::string const& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace osprey::test
