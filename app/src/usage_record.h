// The run's usage record "__MAIN__": the keys the simulator may write into it, and its copy to
// a file at exit. The record is never sent anywhere: it has no log host.
#pragma once

#include <string>
#include <vector>

namespace voltaic {

// The 20 entry keys the simulator and its plug-ins write, in the order they are allowed.
[[nodiscard]] std::vector<std::string> const& usage_record_keys();

// Marks the keys allowed and sets the record's endpoint (no host, port 5125). Called once by
// the plug-in's init.
void configure_alf();

// Writes "__MAIN__" to the file named by VOLTAIC4_ALF_WRITE_RECORD, when that variable exists.
// A file that cannot be written is reported by the record itself; the exit code is not touched.
void write_usage_record();

// Sets an entry of "__MAIN__".
void set_usage_entry(std::string const& key, std::string const& value);

} // namespace voltaic
