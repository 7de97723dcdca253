// The saved schematic: a document's saved text and the reader that makes the document again.
//
// The text is lines of words and quoted texts (quote_text's escapes):
//   schematic-document 1
//   sheet <style> <custom 0|1> <custom width> <custom height>
//   snap-grid <size>
//   view <zoomed 0|1> <left> <bottom> <right> <top>
//   font <size> <rotation> <underline> <italic> <bold> <strike-out> "<name>"   (identifier 1 on)
//   <record>...                                  (the objects in order of registering)
//   end
// A record is its kind, location, colour, area colour and part, then the fields of the kind;
// a pin, component or implementation is followed by its own records and "end". Coordinates
// are host units, colours signed 32-bit numbers, angles the shortest text that reads back to
// the same double.
#include "host/headless/sch_document.h"
#include "host/headless/sch_server.h"
#include "sch_objects.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace host::headless {

namespace sdk = host::sdk;
using namespace detail;

namespace {

// saved_text writes this as the first line and from_saved_text compares it whole, so changing it
// makes the files saved before unreadable.
constexpr std::string_view csHeader = "schematic-document 1";
// Deeper nesting than any drawing needs; it bounds the reader's recursion.
constexpr int csMaxDepth = 32;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The saved text read line by line; each field is taken in order and checked.
class saved_reader {
public:
    // Both the text and the source name are only referred to, so they must outlive the reader.
    saved_reader(std::string_view text, std::string const& source) : text_(text), source_(source) {}

    // Splits the next line that is not blank; false at the end of the text.
    bool next() {
        while (pos_ < text_.size()) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            std::string_view line = text_.substr(pos_, end - pos_);
            // When the last line has no line feed this is one past the size, which the loop
            // condition takes as the end.
            pos_ = end + 1;
            // Blank lines count too, so the number in an error is the line an editor shows.
            ++line_;
            // A carriage return before the line feed is dropped, as it would otherwise join the
            // last word and make a number fail.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            split(line);
            if (!words_.empty()) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] int line() const { return line_; }
    [[noreturn]] void fail(std::string const& what) const {
        throw sch_file_error(source_ + ":" + std::to_string(line_) + ": " + what);
    }

    // The first word of the line, which names it.
    [[nodiscard]] std::string const& keyword() const { return words_.front().text; }
    std::string word() { return take(false); }
    std::string text() { return take(true); }
    // The whole word must be a number: from_chars stops at the first character it can't use, so
    // "12a" is refused by comparing end with the end of the word. A leading plus sign is refused
    // too.
    std::int64_t integer(std::int64_t low, std::int64_t high) {
        std::string const w = take(false);
        std::int64_t v = 0;
        auto const [end, error] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (error != std::errc() || end != w.data() + w.size() || v < low || v > high) {
            // take() has already moved on, so the field just read is next_word_ - 1; the keyword
            // counts as field 0.
            fail("bad number \"" + w + "\" in field " + std::to_string(next_word_ - 1));
        }
        return v;
    }
    std::int32_t int32() {
        return static_cast<std::int32_t>(integer(std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
    }
    bool flag() { return integer(0, 1) != 0; }
    sdk::TLocation at() {
        std::int32_t const x = int32();
        return {x, int32()};
    }
    // Reads what number() wrote back to the same double. No range is checked, so the words
    // from_chars knows for infinity and not-a-number pass as well.
    double real() {
        std::string const w = take(false);
        double v = 0;
        auto const [end, error] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (error != std::errc() || end != w.data() + w.size()) {
            fail("bad number \"" + w + "\" in field " + std::to_string(next_word_ - 1));
        }
        return v;
    }
    // The line has no fields left.
    void done() const {
        if (next_word_ < words_.size()) {
            fail("unexpected field \"" + words_[next_word_].text + "\"");
        }
    }
    // The fields left on the line, for a count that announces that many.
    [[nodiscard]] std::size_t left() const { return words_.size() - next_word_; }

private:
    struct token {
        std::string text;
        bool quoted = false;
    };

    // Hands out the fields from left to right, so callers must ask in the order the record was
    // saved.
    std::string take(bool quoted) {
        if (next_word_ >= words_.size()) {
            fail("missing field " + std::to_string(next_word_) + " of \"" + keyword() + "\"");
        }
        token const& t = words_[next_word_++];
        if (t.quoted != quoted) {
            fail(std::string(quoted ? "a quoted text" : "a word") + " expected in field " +
                 std::to_string(next_word_ - 1) + " of \"" + keyword() + "\"");
        }
        return t.text;
    }

    // Splits at blanks outside quotes and undoes the escapes of quote_text. Leading blanks are
    // skipped, so the indentation of nested records carries no meaning, and an empty quoted text
    // still makes a token.
    void split(std::string_view line) {
        words_.clear();
        // Word 0 is the keyword, so the fields begin at 1.
        next_word_ = 1;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            token t;
            if (line[i] != '"') {
                std::size_t const end = std::min(line.find(' ', i), line.size());
                t.text = line.substr(i, end - i);
                i = end;
            } else {
                t.quoted = true;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char const c = line[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c != '\\') {
                        t.text += c;
                        continue;
                    }
                    // A backslash as the last character leaves closed false and is reported below
                    // as an unterminated text.
                    if (i >= line.size()) {
                        break;
                    }
                    char const e = line[i++];
                    if (e == '"' || e == '\\') {
                        t.text += e;
                    } else if (e == 'x' && i + 1 < line.size() && hex_digit(line[i]) >= 0 &&
                               hex_digit(line[i + 1]) >= 0) {
                        // Two hex digits make one byte: \x0A gives 0 * 16 + 10 = 10, a line feed.
                        t.text +=
                            static_cast<char>(hex_digit(line[i]) * 16 + hex_digit(line[i + 1]));
                        i += 2;
                    } else {
                        fail("bad escape in a quoted text");
                    }
                }
                if (!closed) {
                    fail("unterminated quoted text");
                }
                // Otherwise "a"b would pass as two fields without a blank between them.
                if (i < line.size() && line[i] != ' ') {
                    fail("a blank expected after a quoted text");
                }
            }
            words_.push_back(std::move(t));
        }
        // keyword() drops the quoted flag, so a quoted "end" at the start would otherwise be taken
        // for the closing line.
        if (!words_.empty() && words_.front().quoted) {
            fail("a line begins with a quoted text");
        }
    }

