/*
 * Keeps help topics by name and prints one of them or a list of names and titles. Topics come from
 * add_topic or from XML files whose helptopics root holds topic elements. The mutex guards only
 * the making and deleting of the shared instance, so loading and printing need their own order.
 */
#include "osprey/help.h"

#include "directory_files.h"
#include "osprey/output/proxy.h"
#include "osprey/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <iomanip>
#include <mutex>

namespace osprey {

namespace {
std::mutex lock;
help* csInstance = nullptr;

// A missing attribute and an empty one both give an empty string. The library returns an allocated
// copy, which must go back through its own free function.
std::string prop(xml::calls const& x, xmlNode* n, char const* name) {
    xmlChar* v = x.get_prop(n, reinterpret_cast<xmlChar const*>(name));
    if (!v)
        return "";
    std::string s(reinterpret_cast<char const*>(v));
    x.free(v);
    return s;
}

std::string content(xml::calls const& x, xmlNode* n) {
    xmlChar* v = x.node_content(n);
    if (!v)
        return "";
    std::string s(reinterpret_cast<char const*>(v));
    x.free(v);
    // Drop the indentation of the first and last lines of the element.
    auto b = s.find_first_not_of(" \t\r\n");
    // Text of "\n  Use -v.\n" becomes "Use -v."; blank text has no first position and gives an
    // empty string.
    auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
} // namespace

help& help::instance() {
    std::lock_guard g(lock);
    if (!csInstance)
        csInstance = new help();
    return *csInstance;
}

void help::shutdown() {
    std::lock_guard g(lock);
    delete csInstance;
    csInstance = nullptr;
}

void help::add_topic(std::string const& name, std::string const& title, std::string const& text) {
    topics_[name] = topic{title, text};
}

// Topics are added only after the root element has been checked, so a rejected file changes
// nothing.
bool help::load_file(std::string const& path) {
    auto const& x = xml::library();
    // The parser's own messages are turned off because the warning packet below reports the
    // failure; network access is off too.
    xmlDoc* doc = x.read_file(path.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlNode* root = doc ? x.root_element(doc) : nullptr;
    if (!root || x.compare(root->name, reinterpret_cast<xmlChar const*>("helptopics")) != 0) {
        output::proxy("osprey/warn").do_named_packet("OSPREY-9", path);
        if (doc)
            x.free_doc(doc);
        return false;
    }
    for (xmlNode* n = root->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE ||
            x.compare(n->name, reinterpret_cast<xmlChar const*>("topic")) != 0)
            continue;
        std::string name = prop(x, n, "name");
        // The name is the key for look-up, so a topic without one is skipped and the rest still
        // load.
        if (name.empty())
            continue;
        add_topic(name, prop(x, n, "title"), content(x, n));
    }
    x.free_doc(doc);
    return true;
}

// A file that fails does not stop the others. A topic name met again replaces the earlier topic.
void help::load_directories(std::vector<std::string> const& dirs) {
    for (auto const& f : detail::files_with_extension(dirs, ".xml"))
        load_file(f);
}

bool help::print_topic(std::ostream& os, std::string const& name) const {
    auto it = topics_.find(name);
    if (it == topics_.end())
        return false;
    if (!it->second.title.empty())
        os << it->second.title << "\n\n";
    os << it->second.text << '\n';
    return true;
}

// The first pass finds the longest name so that the titles line up: with "run" and "output" the
// column is 6 + 2 = 8 wide.
void help::print_topics(std::ostream& os) const {
    std::size_t w = 0;
    for (auto const& [n, t] : topics_)
        w = std::max(w, n.size());
    for (auto const& [n, t] : topics_)
        os << std::left << std::setw(static_cast<int>(w) + 2) << n << t.title << '\n';
}

} // namespace osprey
