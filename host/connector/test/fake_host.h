// A host for the run tests: the fake client with message boxes that answer from a list and
// record what they showed, and a workspace whose messages panel records its lines.
#pragma once

#include "fakes.h"

#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>

#include <deque>

namespace lumenta_test {

class fake_boxes : public sdk::IMessageBoxes {
public:
    sdk::et_answer ShowMessage(sdk::et_message_box kind, std::string_view,
                               std::string_view text) override {
        shown.emplace_back(kind, std::string(text));
        if (answers.empty()) {
            return kind == sdk::et_message_box::confirmation ? sdk::et_answer::no
                                                             : sdk::et_answer::ok;
        }
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::pair<sdk::et_message_box, std::string>> shown;
    std::deque<sdk::et_answer> answers;
};

class fake_messages : public sdk::IDXPMessagesManager {
public:
    void AddMessage(sdk::TMessageRecord const& m) override { lines.push_back(m); }
    void ClearMessages() override { lines.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    std::vector<sdk::TMessageRecord> lines;
};

class fake_host_client : public fake_client {
public:
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return boxes; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return workspace; }
    std::shared_ptr<fake_boxes> boxes = std::make_shared<fake_boxes>();
    std::shared_ptr<sdk::IWorkspace> workspace;
};

} // namespace lumenta_test
