// A workspace whose messages panel records each message as its class and text.
#pragma once

#include <host/sdk/workspace.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta_netlist_test {

namespace sdk = host::sdk;

// Collects messages as plain strings that a test can compare in order. The workspace below hands
// out one recorder for its whole life, so messages add up across calls until ClearMessages empties
// the list.
class fake_messages : public sdk::IDXPMessagesManager {
public:
    void AddMessage(sdk::TMessageRecord const& message) override {
        // Class and text are joined by one blank, so class X with text y is stored as "X y"; the
        // record's other fields are dropped.
        added.push_back(message.message_class + " " + message.text);
    }
    void ClearMessages() override { added.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    std::vector<std::string> added;
};

// Only the messages manager is real here: there is no focused project, and looking up or opening a
// document gives null.
class fake_workspace : public sdk::IWorkspace {
public:
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override { return nullptr; }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return messages; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view) override {
        return nullptr;
    }
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view,
                                                       std::string_view) override {
        return nullptr;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const&) override { return false; }
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const&) override {}

    std::shared_ptr<fake_messages> messages = std::make_shared<fake_messages>();
};

} // namespace lumenta_netlist_test
