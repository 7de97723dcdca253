/*
 * Reads and writes a project as an XML file and reports failures as project_error. Reading goes
 * from the file's bytes through an XML tree to a plain project_file with an absolute path and
 * output folder. Writing builds a fresh tree from a project_file, turns it into UTF-8 text and
 * moves a finished file over the old one. Storing one output parameter edits the tree of the
 * existing file and skips project_file, so elements and comments that project_file has no place
 * for are kept. Unique pointers hold trees and buffers, so a throw still frees them.
 */
#include "host/headless/project_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace host::headless {

namespace {

// A missing attribute and an empty one both come back as an empty string; a caller that must tell
// them apart asks xmlHasProp first, as the parameter loop in parse_project_text does.
std::string attribute(xmlNode* node, char const* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<xmlChar const*>(name));
    if (!value) {
        return {};
    }
    // xmlGetProp hands over a copy that the caller owns, so the text is copied out before xmlFree
    // releases it.
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return text;
}

// Child lists also hold the whitespace and comments between elements, so the node type is tested
// along with the name. The name is compared with case.
bool is(xmlNode* node, char const* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<xmlChar const*>(name)) == 0;
}

// Takes just these five spellings; an absent attribute arrives as an empty string and so counts as
// false.
bool true_text(std::string const& v) {
    return v == "true" || v == "True" || v == "TRUE" || v == "1" || v == "yes";
}

// Parameters and pins keep the order of the file, and repeated names or numbers are all kept.
// Children with other element names are skipped.
project_component read_component(xmlNode* node) {
    project_component c;
    c.designator = attribute(node, "designator");
    c.prefix = attribute(node, "prefix");
    c.netlist = attribute(node, "netlist");
    c.portmap = attribute(node, "portmap");
    for (xmlNode* child = node->children; child; child = child->next) {
        if (is(child, "parameter")) {
            c.parameters.emplace_back(attribute(child, "name"), attribute(child, "value"));
        } else if (is(child, "pin")) {
            c.pins.push_back({attribute(child, "number"), attribute(child, "net")});
        }
    }
    return c;
}

struct doc_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

struct buffer_deleter {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

// The path is used for messages and as the document's name; the XML itself comes from the text
// already in memory.
std::unique_ptr<xmlDoc, doc_deleter> read_document(std::string const& text,
                                                   std::string const& path) {
    // xmlReadMemory takes the length as an int, so a longer text must be refused before the cast
    // below.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw project_error(path + ": the file is too large");
    }
    // The flags keep the parser off the network and stop it printing to stderr; the error is
    // fetched by hand below and goes into the exception instead.
    std::unique_ptr<xmlDoc, doc_deleter> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), path.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        xmlError const* e = xmlGetLastError();
        std::string reason = e && e->message ? e->message : "not XML";
        // libxml2 ends its messages with a newline, which would break the exception text in two.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
            reason.pop_back();
        }
        int const line = e ? e->line : 0;
        throw project_error(path + ":" + std::to_string(line) + ": " + reason);
    }
    return doc;
}

// Binary mode keeps the bytes as they are on disk, line ends included. An empty file gives an
// empty string, which read_document then rejects as not XML.
std::string read_text(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw project_error(path + ": cannot open the file");
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Folds only the ASCII letters: 'A' is 65 and 65 + 32 is 97, 'a'. Other bytes, such as those of
// UTF-8 letters, must match exactly.
bool same_name(std::string const& a, std::string const& b) {
    // The loop indexes both strings up to the length of a, so the lengths have to agree first.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Writes the text to a new file beside path and moves it over path; the old file stays
// whole until the move, which replaces it in one step.
void replace_file(std::string const& path, std::string const& text) {
    // The temporary file stands in the same folder, so the rename stays within one file system.
    // The process id keeps two processes that write the same project from sharing a temporary
    // file.
    std::string const temporary = path + "." + std::to_string(getpid()) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        throw project_error(path + ": cannot create " + temporary);
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Each call stands left of "&& ok" so that it runs even after an earlier failure; written the
    // other way round, a failed write would skip fclose and leak the handle. The order matters
    // too: fflush hands the stdio buffer to the system, and fsync then brings it to the disk
    // before the rename.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, path, ec);
    }
    if (!ok || ec) {
        // This call overwrites ec, which no longer matters because the throw follows in either
        // case.
        std::filesystem::remove(temporary, ec);
        throw project_error(path + ": cannot write the file");
    }
}

// The pointer belongs to the string and is good only as long as that string is. A temporary passed
// in a call lives until the call ends, which is enough for xmlSetProp since it copies the value.
xmlChar const* x(std::string const& text) {
    return reinterpret_cast<xmlChar const*>(text.c_str());
}

// A child element with its attributes in the order given.
xmlNode* add_element(xmlNode* parent, char const* name,
                     std::vector<std::pair<char const*, std::string>> const& attributes) {
    // The new node is linked into the parent's tree at once, so the document frees it even if
    // setting an attribute throws.
    xmlNode* node = xmlNewChild(parent, nullptr, reinterpret_cast<xmlChar const*>(name), nullptr);
    if (!node) {
        throw project_error("out of memory");
    }
    for (auto const& [key, value] : attributes) {
        if (!xmlSetProp(node, reinterpret_cast<xmlChar const*>(key), x(value))) {
            throw project_error("out of memory");
        }
    }
    return node;
}

// The path relative to the folder when it lies inside it, else as it is.
std::string inside(std::filesystem::path const& folder, std::string const& path) {
    namespace fs = std::filesystem;
    // An absolute path replaces the folder in the join, so both kinds of path end up absolute here
    // when the folder is. With folder /p, "sub/a" becomes /p/sub/a and is returned as "sub/a",
    // while "/q/b" gives "../q/b" as its relative form and is returned as "/q/b".
    fs::path const absolute = (folder / path).lexically_normal();
    fs::path const relative = absolute.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") {
        return absolute.string();
    }
    return relative.string();
}

