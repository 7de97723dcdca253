#include "lumenta/rt_lumenta.h"

#include "lumenta/errors.h"

#include <host/platform/decimal_separator.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lumenta {

namespace {

std::string without_line_ends(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A whole integer: blanks, an optional sign, decimal digits or "$"/"0x" and hex digits, and
// nothing after them. Limited to +-INT_MAX so that a negated y stays representable.
std::optional<int> whole_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    char const* const first = text.data() + i;
    char const* const last = text.data() + text.size();
    auto const r = std::from_chars(first, last, magnitude, base);
    if (r.ec != std::errc() || r.ptr != last || magnitude > static_cast<std::uint64_t>(INT_MAX)) {
        return std::nullopt;
    }
    int const value = static_cast<int>(magnitude);
    return negative ? -value : value;
}

int round_half_even(double value) {
    double const r = std::nearbyint(value); // the default rounding mode: halves to even
    if (!(r >= -static_cast<double>(INT_MAX) && r <= static_cast<double>(INT_MAX))) {
        throw conversion_error(std::to_string(value));
    }
    return static_cast<int>(r);
}

struct doc_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool is_element(xmlNode const* node, char const* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           (name == nullptr || std::strcmp(reinterpret_cast<char const*>(node->name), name) == 0);
}

std::vector<std::string_view> split_fields(std::string const& text) {
    std::vector<std::string_view> fields;
    std::string_view rest(text);
    for (;;) {
        std::size_t const comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return fields;
}

} // namespace

int RotationCode(int degrees) {
    switch (degrees % 360) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

int RotationDegrees(int code) {
    switch (code) {
    case 1:
        return 90;
    case 2:
        return 180;
    case 3:
        return 270;
    default:
        return 0;
    }
}

int CoordinateField(std::string_view text) {
    if (auto const whole = whole_integer(text)) {
        return *whole;
    }
    // Not a whole integer: the leading digits, without the sign, saturated.
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

bool TXMLElement::HasAttribute(char const* name) const {
    return node_ != nullptr && xmlHasProp(node_, reinterpret_cast<xmlChar const*>(name)) != nullptr;
}

std::string TXMLElement::Text(char const* name) const {
    if (node_ == nullptr) {
        return {};
    }
    xmlChar* value = xmlGetProp(node_, reinterpret_cast<xmlChar const*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return without_line_ends(std::move(text));
}

int TXMLElement::Integer(char const* name) const {
    std::string const text = Text(name);
    std::string_view trimmed(text);
    while (!trimmed.empty() && is_blank(trimmed.front())) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && is_blank(trimmed.back())) {
        trimmed.remove_suffix(1);
    }
    // A missing attribute and an empty one alike read 0.
    if (trimmed.empty()) {
        return 0;
    }
    if (auto const whole = whole_integer(trimmed)) {
        return *whole;
    }
    // A decimal number in the process's format, rounded.
    auto const value = host::platform::text_to_double(std::string(trimmed));
    if (!value || !std::isfinite(*value)) {
        throw conversion_error(text);
    }
    return round_half_even(*value);
}

bool TXMLElement::Boolean(char const* name) const {
    std::string const text = Text(name);
    return text == "1" || text == "Y";
}

int TXMLElement::Rotation(char const* name) const {
    return RotationCode(Integer(name));
}

std::string TXMLElement::Fill(char const* name) const {
    std::string text = Text(name);
    return text.empty() ? std::string("none") : text;
}

int TXMLElement::StrokeWidth(char const* name) const {
    int const width = Integer(name);
    return width == 0 ? 2 : width;
}

std::vector<int> TXMLElement::Fields(char const* name) const {
    std::string const text = Text(name);
    std::vector<int> values;
    for (std::string_view field : split_fields(text)) {
        values.push_back(CoordinateField(field));
    }
    return values;
}

int TXMLElement::Field(char const* name, std::size_t k) const {
    std::vector<int> const values = Fields(name);
    if (k == 0) {
        return values.back(); // never empty: a text without "," is one field
    }
    return k <= values.size() ? values[k - 1] : 0;
}

int TXMLElement::PairFirst(char const* name) const {
    std::string const text = Text(name);
    return CoordinateField(std::string_view(text).substr(0, text.find(',')));
}

int TXMLElement::PairSecond(char const* name, bool after_last) const {
    std::string const text = Text(name);
    std::size_t const comma = after_last ? text.rfind(',') : text.find(',');
    // Without a ",", the text is the first of the pair and the second is 0.
    if (comma == std::string::npos) {
        return 0;
    }
    return CoordinateField(std::string_view(text).substr(comma + 1));
}

std::string TXMLElement::Content() const {
    if (node_ == nullptr) {
        return {};
    }
    xmlChar* value = xmlNodeGetContent(node_);
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return without_line_ends(std::move(text));
}

std::vector<xmlNode*> TXMLElement::Children(char const* name) const {
    std::vector<xmlNode*> nodes;
    if (node_ == nullptr) {
        return nodes;
    }
    for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
        if (is_element(child, name)) {
            nodes.push_back(child);
        }
    }
    return nodes;
}

et_shape_kind TXMLSvgType::Kind() const {
    std::string type = Type();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::pair<char const*, et_shape_kind> kinds[] = {
        {"line", et_shape_kind::line},       {"rectangle", et_shape_kind::rectangle},
        {"ellipse", et_shape_kind::ellipse}, {"circle", et_shape_kind::circle},
        {"arc", et_shape_kind::arc},         {"path", et_shape_kind::path},
        {"polygon", et_shape_kind::polygon}, {"polyline", et_shape_kind::polyline},
        {"legend", et_shape_kind::legend},
    };
    for (auto const& k : kinds) {
        if (type == k.first) {
            return k.second;
        }
    }
    return et_shape_kind::none;
}

std::shared_ptr<TXMLSvgType const> TXMLSvgType::Typed() const {
    if (typed_) {
        return typed_;
    }
    TXMLDocumentHandle const& doc = Document();
    xmlNode* node = Node();
    switch (Kind()) {
    case et_shape_kind::line:
        typed_ = std::make_shared<TXMLLineType>(doc, node);
        break;
    case et_shape_kind::rectangle:
        typed_ = std::make_shared<TXMLRectType>(doc, node);
        break;
    case et_shape_kind::ellipse:
        typed_ = std::make_shared<TXMLEllipseType>(doc, node);
        break;
    case et_shape_kind::circle:
        typed_ = std::make_shared<TXMLCircleType>(doc, node);
        break;
    case et_shape_kind::arc:
        typed_ = std::make_shared<TXMLArcType>(doc, node);
        break;
    case et_shape_kind::path:
        typed_ = std::make_shared<TXMLPathType>(doc, node);
        break;
    case et_shape_kind::polygon:
        typed_ = std::make_shared<TXMLPolygonType>(doc, node);
        break;
    case et_shape_kind::polyline:
        typed_ = std::make_shared<TXMLPolylineType>(doc, node);
        break;
    case et_shape_kind::legend:
        typed_ = std::make_shared<TXMLTextType>(doc, node);
        break;
    case et_shape_kind::none:
        break;
    }
    return typed_;
}

std::array<int, 6> TXMLArcType::Values() const {
    std::vector<int> const fields = Fields("points");
    std::array<int, 6> values{};
    for (std::size_t k = 0; k < 5 && k < fields.size(); ++k) {
        values[k] = fields[k];
    }
    values[5] = fields.back();
    return values;
}

std::optional<TXMLTspanType> TXMLTextType::Tspan() const {
    std::vector<xmlNode*> const spans = Children("tspan");
    if (spans.empty()) {
        return std::nullopt;
    }
    return TXMLTspanType(Document(), spans.front());
}

namespace {

TXMLElement load_root(std::string_view text, std::string const& name) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw design_file_error(name + ": the file is too large");
    }
    // No network, no entity substitution beyond the predefined ones: the file comes from
    // outside.
    std::unique_ptr<xmlDoc, doc_deleter> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        xmlError const* e = xmlGetLastError();
        std::string reason = e != nullptr && e->message != nullptr ? e->message : "not XML";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
            reason.pop_back();
        }
        int const line = e != nullptr ? e->line : 0;
        throw design_file_error(name + ":" + std::to_string(line) + ": " + reason);
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) {
        throw design_file_error(name + ": the file has no root element");
    }
    TXMLDocumentHandle shared(doc.release(), doc_deleter());
    return TXMLElement(std::move(shared), root);
}

