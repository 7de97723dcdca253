// Host notifications a module receives (documents opened, closed, saved).
#pragma once

#include "host/sdk/interface.h"

#include <string>

namespace host::sdk {

enum class et_notification { document_opened, document_closing, document_saved, project_closed };

struct TNotification {
    et_notification code = et_notification::document_opened;
    std::string document_path; // full path of the document concerned
};

class INotificationHandler : public IInterface {
public:
    virtual void OnHostNotification(TNotification const& notification) = 0;
};

} // namespace host::sdk