std::string save_text(xmlDoc* doc, bool declared, std::string const& path) {
    std::unique_ptr<xmlBuffer, buffer_deleter> buffer(xmlBufferCreate());
    if (!buffer) {
        throw project_error(path + ": out of memory");
    }
    xmlSaveCtxt* save =
        xmlSaveToBuffer(buffer.get(), "UTF-8", (declared ? 0 : XML_SAVE_NO_DECL) | XML_SAVE_FORMAT);
    if (!save) {
        throw project_error(path + ": cannot write the file");
    }
    long const written = xmlSaveDoc(save, doc);
    // xmlSaveClose flushes what is left into the buffer, so it must run before the content is
    // read. It stands first in the condition so that the context is freed even when xmlSaveDoc
    // failed.
    if (xmlSaveClose(save) < 0 || written < 0) {
        throw project_error(path + ": cannot write the file");
    }
    return std::string(reinterpret_cast<char const*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

} // namespace

void write_project_file(project_file const& project) {
    namespace fs = std::filesystem;
    fs::path const folder = fs::path(project.path).parent_path();
    std::unique_ptr<xmlDoc, doc_deleter> doc(xmlNewDoc(reinterpret_cast<xmlChar const*>("1.0")));
    if (!doc) {
        throw project_error(project.path + ": out of memory");
    }
    xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<xmlChar const*>("project"));
    if (!root) {
        throw project_error(project.path + ": out of memory");
    }
    // From here the document owns the root, and with it the elements added below.
    xmlDocSetRootElement(doc.get(), root);
    xmlSetProp(root, reinterpret_cast<xmlChar const*>("name"), x(project.name));
    // The attribute is left out when the output folder is the project's own folder, because
    // parse_project_text falls back to that folder when the attribute is missing.
    if (!project.output_dir.empty() &&
        fs::path(project.output_dir).lexically_normal() != folder.lexically_normal()) {
        xmlSetProp(root, reinterpret_cast<xmlChar const*>("output_dir"),
                   x(inside(folder, project.output_dir)));
    }
    for (auto const& [name, value] : project.parameters) {
        add_element(root, "parameter", {{"name", name}, {"value", value}});
    }
    for (auto const& d : project.documents) {
        xmlNode* document = add_element(root, "document", {{"name", inside(folder, d.name)}});
        for (auto const& c : d.components) {
            xmlNode* component = add_element(document, "component",
                                             {{"designator", c.designator},
                                              {"prefix", c.prefix},
                                              {"netlist", c.netlist},
                                              {"portmap", c.portmap}});
            for (auto const& [name, value] : c.parameters) {
                add_element(component, "parameter", {{"name", name}, {"value", value}});
            }
            for (auto const& pin : c.pins) {
                add_element(component, "pin", {{"number", pin.number}, {"net", pin.net}});
            }
        }
        for (auto const& n : d.nets) {
            // The power attribute is written only when it is true; reading takes a missing one as
            // false.
            if (n.power) {
                add_element(document, "net", {{"name", n.name}, {"power", "true"}});
            } else {
                add_element(document, "net", {{"name", n.name}});
            }
        }
    }
    for (auto const& o : project.outputs) {
        std::vector<std::pair<char const*, std::string>> attributes{{"name", o.name}};
        std::vector<std::string> keys;
        // The attribute list keeps bare pointers into these strings. The keys are therefore all
        // made before the first c_str() is taken, and they stay alive until add_element has
        // returned.
        keys.reserve(o.parameters.size());
        for (std::size_t i = 0; i < o.parameters.size(); ++i) {
            // Names count from 1 without gaps, as the reader expects: two parameters become
            // parameter1 and parameter2.
            keys.push_back("parameter" + std::to_string(i + 1));
        }
        for (std::size_t i = 0; i < o.parameters.size(); ++i) {
            attributes.emplace_back(keys[i].c_str(), o.parameters[i]);
        }
        add_element(root, "output", attributes);
    }
    replace_file(project.path, save_text(doc.get(), true, project.path));
}

