// Exceptions of the SDF waveform library. Texts begin with the qualified class name.
#pragma once

#include "sgdfapi/export.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace sgdfapi {

class SGDF_API invalid : public std::exception {
public:
    invalid();
    ~invalid() override;
    char const* what() const noexcept override;
    static std::type_info const& csTypeInfo;

protected:
    explicit invalid(std::string message);

private:
    std::string message_;
};

// An SDF file that cannot be written, or read back.
class SGDF_API invalid_file : public invalid {
public:
    invalid_file(std::string const& path, std::string const& reason);
    static std::type_info const& csTypeInfo;
};

} // namespace sgdfapi
