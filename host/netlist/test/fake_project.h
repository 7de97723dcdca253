// A compiled project for the netlist generator's tests: one design-level document with
// components, nets and text frames, the project file in a folder of the test's own, and a host
// whose workspace records the messages panel; plus the RC low-pass of the generator's tests.
#pragma once

#include "fake_design.h"
#include "fake_messages.h"
#include "fakes.h"

#include <host/sdk/workspace.h>
#include <lumenta/host_client.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumenta_netlist_test {

class fake_document : public sdk::IDocument {
public:
    std::string DM_FullPath() const override { return path; }
    std::string DM_FileName() const override {
        return std::filesystem::path(path).filename().string();
    }
    std::vector<std::shared_ptr<sdk::IComponent>> DM_Components() const override {
        return {components.begin(), components.end()};
    }
    int DM_NetCount() const override { return static_cast<int>(nets.size()); }
    std::vector<std::string> DM_TextFrameTexts() const override { return text_frames; }

    std::string path;
    std::vector<std::shared_ptr<fake_component>> components;
    std::vector<std::shared_ptr<fake_net>> nets;
    std::vector<std::string> text_frames;
};

class fake_project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return path; }
    std::string DM_GetOutputPath() const override { return output_path; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return {}; }
    void DM_AddGeneratedDocument(std::string_view file) override { generated.emplace_back(file); }
    std::string DM_ProjectFileName() const override {
        return std::filesystem::path(path).filename().string();
    }
    std::vector<std::shared_ptr<sdk::IDocument>> DM_PhysicalDocuments() const override {
        return {document};
    }
    std::shared_ptr<sdk::IDocument> DM_DesignLevelDocument() const override { return document; }

    std::string path;
    std::string output_path;
    std::shared_ptr<fake_document> document = std::make_shared<fake_document>();
    std::vector<std::string> generated;
};

// A host client whose workspace records the messages panel.
class workspace_client : public fake_client {
public:
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return workspace; }
    std::shared_ptr<fake_workspace> workspace = std::make_shared<fake_workspace>();
};

class workspace_host {
public:
    workspace_host() : client(std::make_shared<workspace_client>()) {
        lumenta::SetHostClient(client);
    }
    ~workspace_host() { lumenta::SetHostClient(nullptr); }
    workspace_host(workspace_host const&) = delete;
    workspace_host& operator=(workspace_host const&) = delete;
    [[nodiscard]] std::vector<std::string> const& messages() const {
        return client->workspace->messages->added;
    }

    std::shared_ptr<workspace_client> client;
};

// A component of one part whose simulation model has the template and the parameters, its pins
// 1 and 2 on the nets.
inline std::shared_ptr<fake_component>
two_pin_component(std::string const& designator, std::string const& prefix,
                  std::string const& netlist_template, std::vector<sdk::TParameter> parameters,
                  std::shared_ptr<fake_net> const& net1, std::shared_ptr<fake_net> const& net2) {
    auto part = part_with_model(designator, prefix);
    part->implementations.front()->parameters.push_back({"Netlist", netlist_template});
    part->parameters = std::move(parameters);
    add_pin(*part, "1", net1);
    add_pin(*part, "2", net2);
    auto component = std::make_shared<fake_component>();
    component->parts.push_back(part);
    return component;
}

// The RC low-pass: V1 PULSE(0 5 0 1u 1u 10m 20m) from IN to GND, R1 1k from IN to OUT, C1 1u
// from OUT to GND.
inline void add_rc(fake_document& document) {
    auto in = labelled_net("IN");
    auto out = labelled_net("OUT");
    auto gnd = labelled_net("GND");
    std::string const line = "@DESIGNATOR %1 %2 @VALUE";
    document.components = {
        two_pin_component("V1", "V", line, {{"VALUE", "PULSE(0 5 0 1u 1u 10m 20m)"}}, in, gnd),
        two_pin_component("R1", "R", line, {{"VALUE", "1k"}}, in, out),
        two_pin_component("C1", "C", line, {{"VALUE", "1u"}}, out, gnd)};
    document.nets = {in, out, gnd};
}

inline std::string read_file(std::filesystem::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's lines split at CR LF; a line end without its CR stays inside its line.
inline std::vector<std::string> crlf_lines(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    if (from < text.size()) {
        lines.push_back(text.substr(from));
    }
    return lines;
}

} // namespace lumenta_netlist_test
