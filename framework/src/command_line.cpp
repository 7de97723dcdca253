/*
 * Keeps one process-wide registry of Boost.Program_options groups, parses the command line against
 * it and answers typed or textual queries. Groups are added first; parse() then merges the listed,
 * hidden and unlisted ones into one description, and the accessors read the map it stores. Help
 * shows the listed groups, adds the hidden ones on request and leaves out the unlisted ones.
 * pre_parse() does not touch that state: it picks out just the plug-in and message directory
 * options, so it can run before the other groups are added.
 */
#include "osprey/command_line.h"

#include "osprey/exceptions.h"
#include "osprey/output/proxy.h"

#include <mutex>
#include <sstream>

namespace po = boost::program_options;

namespace osprey {

namespace {
std::mutex lock;
command_line* csInstance = nullptr;

// Options must be spelled out in full: --plugin_p is an unknown option to parse() and is passed
// over by pre_parse(), so both agree on what was given.
constexpr int style =
    po::command_line_style::default_style & ~po::command_line_style::allow_guessing;

// Drops the program name, which the parser would take for an argument: {prog, --help} becomes
// {--help}. An empty list is returned as it is, because begin() + 1 would step past its end.
std::vector<std::string> tail(std::vector<std::string> const& args) {
    return args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
}

// Shared by the constructor and pre_parse(), so the early and the full parse accept the same
// plug-in options.
po::options_description plugin_group() {
    po::options_description g("Plug-in options");
    g.add_options()("plugin", po::value<std::vector<std::string>>()->composing(),
                    "Load a plug-in by name (repeatable).")(
        "plugin_path", po::value<std::vector<std::string>>()->composing(),
        "Directory searched for plug-ins before the installation's plugins directory "
        "(repeatable).");
    return g;
}
} // namespace

command_line::command_line() {
    po::options_description general("General options");
    general.add_options()("help", po::bool_switch(), "Print the usage and the main options.")(
        "helpfull", po::bool_switch(), "Print the usage and every option.")(
        "helptopic", po::value<std::string>(),
        "Print one help topic.")("helptopics", po::bool_switch(), "List the help topics.")(
        "exitcode", po::value<int>(), "Print the meaning of one exit code.")(
        "exitcodes", po::bool_switch(), "Print every exit code and its meaning.")(
        "version", po::bool_switch(), "Print the program name and version.")(
        "numcpus", po::value<std::uint64_t>(), "Number of processors to use.")(
        "tmpdir", po::value<std::string>(),
        "Directory under which the run's temporary directory is made.")(
        "msgdir", po::value<std::vector<std::string>>()->composing(),
        "Additional message catalogue directory.")(
        "define,D", po::value<std::vector<std::string>>()->composing(),
        "Set an option: -D name=value.");
    listed_.push_back(general);
    listed_.push_back(plugin_group());
    po::options_description debug("Debug options");
    debug.add_options()("ospdebug", po::value<std::string>(), "Framework debug selection.")(
        "ospdebugcfg", po::value<std::string>(), "Framework debug configuration file.");
    hidden_.push_back(debug);
}

command_line& command_line::instance() {
    std::lock_guard g(lock);
    if (!csInstance)
        csInstance = new command_line();
    return *csInstance;
}

// Ends the life of the object instance() has handed out, so no reference to it may be used
// afterwards. A later instance() call builds a new one with only the constructor's groups; added
// groups and parsed values are gone.
void command_line::shutdown() {
    std::lock_guard g(lock);
    delete csInstance;
    csInstance = nullptr;
}

void command_line::add_group(po::options_description const& group) {
    listed_.push_back(group);
}
void command_line::add_hidden_group(po::options_description const& group) {
    hidden_.push_back(group);
}
void command_line::add_unlisted_group(po::options_description const& group) {
    unlisted_.push_back(group);
}

command_line::pre_read command_line::pre_parse(std::vector<std::string> const& args) {
    po::options_description d;
    d.add(plugin_group());
    d.add_options()("msgdir", po::value<std::vector<std::string>>()->composing(), "");
    pre_read out;
    try {
        po::variables_map vm;
        auto parsed =
            po::command_line_parser(tail(args)).options(d).style(style).allow_unregistered().run();
        po::store(parsed, vm);
        if (vm.count("plugin"))
            out.plugins = vm["plugin"].as<std::vector<std::string>>();
        if (vm.count("plugin_path"))
            out.plugin_path = vm["plugin_path"].as<std::vector<std::string>>();
        if (vm.count("msgdir"))
            out.msgdirs = vm["msgdir"].as<std::vector<std::string>>();
    } catch (po::error const&) {
        // The full parse reports malformed options.
    }
    return out;
}

void command_line::parse(std::vector<std::string> const& args) {
    po::options_description all;
    for (auto const& g : listed_)
        all.add(g);
    for (auto const& g : hidden_)
        all.add(g);
    for (auto const& g : unlisted_)
        all.add(g);
    // Parsed into a local map first: when store() or notify() throws, values_ keeps the result of
    // the last successful parse.
    po::variables_map vm;
    po::store(
        po::command_line_parser(tail(args)).options(all).positional(positional_).style(style).run(),
        vm);
    po::notify(vm);
    values_ = std::move(vm);
}

// True for defaulted options too: a bool_switch such as help defaults to false, so after a parse
// it is present even when not given, and its value has to be read.
bool command_line::has_option(std::string const& name) const {
    return values_.count(name) != 0;
}

template <class T> T command_line::get_option_as(std::string const& name) const {
    auto it = values_.find(name);
    if (it == values_.end() || it->second.empty())
        throw invalid_option(name);
    try {
        // The type must be the declared one, as no numeric conversion takes place: numcpus is
        // declared std::uint64_t, so asking for it as int throws invalid_option_type even for the
        // value 4.
        return it->second.as<T>();
    } catch (boost::bad_any_cast const&) {
        output::proxy("osprey/error")
            .output("Incorrect data type when getting command line argument: " + name);
        throw invalid_option_type();
    }
}

std::string command_line::get_option_text(std::string const& name) const {
    auto it = values_.find(name);
    if (it == values_.end() || it->second.empty())
        return "";
    // The pointer form of any_cast gives null on a mismatch instead of throwing, so the types can
    // be tried in turn. A list yields its last element: -D a=1 -D b=2 reads as b=2. A type not
    // tried here yields an empty string.
    auto const& v = it->second.value();
    std::ostringstream os;
    if (auto s = boost::any_cast<std::string>(&v))
        return *s;
    if (auto b = boost::any_cast<bool>(&v))
        return *b ? "true" : "false";
    if (auto i = boost::any_cast<int>(&v))
        os << *i;
    else if (auto d = boost::any_cast<double>(&v))
        os << *d;
    else if (auto u = boost::any_cast<std::uint64_t>(&v))
        os << *u;
    else if (auto l = boost::any_cast<std::vector<std::string>>(&v))
        return l->empty() ? "" : l->back();
    return os.str();
}

std::vector<std::string> command_line::get_defines() const {
    auto it = values_.find("define");
    if (it == values_.end() || it->second.empty())
        return {};
    return it->second.as<std::vector<std::string>>();
}

void command_line::print_help(std::ostream& os, std::string const& program, bool full,
                              std::string const& version) const {
    if (!version.empty())
        os << program << " - v" << version << "\n\n";
    os << "Usage: " << program << (usage_.empty() ? "" : " ") << usage_ << "\n\n";
    for (auto const& g : listed_)
        os << g << '\n';
    if (full)
        for (auto const& g : hidden_)
            os << g << '\n';
}

// The template's body is in this source file, so other sources can link only to the types
// instantiated here.
template bool command_line::get_option_as<bool>(std::string const&) const;
template int command_line::get_option_as<int>(std::string const&) const;
template double command_line::get_option_as<double>(std::string const&) const;
template std::uint64_t command_line::get_option_as<std::uint64_t>(std::string const&) const;
template std::string command_line::get_option_as<std::string>(std::string const&) const;
template std::vector<std::string>
command_line::get_option_as<std::vector<std::string>>(std::string const&) const;

} // namespace osprey