project_file parse_project_text(std::string const& text, std::string const& path) {
    auto const doc = read_document(text, path);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !is(root, "project")) {
        throw project_error(path + ": the root element is not <project>");
    }
    project_file p;
    namespace fs = std::filesystem;
    // A relative path is taken from the current directory. With /w as that directory, "prj/a"
    // becomes /w/prj/a and the folder below is /w/prj.
    p.path = fs::absolute(path).lexically_normal().string();
    p.name = attribute(root, "name");
    if (p.name.empty()) {
        throw project_error(path + ": the project has no name");
    }
    std::string const out = attribute(root, "output_dir");
    fs::path const folder = fs::path(p.path).parent_path();
    // An output_dir of "out" under /w/prj becomes /w/prj/out, and an absolute one replaces the
    // folder. Document names, by contrast, are kept as the file has them.
    p.output_dir = (out.empty() ? folder : (folder / out)).lexically_normal().string();
    for (xmlNode* node = root->children; node; node = node->next) {
        if (is(node, "document")) {
            project_document d;
            d.name = attribute(node, "name");
            for (xmlNode* child = node->children; child; child = child->next) {
                if (is(child, "component")) {
                    d.components.push_back(read_component(child));
                } else if (is(child, "net")) {
                    d.nets.push_back(
                        {attribute(child, "name"), true_text(attribute(child, "power"))});
                }
            }
            p.documents.push_back(std::move(d));
        } else if (is(node, "output")) {
            project_output o;
            o.name = attribute(node, "name");
            for (int i = 1;; ++i) {
                std::string const key = "parameter" + std::to_string(i);
                // The presence of the attribute is tested, not its text, so an empty parameter
                // keeps its place. The first missing number ends the list: with parameter1 and
                // parameter3, only parameter1 is read.
                if (!xmlHasProp(node, reinterpret_cast<xmlChar const*>(key.c_str()))) {
                    break;
                }
                o.parameters.push_back(attribute(node, key.c_str()));
            }
            p.outputs.push_back(std::move(o));
        } else if (is(node, "parameter")) {
            p.parameters.emplace_back(attribute(node, "name"), attribute(node, "value"));
        }
    }
    return p;
}

project_file read_project_file(std::string const& path) {
    return parse_project_text(read_text(path), path);
}

// The index is the number in the attribute name, counted from 1 as in parse_project_text, and not
// a position in the parameters vector. An attribute that is already there is overwritten.
void store_output_parameter(std::string const& path, std::string const& output_name,
                            std::size_t index, std::string const& value) {
    std::string const text = read_text(path);
    auto const doc = read_document(text, path);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !is(root, "project")) {
        throw project_error(path + ": the root element is not <project>");
    }
    xmlNode* output = nullptr;
    // The first output whose name matches without regard to ASCII case is taken; later ones of
    // that name are left alone.
    for (xmlNode* node = root->children; node && !output; node = node->next) {
        if (is(node, "output") && same_name(attribute(node, "name"), output_name)) {
            output = node;
        }
    }
    if (!output) {
        throw project_error(path + ": no output " + output_name);
    }
    std::string const key = "parameter" + std::to_string(index);
    if (!xmlSetProp(output, reinterpret_cast<xmlChar const*>(key.c_str()),
                    reinterpret_cast<xmlChar const*>(value.c_str()))) {
        throw project_error(path + ": cannot set " + key);
    }
    // The file keeps its own form: a declaration only when it had one.
    bool const declared = text.rfind("<?xml", 0) == 0;
    std::unique_ptr<xmlBuffer, buffer_deleter> buffer(xmlBufferCreate());
    if (!buffer) {
        throw project_error(path + ": out of memory");
    }
    // XML_SAVE_FORMAT is not passed here, unlike in save_text: the whitespace of the file was read
    // into the tree and is written back as it stood.
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", declared ? 0 : XML_SAVE_NO_DECL);
    if (!save) {
        throw project_error(path + ": cannot write the file");
    }
    long const written = xmlSaveDoc(save, doc.get());
    if (xmlSaveClose(save) < 0 || written < 0) {
        throw project_error(path + ": cannot write the file");
    }
    replace_file(path, std::string(reinterpret_cast<char const*>(xmlBufferContent(buffer.get())),
                                   static_cast<std::size_t>(xmlBufferLength(buffer.get()))));
}

} // namespace host::headless
