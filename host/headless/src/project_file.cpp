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

namespace host::headless {

namespace {

std::string attribute(xmlNode* node, char const* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<xmlChar const*>(name));
    if (!value) {
        return {};
    }
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return text;
}

bool is(xmlNode* node, char const* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<xmlChar const*>(name)) == 0;
}

bool true_text(std::string const& v) {
    return v == "true" || v == "True" || v == "TRUE" || v == "1" || v == "yes";
}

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

std::unique_ptr<xmlDoc, doc_deleter> read_document(std::string const& text,
                                                   std::string const& path) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw project_error(path + ": the file is too large");
    }
    std::unique_ptr<xmlDoc, doc_deleter> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), path.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        xmlError const* e = xmlGetLastError();
        std::string reason = e && e->message ? e->message : "not XML";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
            reason.pop_back();
        }
        int const line = e ? e->line : 0;
        throw project_error(path + ":" + std::to_string(line) + ": " + reason);
    }
    return doc;
}

std::string read_text(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw project_error(path + ": cannot open the file");
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool same_name(std::string const& a, std::string const& b) {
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
    std::string const temporary = path + "." + std::to_string(getpid()) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        throw project_error(path + ": cannot create " + temporary);
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, path, ec);
    }
    if (!ok || ec) {
        std::filesystem::remove(temporary, ec);
        throw project_error(path + ": cannot write the file");
    }
}

} // namespace

project_file parse_project_text(std::string const& text, std::string const& path) {
    auto const doc = read_document(text, path);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !is(root, "project")) {
        throw project_error(path + ": the root element is not <project>");
    }
    project_file p;
    namespace fs = std::filesystem;
    p.path = fs::absolute(path).lexically_normal().string();
    p.name = attribute(root, "name");
    if (p.name.empty()) {
        throw project_error(path + ": the project has no name");
    }
    std::string const out = attribute(root, "output_dir");
    fs::path const folder = fs::path(p.path).parent_path();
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
                if (!xmlHasProp(node, reinterpret_cast<xmlChar const*>(key.c_str()))) {
                    break;
                }
                o.parameters.push_back(attribute(node, key.c_str()));
            }
            p.outputs.push_back(std::move(o));
        }
    }
    return p;
}

project_file read_project_file(std::string const& path) {
    return parse_project_text(read_text(path), path);
}

void store_output_parameter(std::string const& path, std::string const& output_name,
                            std::size_t index, std::string const& value) {
    std::string const text = read_text(path);
    auto const doc = read_document(text, path);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !is(root, "project")) {
        throw project_error(path + ": the root element is not <project>");
    }
    xmlNode* output = nullptr;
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
