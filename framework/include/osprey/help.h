// Help topics printed by "--helptopic" and listed by "--helptopics". Topics come from XML
// files in the documentation directories and from plug-ins, which may add their own:
//
//   <helptopics>
//     <topic name="plugins" title="Loading plug-ins">text ...</topic>
//   </helptopics>
#pragma once

#include "osprey/export.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace osprey {

class OSPREY_API help {
public:
    struct topic {
        std::string title, text;
    };

    static help& instance();
    static void shutdown();

    void add_topic(std::string const& name, std::string const& title, std::string const& text);
    [[nodiscard]] bool has_topic(std::string const& name) const { return topics_.count(name) != 0; }
    [[nodiscard]] std::map<std::string, topic> const& get_topics() const { return topics_; }

    // Reads one topic file; a malformed file is reported on "osprey/warn" and skipped.
    bool load_file(std::string const& path);
    // Reads every "*.xml" file of each directory.
    void load_directories(std::vector<std::string> const& dirs);

    // Prints a topic; false when it does not exist.
    bool print_topic(std::ostream& os, std::string const& name) const;
    // Prints the topic names with their titles.
    void print_topics(std::ostream& os) const;

private:
    help() = default;
    std::map<std::string, topic> topics_;
};

} // namespace osprey
