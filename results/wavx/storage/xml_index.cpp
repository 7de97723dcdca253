// The XML index: its text, how it is written, found, parsed and turned back into the tree.
#include "wavxapi/xml_index.h"

#include "xml_reading.h"

#include "wavxapi/data.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"

#include <osprey/xml.h>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <vector>

namespace wavxapi {

namespace {

// Index texts other than names (dates, users): escaped, or left empty when they hold bytes
// the index cannot store.
std::string element_text(std::string const& text) {
    return is_xml_text(text) ? escape_xml(text) : "";
}

// Unformatted output, so a width or number format left on the stream by other writing cannot touch
// the index text.
void put(std::ostream& out, std::string const& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

// Goes over the text once, byte by byte, so an ampersand brought in by one replacement is not
// escaped again. Bytes of multi-byte characters pass unchanged; whether they are valid is for
// is_xml_text to decide beforehand. The apostrophe matters most here, since get_xml_attribute puts
// its values between apostrophes.
std::string escape_xml(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // Kept as references: a reader turns white space written as such inside attribute
        // values into blanks, and the index's own line breaks are removed before parsing.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Decodes the text as UTF-8 and refuses what XML 1.0 cannot hold; empty text passes. The lead byte
// gives the length and the first bits, and each following byte adds six more: E2 82 AC starts with
// 2, becomes 0x82 and then 0x20AC, which is at least 0x800 and so accepted.
bool is_xml_text(std::string const& text) {
    auto const* p = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t const n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned const c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // Checked before the following bytes are read, so a character cut off at the end of the
        // text is refused without reading past it.
        if (i + length > n) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            unsigned const b = p[i + k];
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (b & 0x3F);
        }
        // The lower bound catches characters written longer than needed: E0 80 AF decodes to 0x2F,
        // below the 0x800 that three bytes must reach. The upper bound is needed because the lead
        // byte F4 can still go too far: F4 90 80 80 gives 0x110000.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string get_xml_attribute(std::string const& name, std::string const& value) {
    return name + "='" + escape_xml(value) + "'";
}

std::string get_xml_attribute(std::string const& name, int value) {
    return name + "='" + escape_xml(std::to_string(value)) + "'";
}

std::string get_xml_attribute(std::string const& name, std::int64_t value) {
    return name + "='" + escape_xml(std::to_string(value)) + "'";
}

// ---- writing ----

void context::start_xml(std::ostream& out) {
    put(out, "<context " + get_xml_attribute("id", name) + ' ' + get_xml_attribute("ttl", title) +
                 ' ' + get_xml_attribute("typ", get_context_type()) + ">\n");
}

void context::end_xml(std::ostream& out) {
    put(out, "</context>\n");
}

// The check comes before any output, so a context that cannot be stored leaves no half-written
// element. Everything beneath it is left out of the index with it, while its siblings are still
// written and code 9 records the loss.
void context::write_xml(std::ostream& out) {
    if (!is_xml_text(name) || !is_xml_text(title) || !is_xml_text(get_context_type())) {
        if (wavxfile* file = get_wavxfile()) {
            file->report_failure(9, "ERROR: A context name or title cannot be stored in the index; "
                                    "the context was left out.");
        }
        return;
    }
    start_xml(out);
    write_xml_prop(out);
    write_xml_data(out);
    write_xml_contexts(out);
    end_xml(out);
}

void context::write_xml_contexts(std::ostream& out) {
    for (auto& [key, child] : contexts) {
        // An item with write_flag off leaves no element, and so neither it nor its children can be
        // found when the file is read again.
        if (child->write_flag) {
            child->write_xml(out);
        }
    }
}

void context::write_xml_data(std::ostream& out) {
    for (auto& [key, block] : data_items) {
        if (block->write_flag) {
            block->write_xml(out);
        }
    }
}

// In its holder's index a file is one empty element that gives the path; its own contexts are
// listed only in its own index. On reading, the wavxfile attribute is what makes
// context::parse_xml call open_child.
void wavxfile::write_xml(std::ostream& out) {
    std::string const& stored = index_path.empty() ? path : index_path;
    if (!is_xml_text(name) || !is_xml_text(title) || !is_xml_text(stored)) {
        // The file holding this one reports it: this one's own index is unaffected.
        if (auto* holder = parent != nullptr ? parent->get_wavxfile() : nullptr) {
            holder->report_failure(9, "ERROR: A file's name, title or path cannot be stored in "
                                      "the index; its entry was left out.");
        }
        return;
    }
    put(out, "<context " + get_xml_attribute("id", name) + ' ' + get_xml_attribute("ttl", title) +
                 ' ' + get_xml_attribute("typ", "wavxfile") + ' ' +
                 get_xml_attribute("wavxfile", stored) + "/>\n");
}

void wavxfile::write_xml_index(std::ostream& out) {
    // The creation stamp is set only when there is none yet. For an existing file parse_index has
    // filled it from the old header, so it survives each rewrite while the update stamp is
    // renewed.
    if (created_date.empty()) {
        created_user = get_current_user();
        created_date = get_current_date();
    }
    updated_date = get_current_date();
    updated_user = get_current_user();
    put(out, "<index>\n<header>\n<created>\n<date>" + element_text(created_date) +
                 "</date>\n<user>" + element_text(created_user) +
                 "</user>\n</created>\n<updated>\n<date>" + element_text(updated_date) +
                 "</date>\n<user>" + element_text(updated_user) + "</user>\n</updated>\n<format>" +
                 map_type_to_format(format) + "</format>\n" + (compress ? "<compressed/>\n" : "") +
                 "<endianess>LITTLE</endianess>\n</header>\n<collections>\n");
    write_xml_contexts(out);
    put(out, "</collections>\n</index>\n");
}

void wavxfile::write_xml_index(std::string const& index_file) {
    std::ofstream out(index_file, std::ios_base::binary | std::ios_base::trunc);
    // If the file cannot be opened nothing is written and no status is set, so a save goes on
    // without its temporary index.
    if (out) {
        write_xml_index(out);
    }
}

// ---- reading ----

namespace {

constexpr char const* csNoIndex =
    "ERROR: Specified wavx file does not contain an index table.\n"
    "       Run the wavxTool -addindex command on this wavx file and try again.";
constexpr char const* csNotWellFormed = "ERROR: Index table XML is not well-formed.";

// Feeds the index's lines, without their line feeds, to a push parser; a line beginning with
// "!" (the trailer) ends it. Returns the parsed document when it is well-formed and holds no
// document type declaration (entities defined there could expand without bound).
xmlDoc* parse_lines(std::istream& in, std::int64_t from, std::int64_t to) {
    auto const& xml = osprey::xml::library();
    xmlParserCtxt* parser = xml.create_push_parser(nullptr, nullptr, nullptr, 0, nullptr);
    if (parser == nullptr) {
        return nullptr;
    }
    xml.use_options(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    in.clear();
    in.seekg(from);
    // Limits memory to pieces of at most 1048576 bytes: an index of 3000000 bytes is read as two
    // full pieces and one of 902848. The caller has checked that to lies beyond from, so the size
    // is above zero.
    std::size_t const room = static_cast<std::size_t>(std::min<std::int64_t>(to - from, 1 << 20));
    std::unique_ptr<char[]> const piece(new char[room]);
    std::string feed;
    // Kept outside the loop because a line may begin exactly where a new piece does; an
    // exclamation mark there must still be seen as the trailer, and one in the middle of a line
    // must not.
    bool line_start = true;
    bool ended = false;
    for (std::int64_t left = to - from; left > 0 && !ended && in && parser->wellFormed;) {
        auto const step = static_cast<std::streamsize>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(room)));
        in.read(piece.get(), step);
        std::streamsize const got = in.gcount();
        left -= got;
        for (std::streamsize i = 0; i < got; ++i) {
            char const c = piece[static_cast<std::size_t>(i)];
            if (c == '\n') {
                line_start = true;
                continue;
            }
            if (line_start && c == '!') {
                ended = true;
                break;
            }
            line_start = false;
            feed += c;
        }
        if (!feed.empty()) {
            xml.parse_chunk(parser, feed.data(), static_cast<int>(feed.size()), 0);
            feed.clear();
        }
        if (got < step) {
            break;
        }
    }
    // The closing call tells the parser that no more text follows; only then does an element left
    // open count as an error.
    xml.parse_chunk(parser, nullptr, 0, 1);
    xmlDoc* doc = parser->myDoc;
    bool const well_formed = parser->wellFormed != 0;
    // Detached so that the document outlives the parser; from here on it belongs to this function,
    // and then to the caller, who frees it with free_doc.
    parser->myDoc = nullptr;
    xml.free_parser(parser);
    if (doc != nullptr &&
        (!well_formed || doc->intSubset != nullptr || doc->extSubset != nullptr)) {
        xml.free_doc(doc);
        doc = nullptr;
    }
    return doc;
}

} // namespace

// Finds the index from the end of the file and rebuilds the tree from it. Returns 0 on success, 1
// when there is no trailer and 2 when the index cannot be used; open_existing takes this as the
// file's status and stops writing on anything but 0.
int wavxfile::read_index() {
    stream.clear();
    stream.seekg(0, std::ios_base::end);
    std::int64_t const size = std::max<std::int64_t>(stream.tellg(), 0);
    stream.clear();
    // With 5000 bytes ending in the line !4200, the tail starts at 4981 and the mark is found at
    // 13 in it, so the trailer lies at 4981 + 13 = 4994 and the index spans 4200 to 4994. A file
    // shorter than 19 bytes is read whole.
    std::int64_t const tail = std::min<std::int64_t>(19, size);
    std::string last(static_cast<std::size_t>(tail), '\0');
    stream.seekg(size - tail);
    stream.read(last.data(), tail);
    if (stream.gcount() != tail) {
        stream.clear();
        error_text = csNoIndex;
        return 1;
    }
    std::size_t const bang = last.rfind('!');
    if (bang == std::string::npos) {
        error_text = csNoIndex;
        return 1;
    }
    std::int64_t const trailer = size - tail + static_cast<std::int64_t>(bang);
    std::size_t word = bang + 1;
    while (word < last.size() && std::isspace(static_cast<unsigned char>(last[word])) != 0) {
        ++word;
    }
    std::size_t end = word;
    while (end < last.size() && std::isspace(static_cast<unsigned char>(last[end])) == 0) {
        ++end;
    }
    // A word that is no number gives 0, which passes the range check below; parsing then starts at
    // the beginning of the file, where the plain text header is not well-formed XML, and the
    // result is 2.
    index_offset = detail::leading_integer(last.substr(word, end - word));
    // The index lies before its trailer: an offset outside is no index of this file.
    if (index_offset < 0 || index_offset >= trailer) {
        error_text = csNotWellFormed;
        return 2;
    }
    xmlDoc* doc = nullptr;
    try {
        doc = parse_lines(stream, index_offset, trailer);
    } catch (std::runtime_error const& e) { // the XML companion could not be loaded
        error_text = e.what();
        return 2;
    }
    stream.clear();
    if (doc == nullptr) {
        error_text = csNotWellFormed;
        return 2;
    }
    int const rc = parse_index(doc);
    // The tree must not keep pointers into the document, which ends here.
    osprey::xml::library().free_doc(doc);
    // Rebuilding the tree is no change by the user. If the flag stayed set, close would append
    // another index to a file that was opened for update and only read.
    changed = false;
    return rc;
}

int wavxfile::parse_index(xmlDoc* document) {
    auto const& xml = osprey::xml::library();
    xmlXPathContext* xpath = xml.xpath_new_context(document);
    if (xpath == nullptr) {
        error_text = "ERROR: Unable to create XPath context.";
        return 2;
    }
    // Returns a result only when it holds at least one node, and then the caller has to free it;
    // an empty result is freed here and becomes null.
    auto const nodes = [&](char const* expression) {
        xmlXPathObject* result =
            xml.xpath_eval(reinterpret_cast<xmlChar const*>(expression), xpath);
        bool const met = result != nullptr && result->type == XPATH_NODESET &&
                         result->nodesetval != nullptr && result->nodesetval->nodeNr > 0;
        if (!met && result != nullptr) {
            xml.xpath_free_object(result);
            result = nullptr;
        }
        return result;
    };
    // Copies the content of the first match. Without a match it returns false and leaves the
    // string alone, which is why a default such as TEXT for the format survives a missing element.
    auto const text = [&](char const* expression, std::string& into) {
        xmlXPathObject* result = nodes(expression);
        if (result == nullptr) {
            return false;
        }
        xmlChar* content = xml.node_content(result->nodesetval->nodeTab[0]);
        into = content != nullptr ? reinterpret_cast<char const*>(content) : "";
        xml.free(content);
        xml.xpath_free_object(result);
        return true;
    };
    text("/index/header/created/date", created_date);
    text("/index/header/created/user", created_user);
    text("/index/header/updated/date", updated_date);
    text("/index/header/updated/user", updated_user);
    std::string format_name = "TEXT";
    text("/index/header/format", format_name);
    format = map_format_to_type(format_name);
    read_format = format;
    std::string ignored;
    // The element's presence alone decides; its content is not looked at.
    compress = text("/index/header/compressed", ignored);
    read_compressed = compress;
    std::string order;
    int rc = 0;
    if (!text("/index/header/endianess", order)) {
        error_text = "ERROR: Endianess not specified.";
        rc = 2;
    } else if (order == "LITTLE" || order == "BIG") {
        endianess = order == "LITTLE" ? endian_little : endian_big;
    } else {
        error_text = "ERROR: Invalid endianess.  Must be 'little' or 'big'.";
        rc = 2;
    }
    if (rc == 0) {
        // The path selects only the outermost contexts, because context::parse_xml goes down to
        // the inner ones itself. The first one that fails ends the loop, and those rebuilt before
        // it stay in the tree.
        if (xmlXPathObject* found = nodes("/index/collections/context")) {
            for (int i = 0; i < found->nodesetval->nodeNr && rc == 0; ++i) {
                rc = context::parse_xml(found->nodesetval->nodeTab[i], this);
            }
            xml.xpath_free_object(found);
        } else {
            error_text = "ERROR: Unable to find any contexts.";
            rc = 2;
        }
    }
    xml.xpath_free_context(xpath);
    return rc;
}

// Rebuilds one element and what it holds beneath parent, which must not be null. An empty id,
// title or type is accepted, but a missing one gives 2, and a nonzero code from any depth stops
// the whole walk.
int context::parse_xml(xmlNode* element, context* parent) {
    auto const id = detail::attribute(element, "id");
    auto const ttl = detail::attribute(element, "ttl");
    auto const typ = detail::attribute(element, "typ");
    if (!id || !ttl || !typ) {
        return 2;
    }
    // Returns 0 even if the named file cannot be opened: the trouble is kept in that child's
    // status, and the rest of this index stays usable.
    if (auto const stored = detail::attribute(element, "wavxfile")) {
        wavxfile::open_child(*parent, *id, *ttl, *stored);
        return 0;
    }
    context* rebuilt = parent->obtain_context(*typ, *id, *ttl);
    if (rebuilt == nullptr) {
        return 2;
    }
    // Text and elements of other names are passed over with rc still 0, so they do not make the
    // index invalid.
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        int rc = 0;
        if (detail::is_element(child, "proplist")) {
            rc = proplist::parse_xml(child, rebuilt);
        } else if (detail::is_element(child, "data")) {
            rc = data::parse_xml(child, rebuilt);
        } else if (detail::is_element(child, "context")) {
            rc = parse_xml(child, rebuilt);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

} // namespace wavxapi
