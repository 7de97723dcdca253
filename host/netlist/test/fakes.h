// Fakes of the host services the netlist output's tests need: a host client whose message
// boxes record what they showed and answer from a queue, and an output generator with a
// project file.
#pragma once

#include <host/sdk/client.h>
#include <host/sdk/output_job.h>
#include <host/sdk/ui.h>
#include <lumenta/host_client.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumenta_netlist_test {

namespace sdk = host::sdk;

// Every box is recorded before its answer is chosen, so a test sees even those that never touch
// the queue. Only confirmations take from the queue; a box of another kind is answered ok and
// leaves the queued answers for the next confirmation.
class fake_boxes : public sdk::IMessageBoxes {
public:
    sdk::et_answer ShowMessage(sdk::et_message_box kind, std::string_view,
                               std::string_view text) override {
        shown.emplace_back(kind, std::string(text));
        if (kind != sdk::et_message_box::confirmation) {
            return sdk::et_answer::ok;
        }
        // With no answer queued a confirmation is declined, so a test that expects the yes path
        // must push its answer first.
        if (answers.empty()) {
            return sdk::et_answer::no;
        }
        // Answers go out in the order they were pushed, and each serves one confirmation.
        sdk::et_answer const a = answers.front();
        answers.pop_front();
        return a;
    }
    // Filters by kind and keeps the order of showing; the result is a copy, so boxes shown later
    // do not change it.
    [[nodiscard]] std::vector<std::string> texts(sdk::et_message_box kind) const {
        std::vector<std::string> result;
        for (auto const& [k, text] : shown) {
            if (k == kind) {
                result.push_back(text);
            }
        }
        return result;
    }

    std::vector<std::pair<sdk::et_message_box, std::string>> shown;
    std::deque<sdk::et_answer> answers;
};

// A host with nothing behind it but its message boxes: the other services come back null, empty or
// false, and the cursor calls do nothing.
class fake_client : public sdk::IClient {
public:
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view) override {
        return nullptr;
    }
    bool StartServer(std::string_view) override { return false; }
    std::string GetDocumentKindFromDocumentPath(std::string_view) override { return "UNKNOWN"; }
    std::string SpecialFolder_ExportPreferences() override { return {}; }
    std::string PluginFolder(std::string_view) override { return {}; }
    void* LoadHostLibrary(std::string_view) override { return nullptr; }
    void* FindHostEntry(void*, std::string_view) override { return nullptr; }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return nullptr; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return boxes; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }

    // Made with the client and handed out as the same object on each call, so what the code under
    // test shows can be read here afterwards.
    std::shared_ptr<fake_boxes> boxes = std::make_shared<fake_boxes>();
};

// Installs a fake host for the lifetime of a test and removes it after.
class fake_host {
public:
    // The client is built in the initialiser list, before it is installed. Copying is deleted
    // because the destructor of a copy would take the host away while the first object still
    // relies on it.
    fake_host() : client(std::make_shared<fake_client>()) { lumenta::SetHostClient(client); }
    ~fake_host() { lumenta::SetHostClient(nullptr); }
    fake_host(fake_host const&) = delete;
    fake_host& operator=(fake_host const&) = delete;
    // The reference is good only as long as the client lives, which this object's own pointer
    // ensures for the length of the test.
    [[nodiscard]] fake_boxes& boxes() const { return *client->boxes; }

    std::shared_ptr<fake_client> client;
};

class fake_generator : public sdk::IOutputGenerator {
public:
    explicit fake_generator(std::string project) : project_(std::move(project)) {}
    std::string ProjectFullPath() override { return project_; }

private:
    std::string project_;
};

} // namespace lumenta_netlist_test
