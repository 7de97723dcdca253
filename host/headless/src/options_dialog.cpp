/*
 * Runs a line-based script against registered options pages, with in-memory controls in place of a
 * visible form. Pages are registered with a factory, and an "open" line calls that factory, which
 * creates the page's controls through a callback into the dialog. Later lines read or change those
 * shared controls, or call the open page and its data manager, so they need a successful "open"
 * first. Results go to the output stream, while failures leave as exceptions that end the run at
 * that line.
 */
#include "host/headless/options_dialog.h"

#include <host/platform/ini_file.h>

#include <algorithm>
#include <charconv>
#include <sstream>

namespace host::headless {

namespace sdk = host::sdk;
using host::platform::equal_no_case;

namespace {

std::string trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    // The cast matters where char is signed: bytes above 127, as in UTF-8 text, would otherwise
    // compare as negative and be trimmed like blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

// Turns a failed status into an exception, so the callers in run_line need no error branches; the
// text in what names the failed step in the message.
void check(sdk::et_status status, char const* what) {
    if (status != sdk::et_status::ok) {
        throw options_operation_error(std::string("the page's ") + what + " failed");
    }
}

} // namespace

// A control that holds its value and states; events are never raised without a user.
class options_dialog::control : public sdk::IControl {
public:
    explicit control(std::string name) : name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    std::string Value() const override { return value_; }
    void SetValue(std::string_view value) override { value_ = value; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    // The callback is dropped, so a value set by a script line does not notify whoever subscribed.
    void OnChange(std::function<void()>) override {}

private:
    std::string name_, value_;
    bool enabled_ = true;
    bool visible_ = true;
};

void options_dialog::RegisterOptionsPage(std::string_view name, sdk::TOptionsPageFactory factory) {
    // Names are unique regardless of case. Registering a known name again swaps only its factory;
    // the entry keeps its position and its first spelling, and a page already open stays as it is.
    for (page_entry& p : pages_) {
        if (equal_no_case(p.name, name)) {
            p.factory = std::move(factory);
            return;
        }
    }
    pages_.push_back({std::string(name), std::move(factory)});
}

std::vector<std::string> options_dialog::page_names() const {
    std::vector<std::string> names;
    for (page_entry const& p : pages_) {
        names.push_back(p.name);
    }
    return names;
}

void options_dialog::clear() {
    // The page goes first, while the controls it was built with and the factory that made it still
    // exist.
    page_.reset();
    controls_.clear();
    pages_.clear();
}

// Guards the commands that need a page: throwing here spares them a null check and reports a
// script mistake rather than a failed operation.
sdk::IOptionsPage& options_dialog::open_page() const {
    if (!page_) {
        throw options_script_error("no page is open");
    }
    return *page_;
}

void options_dialog::run(std::string_view script, std::string const& documents_path,
                         std::ostream& out) {
    std::istringstream lines{std::string(script)};
    std::string line;
    // Counting starts at 1 and includes blank and comment lines, so the number in an error matches
    // the line in the script.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string const text = trim(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        try {
            // The two error types are caught separately so that each keeps its type when the line
            // number is put in front. Other exceptions pass through unchanged, and in every case
            // the remaining lines are not run.
            run_line(text, documents_path, out);
        } catch (options_script_error const& e) {
            throw options_script_error("line " + std::to_string(number) + ": " + e.what());
        } catch (options_operation_error const& e) {
            throw options_operation_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
}

void options_dialog::run_line(std::string const& text, std::string const& documents_path,
                              std::ostream& out) {
    // The text arrives trimmed and not empty, so the word has at least one character. For "set
    // size = 4" the word is "set" and the rest, trimmed again, is "size = 4"; without a space the
    // rest is empty.
    std::size_t const blank = text.find(' ');
    std::string const word = text.substr(0, blank);
    std::string const rest = blank == std::string::npos ? "" : trim(text.substr(blank + 1));
    if (word == "pages") {
        for (page_entry const& p : pages_) {
            out << "page " << p.name << "\n";
        }
    } else if (word == "open") {
        auto it = std::find_if(pages_.begin(), pages_.end(), [&rest](page_entry const& p) {
            return equal_no_case(p.name, rest);
        });
        // An entry with an empty factory is reported like an unknown name, before the current page
        // is touched, so that page stays open for a caller that catches the error.
        if (it == pages_.end() || !it->factory) {
            throw options_script_error("no page " + rest);
        }
        // The old page and its controls must go before the factory runs, because the callback
        // appends to the same list. If the factory then returns null, no page is open.
        page_.reset();
        controls_.clear();
        page_ = it->factory([this](std::string_view name) -> std::shared_ptr<sdk::IControl> {
            // The list and the page share ownership of each control; the list is how "set" and
            // "show" reach it later.
            controls_.push_back(std::make_shared<control>(std::string(name)));
            return controls_.back();
        });
        if (!page_) {
            throw options_script_error("the page " + rest + " was not made");
        }
        page_->SetStateControls();
    } else if (word == "set") {
        std::size_t const eq = rest.find('=');
        std::string const name = trim(rest.substr(0, eq));
        (void)open_page();
        // Control names must match exactly, case included, unlike page names. With duplicates, the
        // first one created is taken.
        auto it = std::find_if(controls_.begin(), controls_.end(),
                               [&name](auto const& c) { return c->Name() == name; });
        // A missing '=' has to be rejected before the value is cut out: npos + 1 wraps to 0, and
        // the whole rest would become the value.
        if (eq == std::string::npos || it == controls_.end()) {
            throw options_script_error("no control " + name);
        }
        (*it)->SetValue(trim(rest.substr(eq + 1)));
    } else if (word == "show") {
        (void)open_page();
        // Controls appear in the order the page created them, and hidden ones are listed too, with
        // a marker.
        for (auto const& c : controls_) {
            out << "control " << c->Name() << " = " << c->Value() << (c->Visible() ? "" : " hidden")
                << "\n";
        }
    } else if (word == "modified") {
        out << "modified " << (open_page().GetModified() ? "true" : "false") << "\n";
    } else if (word == "defaults") {
        open_page().SetDefaultState();
    } else if (word == "apply") {
        open_page().GetStateControls();
    } else if (word == "export" || word == "import" || word == "import-version" ||
               word == "import-registry") {
        auto manager = open_page().OptionsFormDataManager();
        if (!manager) {
            throw options_operation_error("page has no data manager");
        }
        if (word == "export") {
            std::vector<std::string> files;
            check(manager->SaveSettingsToFiles(files), "export");
            for (std::string const& f : files) {
                out << "exported " << f << "\n";
            }
        } else if (word == "import") {
            std::vector<std::string> files;
            std::size_t begin = 0;
            // Splits at '|' and trims each part. For "a | b" (size 5) the parts end at 2 and 5,
            // giving "a" and "b", then begin is 6 and the loop stops. The <= keeps an empty last
            // part, so an empty rest yields one empty name.
            while (begin <= rest.size()) {
                std::size_t const end = std::min(rest.find('|', begin), rest.size());
                files.push_back(trim(rest.substr(begin, end - begin)));
                begin = end + 1;
            }
            check(manager->LoadSettingsFromFiles(files, documents_path), "import");
        } else if (word == "import-version") {
            int version = 0;
            auto const [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
            // The whole text must be a number that fits an int: "12x" stops at the x and is
            // refused, and an overflowing value sets ec.
            if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) {
                throw options_script_error("bad version " + rest);
            }
            check(manager->LoadSettingsFromPreviousVersion(version), "import");
        } else {
            check(manager->LoadSettingsFromPreR10DXPPrefs(rest, ""), "import");
        }
    } else {
        throw options_script_error("unknown word " + word);
    }
}

} // namespace host::headless