std::string read_file(std::string const& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        throw design_file_error(file_name + ": cannot open the file");
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string TXMLElement::Name() const {
    return node_ != nullptr && node_->name != nullptr ? reinterpret_cast<char const*>(node_->name)
                                                      : std::string();
}

std::string TXMLElement::RawText(char const* name) const {
    if (node_ == nullptr) {
        return {};
    }
    xmlChar* value = xmlGetProp(node_, reinterpret_cast<xmlChar const*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return text;
}

std::string TXMLElement::RawContent() const {
    if (node_ == nullptr) {
        return {};
    }
    xmlChar* value = xmlNodeGetContent(node_);
    if (value == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return text;
}

TXMLSchematicType AsSchematic(TXMLElement const& root, std::string const& name) {
    if (!is_element(root.Node(), "schematic")) {
        throw design_file_error(name + ": the root element is not <schematic>");
    }
    return TXMLSchematicType(root.Document(), root.Node());
}

TXMLSchematicType LoadSchematicText(std::string_view text, std::string const& name) {
    return AsSchematic(load_root(text, name), name);
}

TXMLSchematicType LoadSchematic(std::string const& file_name) {
    return LoadSchematicText(read_file(file_name), file_name);
}

TXMLElement LoadXmlRoot(std::string const& file_name) {
    return load_root(read_file(file_name), file_name);
}

} // namespace lumenta