    std::string_view text_;
    std::string const& source_;
    std::size_t pos_ = 0;
    int line_ = 0;
    std::vector<token> words_;
    std::size_t next_word_ = 1;
};

// The saved font identifiers (from 1) as identifiers of the table the document uses.
using font_map = std::vector<int>;

// read_record finds the kind by comparing the line's first word with saved_kind() of each entry.
// An entry therefore needs a saved name, a record from make_record and a case in the switch there.
constexpr sdk::TObjectId csKinds[] = {
    sdk::TObjectId::eWire,          sdk::TObjectId::ePolyline,
    sdk::TObjectId::ePolygon,       sdk::TObjectId::eBezier,
    sdk::TObjectId::eRectangle,     sdk::TObjectId::eRoundRectangle,
    sdk::TObjectId::eEllipse,       sdk::TObjectId::eArc,
    sdk::TObjectId::eEllipticalArc, sdk::TObjectId::eLabel,
    sdk::TObjectId::eNetLabel,      sdk::TObjectId::ePowerObject,
    sdk::TObjectId::eParameter,     sdk::TObjectId::eImplementation,
    sdk::TObjectId::eImage,         sdk::TObjectId::ePin,
    sdk::TObjectId::eSchComponent};

// last is the highest value accepted, counted from 0, so it has to follow the enumeration: with 3,
// the numbers 0 to 3 pass and 4 is an error.
template <class E> E enum_field(saved_reader& r, int last) {
    return static_cast<E>(r.integer(0, last));
}

// A count announcing `per` fields each, which must all be on the line.
std::size_t count_field(saved_reader& r, std::size_t per) {
    auto const n = static_cast<std::size_t>(r.integer(0, std::numeric_limits<std::int32_t>::max()));
    // Dividing what is left, rather than multiplying the count, can't overflow. With 5 fields left
    // and 2 each, 5 / 2 = 2, so a count of 3 is refused before anything is stored; with a count of
    // 2 the odd field is caught by done().
    if (n > r.left() / per) {
        r.fail("the count " + std::to_string(n) + " is more than the line holds");
    }
    return n;
}

void read_lined(saved_reader& r, sdk::ISch_Lined& o) {
    o.SetState_LineWidth(enum_field<sdk::TSize>(r, 3));
}

void read_text(saved_reader& r, sdk::ISch_Label& o, font_map const& fonts) {
    o.SetState_Text(r.text());
    o.SetState_Orientation(r.int32());
    // The number counts the font lines of the file from 1. If they got the identifiers 4 and 7 in
    // the table, a saved 2 becomes fonts[1], which is 7.
    int const font = r.int32();
    // A font the file did not list keeps its number (it names no font either way).
    o.SetState_FontId(font >= 1 && static_cast<std::size_t>(font) <= fonts.size()
                          ? fonts[static_cast<std::size_t>(font - 1)]
                          : font);
    o.SetState_Justification(enum_field<sdk::TTextJustification>(r, 8));
    o.SetState_EnableDraw(r.flag());
}

std::shared_ptr<sdk::ISch_GraphicalObject> read_record(saved_reader& r, font_map const& fonts,
                                                       int depth);

// The records below a record that holds objects, up to its "end".
template <class Holder>
void read_objects(saved_reader& r, Holder& holder, font_map const& fonts, int depth) {
    // Copied now, as next() replaces the words that keyword() refers to; both values are for the
    // message when the "end" is missing.
    std::string const kind = r.keyword();
    int const from = r.line();
    while (r.next()) {
        if (r.keyword() == "end") {
            r.done();
            return;
        }
        // A nested record that holds objects reads up to its own "end", so the next "end" seen
        // here belongs to this holder.
        holder.AddSchObject(read_record(r, fonts, depth + 1));
    }
    r.fail("no \"end\" for the " + kind + " of line " + std::to_string(from));
}

// Makes one record from the current line: first the fields that sch_graphic::save writes for every
// kind, then those of the kind in the order of its save_own. A field added to one side must be
// added at the same place on the other. Kinds that hold objects go on to read the lines below.
std::shared_ptr<sdk::ISch_GraphicalObject> read_record(saved_reader& r, font_map const& fonts,
                                                       int depth) {
    // Records of the document itself have depth 0, so 32 is still accepted and 33 is refused.
    if (depth > csMaxDepth) {
        r.fail("records nested deeper than " + std::to_string(csMaxDepth));
    }
    std::string const name = r.keyword();
    sdk::TObjectId kind{};
    bool known = false;
    for (auto k : csKinds) {
        if (name == saved_kind(k)) {
            kind = k;
            known = true;
        }
    }
    if (!known) {
        r.fail("unknown record \"" + name + "\"");
    }
    auto const object = make_record(kind);
    object->SetState_Location(r.at());
    object->SetState_Color(r.int32());
    object->SetState_AreaColor(r.int32());
    object->SetState_OwnerPartId(r.int32());

    using sdk::TObjectId;
    switch (kind) {
    case TObjectId::eWire:
    case TObjectId::ePolyline:
    case TObjectId::ePolygon:
    case TObjectId::eBezier: {
        // All four kinds are filled through the polygon interface; the reference cast throws
        // std::bad_cast if make_record gave a class without it.
        auto& o = dynamic_cast<sdk::ISch_Polygon&>(*object);
        read_lined(r, o);
        o.SetState_IsSolid(r.flag());
        o.SetState_Transparent(r.flag());
        std::size_t const n = count_field(r, 2);
        for (std::size_t i = 1; i <= n; ++i) {
            // InsertVertex adds a place at the end, since i is one more than the current count,
            // and SetState_Vertex then puts the saved point there. The indexes start at 1.
            o.InsertVertex(static_cast<int>(i));
            o.SetState_Vertex(static_cast<int>(i), r.at());
        }
        break;
    }
    case TObjectId::eRectangle:
    case TObjectId::eRoundRectangle: {
        auto& o = dynamic_cast<sdk::ISch_Rectangle&>(*object);
        read_lined(r, o);
        o.SetState_Corner(r.at());
        o.SetState_IsSolid(r.flag());
        if (kind == TObjectId::eRoundRectangle) {
            auto& round = dynamic_cast<sdk::ISch_RoundRectangle&>(*object);
            round.SetState_CornerXRadius(r.int32());
            round.SetState_CornerYRadius(r.int32());
        }
        break;
    }
    case TObjectId::eEllipse: {
        auto& o = dynamic_cast<sdk::ISch_Ellipse&>(*object);
        read_lined(r, o);
        o.SetState_Radius(r.int32());
        o.SetState_SecondaryRadius(r.int32());
        o.SetState_IsSolid(r.flag());
        break;
    }
    case TObjectId::eArc:
    case TObjectId::eEllipticalArc: {
        auto& o = dynamic_cast<sdk::ISch_Arc&>(*object);
        read_lined(r, o);
        o.SetState_Radius(r.int32());
        // sch_arc saves this field for both kinds, so it is read for both; a circular arc has no
        // setter for it and must have 0.
        std::int32_t const secondary = r.int32();
        if (kind == TObjectId::eEllipticalArc) {
            dynamic_cast<sdk::ISch_EllipticalArc&>(*object).SetState_SecondaryRadius(secondary);
        } else if (secondary != 0) {
            r.fail("a circular arc has no secondary radius");
        }
        o.SetState_StartAngle(r.real());
        o.SetState_EndAngle(r.real());
        break;
    }
    case TObjectId::eLabel:
    case TObjectId::eNetLabel:
        read_text(r, dynamic_cast<sdk::ISch_Label&>(*object), fonts);
        break;
    case TObjectId::ePowerObject: {
        auto& o = dynamic_cast<sdk::ISch_PowerObject&>(*object);
        read_text(r, o, fonts);
        o.SetState_ShowNetName(r.flag());
        o.SetState_Style(enum_field<sdk::TPowerObjectStyle>(r, 6));
        break;
    }
    case TObjectId::eParameter: {
        auto& o = dynamic_cast<sdk::ISch_Parameter&>(*object);
        o.SetState_Name(r.text());
        o.SetState_Text(r.text());
        o.SetState_ReadOnlyState(enum_field<sdk::TParameter_ReadOnlyState>(r, 3));
        o.SetState_ParamType(enum_field<sdk::TParameterType>(r, 3));
        break;
    }
    case TObjectId::eImage: {
        auto& o = dynamic_cast<sdk::ISch_Image&>(*object);
        o.SetState_FileName(r.text());
        o.SetState_KeepAspect(r.flag());
        break;
    }
    case TObjectId::eImplementation: {
        auto& o = dynamic_cast<sdk::ISch_Implementation&>(*object);
        o.SetState_ModelName(r.text());
        o.SetState_Description(r.text());
        o.SetState_ModelType(r.text());
        o.SetState_MapAsString(r.text());
        o.SetState_IsCurrent(r.flag());
        std::size_t const n = count_field(r, 3);
        for (std::size_t i = 0; i < n; ++i) {
            // Arguments of a call may be evaluated in any order, so only the last text is read
            // inside the call.
            std::string const entity = r.text();
            std::string const location = r.text();
            o.AddDataFileLink(entity, location, r.text());
        }
        // Checked before the nested records, because next() puts their lines in place of this one.
        r.done();
        read_objects(r, o, fonts, depth);
        return object;
    }
    case TObjectId::ePin: {
        auto& o = dynamic_cast<sdk::ISch_Pin&>(*object);
        o.SetState_Name(r.text());
        o.SetState_Designator(r.text());
        o.SetState_ShowName(r.flag());
        o.SetState_ShowDesignator(r.flag());
        o.SetState_PinLength(r.int32());
        o.SetState_Orientation(r.int32());
        r.done();
        read_objects(r, o, fonts, depth);
        return object;
    }
    case TObjectId::eSchComponent: {
        auto& o = dynamic_cast<sdk::ISch_Component&>(*object);
        o.SetState_DesignatorText(r.text());
        o.SetState_DesignatorHidden(r.flag());
        o.SetState_DesignatorColor(r.int32());
        o.SetState_CommentText(r.text());
        o.SetState_CommentColor(r.int32());
        o.SetState_LibReference(r.text());
        o.SetState_LibraryPath(r.text());
        o.SetState_Orientation(r.int32());
        std::size_t const n = count_field(r, 2);
        for (std::size_t i = 0; i < n; ++i) {
            std::string const parameter = r.text();
            o.AddSchParameter(parameter, r.text());
        }
        r.done();
        read_objects(r, o, fonts, depth);
        return object;
    }
    default:
        break;
    }
    r.done();
    return object;
}

} // namespace

