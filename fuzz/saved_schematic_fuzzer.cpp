// The headless host's saved schematic reader: the input is a saved ".SchDoc". A file is either
// read into a document, whose saved text then reads back to the same text, or refused with an
// sch_file_error, never anything else.
#include <host/headless/sch_document.h>
#include <host/headless/sch_server.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    try {
        auto const document = host::headless::sch_document::from_saved_text(
            text, "/fuzz/x.SchDoc", "/fuzz/x.SchDoc", nullptr);
        std::string const saved = document->saved_text();
        (void)document->dump();
        auto const again = host::headless::sch_document::from_saved_text(saved, "/fuzz/x.SchDoc",
                                                                         "/fuzz/x.SchDoc", nullptr);
        if (again->saved_text() != saved) {
            std::abort();
        }
    } catch (host::headless::sch_file_error const&) {
    }
    return 0;
}
