#include "lumenta/netlist/library_lines.h"

#include <lumenta/errors.h>

#include <cctype>
#include <istream>

namespace lumenta::XSpice_Util {

namespace {

bool starts_with_no_case(std::string const& line, std::string_view head) {
    if (line.size() < head.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != head[i]) {
            return false;
        }
    }
    return true;
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool is_word_delimiter(char c) {
    return c == '\t' || c == ' ' || c == '(' || c == ')' || c == ',' || c == '=';
}

bool next_line(std::istream& file, std::string& line) {
    if (!std::getline(file, line)) {
        if (file.bad()) {
            throw io_error("a model library could not be read");
        }
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

} // namespace

void ReadTextFileLines(std::istream& file, std::vector<std::string>& lines) {
    std::string line;
    while (next_line(file, line)) {
        lines.push_back(line);
    }
}

bool IsModelDefinitionLine(std::string const& ALine, std::string const& AName, int& ADepth) {
    if (ALine.empty() || ALine.front() != '.') {
        return false;
    }
    if (ADepth > 0) {
        if (starts_with_no_case(ALine, ".ENDS")) {
            --ADepth;
        }
        return false;
    }
    std::string rest;
    if (starts_with_no_case(ALine, ".MODEL")) {
        rest = ALine.substr(6);
    } else if (starts_with_no_case(ALine, ".SUBCKT")) {
        rest = ALine.substr(7);
        ++ADepth;
    } else {
        return false;
    }
    std::string const defined = upper(ExtractWord(rest, true));
    return AName == defined || AName == "SIMETRIX_" + defined || AName == "SIMPLIS_" + defined;
}

int FindModelDefinitionIndex(std::vector<std::string> const& lines, std::string const& AName) {
    if (AName.empty()) {
        return -1;
    }
    std::string const name = upper(AName);
    int depth = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (IsModelDefinitionLine(lines[i], name, depth)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string FindModelDefinitionLine(std::istream& file, std::string const& AName) {
    if (AName.empty()) {
        return {};
    }
    file.clear();
    file.seekg(0);
    if (file.fail()) {
        throw io_error("a model library could not be read from its start");
    }
    std::string const name = upper(AName);
    int depth = 0;
    std::string line;
    while (next_line(file, line)) {
        if (IsModelDefinitionLine(line, name, depth)) {
            return line;
        }
    }
    return {};
}

std::string ExtractWord(std::string& text, bool skip_comma_and_equals) {
    std::size_t start = 0;
    while (start < text.size() && is_word_delimiter(text[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && !is_word_delimiter(text[end])) {
        ++end;
    }
    std::string word = text.substr(start, end - start);
    while (end < text.size() &&
           (text[end] == '\t' || text[end] == ' ' ||
            (skip_comma_and_equals && (text[end] == ',' || text[end] == '=')))) {
        ++end;
    }
    text.erase(0, end);
    return word;
}

void StripComment(std::string& text) {
    std::size_t const semicolon = text.find(';');
    if (semicolon != std::string::npos) {
        text.erase(semicolon);
    }
}

} // namespace lumenta::XSpice_Util
