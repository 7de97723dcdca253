#include "host/headless/project_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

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

} // namespace

project_file parse_project_text(std::string const& text, std::string const& path) {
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw project_error(path + ": cannot open the file");
    }
    std::stringstream s;
    s << in.rdbuf();
    return parse_project_text(s.str(), path);
}

} // namespace host::headless
