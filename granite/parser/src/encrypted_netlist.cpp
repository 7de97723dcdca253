#include "file_check.h"

#include "granite/parser/channels.h"
#include "granite/parser/netlist.h"
#include "messages.h"

#include <osprey/encryption.h>

#include <algorithm>
#include <exception>

namespace granite::parser::detail {

bool read_encrypted(netlist& record) {
    // The pass phrase is the deployment's secret (its protected configuration), never a value
    // of the code; it is not kept beyond the reader.
    std::string pass_phrase;
    try {
        pass_phrase = osprey::encryption::deployment_pass_phrase();
    } catch (std::exception const& e) {
        send(nsErrorChannel, "PARSER-32", e.what());
        return false;
    }
    osprey::encryption::buffer reader(pass_phrase);
    std::fill(pass_phrase.begin(), pass_phrase.end(), '\0');

    if (!reader.read_encrypted_file(record.get_path())) {
        return false;
    }
    if (reader.has_header_value("parser")) {
        record.set_parser(reader.get_header_value("parser"));
    }
    record.set_text(reader.get_text());
    record.set_protected_text(true);
    record.clear_unique_name();
    return true;
}

} // namespace granite::parser::detail