// Writes what from_saved_text reads, line for line. The fonts come before the objects, because the
// reader translates the font number of a record with the font lines it has already met.
std::string sch_document::saved_text() const {
    sch_save s;
    s.out = std::string(csHeader) + "\n";
    s.word("sheet");
    s.integer(static_cast<int>(style_));
    s.flag(custom_);
    s.integer(custom_x_);
    s.integer(custom_y_);
    s.end_line();
    s.word("snap-grid");
    s.integer(snap_);
    s.end_line();
    s.word("view");
    s.flag(zoomed_);
    s.integer(view_.Left);
    s.integer(view_.Bottom);
    s.integer(view_.Right);
    s.integer(view_.Top);
    s.end_line();
    for (auto const& f : fonts_->fonts()) {
        s.word("font");
        s.integer(f.size);
        s.integer(f.rotation);
        s.flag(f.underline);
        s.flag(f.italic);
        s.flag(f.bold);
        s.flag(f.strike_out);
        s.text(f.name);
        s.end_line();
    }
    for (auto const& o : objects_) {
        record_of(o)->save(s);
    }
    s.word("end");
    s.end_line();
    return s.out;
}

// Builds the document from the top of the text down; the first line that doesn't fit throws
// sch_file_error and no document is returned. source only names the text in messages, while
// file_name goes to the document.
std::shared_ptr<sch_document> sch_document::from_saved_text(std::string_view text,
                                                            std::string const& source,
                                                            std::string file_name,
                                                            std::shared_ptr<sch_font_table> fonts) {
    auto document = std::make_shared<sch_document>(std::move(file_name), std::move(fonts));
    saved_reader r(text, source);
    // The first line is compared before the reader splits anything, so a foreign file gets the
    // plain message below instead of a complaint about its quotes. A blank line ahead of the
    // header is refused here, although next() would skip it.
    std::string_view first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r') {
        first.remove_suffix(1);
    }
    if (first != csHeader || !r.next()) {
        throw sch_file_error(source + " is no schematic saved by this host");
    }
    auto expect = [&r](char const* keyword) {
        if (!r.next() || r.keyword() != keyword) {
            r.fail(std::string("\"") + keyword + "\" expected");
        }
    };
    expect("sheet");
    document->style_ = enum_field<sdk::TSheetStyle>(r, 9);
    document->custom_ = r.flag();
    document->custom_x_ = r.int32();
    document->custom_y_ = r.int32();
    r.done();
    expect("snap-grid");
    document->snap_ =
        static_cast<std::int32_t>(r.integer(1, std::numeric_limits<std::int32_t>::max()));
    r.done();
    expect("view");
    document->zoomed_ = r.flag();
    document->view_.Left = r.int32();
    document->view_.Bottom = r.int32();
    document->view_.Right = r.int32();
    document->view_.Top = r.int32();
    r.done();
    font_map font_ids;
    while (true) {
        if (!r.next()) {
            r.fail("no \"end\" of the document");
        }
        if (r.keyword() == "end") {
            r.done();
            break;
        }
        if (r.keyword() == "font") {
            sch_font f;
            f.size = r.int32();
            f.rotation = r.int32();
            f.underline = r.flag();
            f.italic = r.flag();
            f.bold = r.flag();
            f.strike_out = r.flag();
            f.name = r.text();
            r.done();
            // The document's table may number this font differently from the file, so the
            // identifier it gives is kept at the file's position.
            font_ids.push_back(document->fonts_->id(f));
            continue;
        }
        // Depth 0 starts the nesting count, and registering in file order keeps the order of the
        // objects for the next save.
        document->RegisterSchObjectInContainer(read_record(r, font_ids, 0));
    }
    if (r.next()) {
        r.fail("text after the end of the document");
    }
    return document;
}

// Reads the whole file, makes the document and leaves it as the current one at the end of the
// list. Both are set only after from_saved_text has returned, so a file that fails to load changes
// neither.
std::shared_ptr<sch_document> sch_server::LoadDocument(std::string const& path) {
    // Binary keeps the bytes as saved on platforms that translate line ends; the reader drops
    // carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Tests the file stream, which fails when the file can't be opened. An empty file sets the
    // failure on text instead, so it passes here and is refused for its missing header.
    if (!in) {
        throw sch_file_error(path + ": cannot be read");
    }
    std::error_code ec;
    // Drops . and .. steps by text alone, so a/../b.sch and b.sch in one folder give the same
    // name; links are not followed.
    std::string name = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) {
        name = path;
    }
    auto document = sch_document::from_saved_text(text.str(), path, std::move(name), fonts_);
    current_ = document;
    documents_.push_back(document);
    return document;
}

} // namespace host::headless
