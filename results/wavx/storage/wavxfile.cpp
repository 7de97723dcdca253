/*
 * Opens, creates, saves and closes one data file whose records are followed by an XML index and a
 * last line giving the index's offset. The constructors that take a path end in open_file, which
 * either starts a new file with a header or reads an existing index and rebuilds the context tree,
 * opening files named there through open_child. Updates are appended to the stream, and close adds
 * a new index and trailer. A save writes the tree to save_stream instead; the saving flag tells
 * can_write and report_failure which output is meant.
 */
#include "wavxapi/wavxfile.h"

#include "wavxapi/events.h"
#include "wavxapi/utils.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace wavxapi {

namespace {

constexpr char const* csCannotRead = "ERROR: Could not open wavxfile for reading.";
constexpr char const* csCannotWrite = "ERROR: Could not open wavxfile for writing.";
constexpr char const* csWriteFailed = "ERROR: Writing the wavxfile failed.";
// How deep files may name files that name files.
constexpr int csFileNesting = 16;

bool same_file(std::string const& a, std::string const& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) {
        return true;
    }
    // Neither exists yet, or one does not: compare where they would be.
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec) && !ec;
}

// A new name beside target for the temporary file of a save onto its own path.
std::string temporary_beside(std::string const& target) {
    // The number drawn is below 1000000000, so a.wavx may give a.wavx.tmp52817. Staying in the
    // target's directory lets save_as put the copy in place with a rename, which cannot cross file
    // systems.
    std::random_device seed;
    std::mt19937_64 draw(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string const candidate = target + ".tmp" + std::to_string(draw() % 1000000000u);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) {
            return candidate;
        }
    }
    return target + ".tmp";
}

} // namespace

wavxfile::wavxfile() : context("none", "none") {
    context_type = "wavxfile";
}

// The given format and compression hold for a file created here; for an existing one parse_index
// replaces them with what the index says. A failed open shows in good and status, which the caller
// has to check.
wavxfile::wavxfile(std::string const& file_path, et_format_type file_format, bool file_compress)
    : context("none", "none"), path(file_path), open_mode(open_new), format(file_format),
      compress(file_compress), read_format(file_format), read_compressed(file_compress) {
    context_type = "wavxfile";
    open_file();
}

wavxfile::wavxfile(std::string const& file_name, std::string const& file_title,
                   std::string const& file_path)
    : wavxfile(file_name, file_title, file_path, access_create) {}

wavxfile::wavxfile(std::string const& file_path, et_access access)
    : wavxfile("none", "none", file_path, access) {}

wavxfile::wavxfile(std::string const& file_name, std::string const& file_title,
                   std::string const& file_path, et_access access)
    : context(file_name, file_title), path(file_path), open_mode(open_new), format(format_binary),
      compress(true), read_format(format_binary), read_compressed(true), access_(access) {
    context_type = "wavxfile";
    open_file();
}

// The status that close returns is lost here, so code that must know whether the index was written
// calls close itself first; the second call then returns at once.
wavxfile::~wavxfile() {
    close();
}

void wavxfile::open_file() {
    std::error_code ec;
    fs::file_status const st = fs::status(path, ec);
    if (!fs::exists(st)) {
        if (access_ != access_create) {
            // A reader's mistyped path stays absent.
            open_mode = open_read;
            good = false;
            status = 4;
            error_text = csCannotRead;
            return;
        }
        open_mode = open_new;
        stream.open(path, std::ios_base::in | std::ios_base::out | std::ios_base::trunc |
                              std::ios_base::binary);
        if (!stream.is_open()) {
            good = false;
            status = 5;
            error_text = csCannotWrite;
            return;
        }
        write_wavx_header(stream);
        // A new file counts as changed from the start, so close gives it an index and trailer even
        // when nothing was added.
        changed = true;
        if (!stream) {
            report_failure(7, csWriteFailed);
        }
        return;
    }
    if (!fs::is_regular_file(st)) {
        // A directory, a device or a pipe (whose open would wait for a writer) is no file of ours.
        open_mode = open_read;
        good = false;
        status = 4;
        error_text = csCannotRead;
        return;
    }
    open_existing(access_ != access_read_only);
}

