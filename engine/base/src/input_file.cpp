#include "voltaic/base/input_file.h"

#include <osprey/os/os.h>

namespace voltaic {

bool read_input_file(std::string const& path, std::string& content,
                     osprey::output::proxy const& channel, char const* missing_id,
                     char const* not_regular_id) {
    std::string why;
    switch (osprey::os::read_regular_file(path, content, &why)) {
    case osprey::os::evReadDone:
        return true;
    case osprey::os::evReadNotRegular:
        channel.do_named_packet(not_regular_id, path, why);
        return false;
    default:
        channel.do_named_packet(missing_id, path);
        return false;
    }
}

} // namespace voltaic
