// The IBIS files one expander has read, each read at most once. A file's key is its absolute
// path, normalised ("./f.ibs" and "sub/../f.ibs" name one record), in generic form; a
// backslash is an ordinary file-name character here.
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/flattened/ibis_file.h>
#include <granite/language/id.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_EXPANDER_API ibis_cache {
public:
    ibis_cache() = default;
    ibis_cache(ibis_cache const&) = delete;
    ibis_cache& operator=(ibis_cache const&) = delete;

    // The record of the file (never null, valid while the cache lives). The first fetch of a
    // key reads the file when something exists at the path and, when aliases are asked and
    // the language folds names, enters the lower-case aliases of its buffers.
    ibis_file* fetch_ibis_file(std::string const& name, bool aliases,
                               granite::language::et_id language);
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    [[nodiscard]] static std::string key_of(std::string const& name);

private:
    std::unordered_map<std::string, std::unique_ptr<ibis_file>> files_;
    mutable std::mutex lock_;
};

} // namespace granite::circuit::expansion