// Falls back to reading when the system refuses update access, so open_mode tells afterwards what
// was really granted. The size noted in size_at_open_ is where updates begin and the length close
// cuts back to if they fail.
bool wavxfile::open_stream(bool writable) {
    open_mode = open_read;
    if (writable) {
        stream.open(path, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
        open_mode = open_update;
    }
    if (!stream.is_open()) {
        stream.clear();
        stream.open(path, std::ios_base::in | std::ios_base::binary);
        open_mode = open_read;
    }
    if (!stream.is_open()) {
        return false;
    }
    stream.seekg(0, std::ios_base::end);
    size_at_open_ = std::max<std::int64_t>(stream.tellg(), 0);
    stream.clear();
    return true;
}

void wavxfile::open_existing(bool writable) {
    if (!open_stream(writable)) {
        good = false;
        status = 4;
        error_text = csCannotRead;
        return;
    }
    status = read_index();
    if (status != 0) {
        good = false;
        // Records would land where the index was thought to be: such a file is never written.
        open_mode = open_read;
    }
    stream.clear();
    // Updates go after the old trailer, so the old index stays valid until the new one is
    // complete (it then lies between the records, where no reader looks).
    stream.seekp(size_at_open_);
}

// During a save the answer is yes even for a file opened for reading, because the output goes to
// save_stream. Otherwise one failed write ends further writing to the file's own stream.
bool wavxfile::can_write() const {
    if (saving) {
        return true;
    }
    return !closed_ && !write_failed_ && stream.is_open() &&
           (open_mode == open_new || open_mode == open_update);
}

// During a save the code goes to save_status_ alone, leaving the object's own status as it was.
// The first code is kept, except that 7, a failed write, replaces any other: 9 then 7 ends as 7,
// and 7 then 9 stays 7.
void wavxfile::report_failure(int code, std::string const& text) {
    if (saving) {
        if (save_status_ == 0 || code == 7) {
            save_status_ = code;
        }
        return;
    }
    if (code == 7) {
        write_failed_ = true;
    }
    if (status == 0 || code == 7) {
        status = code;
        error_text = text.empty() ? csWriteFailed : text;
    }
    good = false;
}

int wavxfile::close() {
    if (closed_) {
        return status;
    }
    if (can_write()) {
        // Called from the destructor too: nothing may escape (a clock the index cannot stamp, no
        // memory for a record) but a status.
        try {
            // The call is qualified because wavxfile's own write_wavx writes nothing. It has to
            // come before the index, whose offset is the position at which the records end.
            context::write_wavx(stream);
            if (changed && !write_failed_) {
                close_wavxfile(stream);
            }
            stream.flush();
            if (!stream) {
                report_failure(7, csWriteFailed);
            }
        } catch (std::exception const& e) {
            report_failure(7, std::string(csWriteFailed) + " " + e.what());
        }
    }
    std::int64_t const end = stream.is_open() ? static_cast<std::int64_t>(stream.tellp()) : -1;
    closed_ = true;
    stream.close();
    if (save_stream.is_open()) {
        save_stream.close();
    }
    if (open_mode == open_update) {
        std::error_code ec;
        if (write_failed_) {
            // What was appended is incomplete: the file goes back to what it was.
            fs::resize_file(path, static_cast<std::uintmax_t>(size_at_open_), ec);
        } else if (end > 0 && static_cast<std::uintmax_t>(end) < fs::file_size(path, ec) && !ec) {
            fs::resize_file(path, static_cast<std::uintmax_t>(end),
                            ec); // the file ends at its trailer
        }
    }
    return status;
}

void wavxfile::walk_hierarchy(std::any argument) {
    fire_event("context", std::any(this), argument);
    fire_event("context:wavxfile", std::any(this), argument);
    for (auto& [key, child] : contexts) {
        child->walk_hierarchy(argument);
    }
}

// A file held inside another keeps its records in its own file, so as a child it adds nothing to
// its holder's stream.
void wavxfile::write_wavx(std::ostream&) {}

void wavxfile::write_wavx_header(std::ostream& out) {
    std::string text = "# Voltaic Data Visualization File - v1.0\nVERSION: 1.0\nFORMAT: " +
                       map_type_to_format(format) + "\n";
    if (compress) {
        text += "COMPRESS: 1\n";
    }
    text += "ENDIANESS: LITTLE\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Takes the position before writing the index, since the trailer has to give the index's first
// byte: an index starting at byte 4200 is followed by the line !4200, which read_index looks for
// at the end of the file.
void wavxfile::close_wavxfile(std::ostream& out) {
    std::int64_t const at = out.tellp();
    write_xml_index(out);
    std::string const trailer = "!" + std::to_string(at) + "\n";
    out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
}

void wavxfile::write_temp_index(std::string const& target) {
    write_xml_index(target + ".index");
}

void wavxfile::remove_temp_index(std::string const& target) {
    std::error_code ec;
    fs::remove(target + ".index", ec);
}

std::string wavxfile::map_endianess(int order) {
    switch (order) {
    case endian_big:
        return "BIG";
    case endian_little:
        return "LITTLE";
    default:
        return "unknown";
    }
}

int wavxfile::save(et_format_type target_format, bool target_compress) {
    if (path.empty()) {
        error_text = "ERROR: You cannot call write without a path to write to.";
        return 3;
    }
    return save_as(path, target_format, target_compress);
}

int wavxfile::save_as(std::string const& target, std::string const& format_name,
                      bool target_compress) {
    return save_as(target, map_format_to_type(format_name), target_compress);
}

int wavxfile::save_as(std::string const& target, et_format_type target_format,
                      bool target_compress) {
    bool const own = !path.empty() && same_file(target, path);
    if (!own) {
        return save_into(target, target, target_format, target_compress);
    }
    // The file being read stays whole until its copy is complete.
    std::string const temporary = temporary_beside(path);
    int const rc = save_into(path, temporary, target_format, target_compress);
    // Code 9 tells of entries left out of a copy that was otherwise written, so the copy still
    // takes the old file's place and the code goes on to the caller.
    if (rc != 0 && rc != 8 && rc != 9) {
        return rc;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return 7;
    }
    // The object now reads the new file: its records are those just written.
    stream.close();
    stream.clear();
    context::adopt_written_positions();
    format = target_format;
    read_format = target_format;
    compress = target_compress;
    read_compressed = target_compress;
    endianess = endian_little;
    changed = false;
    last_structure.clear();
    index_offset = saved_index_offset_;
    // The argument is worked out before open_stream resets open_mode, so an object that could
    // write asks for update access again. A file first opened as open_new comes back as
    // open_update, because it now has content to preserve.
    if (!open_stream(open_mode == open_new || open_mode == open_update)) {
        report_failure(4, csCannotRead);
        return 4;
    }
    stream.seekp(size_at_open_);
    return rc;
}

// Writes the tree to the file named by written, while target only names the temporary index. The
// object's format, compress, changed and last_structure are borrowed for the copy and put back
// afterwards, so a save elsewhere in another format does not alter how its own file is handled.
int wavxfile::save_into(std::string const& target, std::string const& written,
                        et_format_type target_format, bool target_compress) {
    bool const was_compress = compress;
    bool const was_changed = changed;
    et_format_type const was_format = format;
    std::string const was_structure = last_structure;
    save_stream.clear();
    save_stream.open(written, std::ios_base::in | std::ios_base::out | std::ios_base::trunc |
                                  std::ios_base::binary);
    if (!save_stream.is_open()) {
        save_stream.clear();
        error_text = csCannotWrite;
        return 5;
    }
    format = target_format;
    compress = target_compress;
    saving = true;
    save_status_ = 0;
    last_structure.clear();
    save_stream.setf(std::ios_base::showpoint | std::ios_base::uppercase);
    set_text_format_normal(save_stream);
    write_wavx_header(save_stream);
    write_temp_index(target);
    context::write_wavx(save_stream);
    // The same offset goes into the trailer a moment later; save_as needs it as index_offset once
    // the copy has become the object's own file.
    saved_index_offset_ = save_stream.tellp();
    close_wavxfile(save_stream);
    remove_temp_index(target);
    save_stream.flush();
    bool const ok = static_cast<bool>(save_stream);
    save_stream.close();
    saving = false;
    compress = was_compress;
    changed = was_changed;
    format = was_format;
    last_structure = was_structure;
    int rc = save_status_;
    if (!ok) {
        rc = 7;
    }
    if (rc == 7) {
        std::error_code ec;
        fs::remove(written, ec); // an incomplete copy is no file
        error_text = csWriteFailed;
    }
    return rc;
}

// Keeps files that name each other in a circle from being opened without end. The walk up the
// parents counts only files, this one included: 16 files pass the depth test, a 17th gives true.
// Files are compared by identity on disk, so another spelling of the same path is still
// recognised.
bool wavxfile::opened_by_ancestor(std::string const& candidate) const {
    int depth = 0;
    for (context const* c = this; c != nullptr; c = c->parent) {
        auto const* file = dynamic_cast<wavxfile const*>(c);
        if (file == nullptr) {
            continue;
        }
        if (++depth > csFileNesting) {
            return true;
        }
        std::error_code ec;
        if (!file->path.empty() && fs::equivalent(file->path, candidate, ec) && !ec) {
            return true;
        }
    }
    return false;
}

void wavxfile::open_child(context& holder, std::string const& child_name,
                          std::string const& child_title, std::string const& stored_path) {
    wavxfile* const owner = holder.get_wavxfile();
    fs::path resolved(stored_path);
    // A relative path is meant from the directory of the file that names it: parts/b.wavx stored
    // in /data/a.wavx becomes /data/parts/b.wavx.
    if (!resolved.has_root_directory() && owner != nullptr && !owner->path.empty()) {
        resolved = fs::path(owner->path).parent_path() / resolved;
    }
    auto* child = new wavxfile();
    child->name = child_name;
    child->title = child_title;
    child->path = resolved.string();
    // Kept as the index spelled it, so that write_xml stores the same relative text again and not
    // the resolved path.
    child->index_path = stored_path;
    child->parent = &holder; // its chain is known while it reads its own index
    child->access_ =
        owner != nullptr && owner->open_mode == open_update ? access_existing : access_read_only;
    if (owner != nullptr && owner->opened_by_ancestor(child->path)) {
        child->good = false;
        child->status = 4;
        child->error_text = csCannotRead;
    } else {
        child->open_file();
    }
    bool const was_changed = owner != nullptr && owner->changed;
    // A child that could not be opened joins the tree too, with its status set, so its entry can
    // still be written when the holder's index is renewed.
    holder.add_wavxfile(child);
    if (owner != nullptr) {
        owner->changed = was_changed; // reading an entry changes nothing
    }
}

} // namespace wavxapi
