// The host's preferences dialog without a screen: the pages the modules registered, made with
// controls that only hold their values, and driven by the lines of a script as a user would:
//
//   pages                       prints "page NAME" for each registered page
//   open NAME                   makes the page and fills its controls from its settings
//   set CONTROL = VALUE         types into a control of the open page ("True"/"False" for boxes)
//   show                        prints "control NAME = VALUE" for each, " hidden" when hidden
//   modified                    prints "modified true" or "modified false"
//   defaults                    the page's default state
//   apply                       writes the controls back into the settings
//   export                      the page's settings files; prints "exported PATH" for each
//   import FILE|FILE...         reads the page's settings from the listed files
//   import-version N            reads an earlier version's settings from the registry
//   import-registry PATH        reads the settings of the registry path of an older version
//
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <host/sdk/controls.h>
#include <host/sdk/options.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host::headless {

// A line the dialog cannot follow: an unknown word, page or control, or no page open.
class options_script_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A page's export or import that reported failure.
class options_operation_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class options_dialog : public host::sdk::IOptionsDialog {
public:
    void RegisterOptionsPage(std::string_view name,
                             host::sdk::TOptionsPageFactory factory) override;
    // Registered names in registration order.
    [[nodiscard]] std::vector<std::string> page_names() const;

    // Runs the script's lines, printing into out; documents_path is handed to imports.
    // Raises options_script_error or options_operation_error with "line N: " first.
    void run(std::string_view script, std::string const& documents_path, std::ostream& out);

    // Drops the open page and the registered factories (before the modules go).
    void clear();

private:
    class control;
    struct page_entry {
        std::string name;
        host::sdk::TOptionsPageFactory factory;
    };

    void run_line(std::string const& line, std::string const& documents_path, std::ostream& out);
    [[nodiscard]] host::sdk::IOptionsPage& open_page() const;

    std::vector<page_entry> pages_;
    std::shared_ptr<host::sdk::IOptionsPage> page_;
    std::vector<std::shared_ptr<control>> controls_;
};

} // namespace host::headless
