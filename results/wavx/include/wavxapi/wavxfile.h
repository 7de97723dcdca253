// A visualisation file on disk, and the root of its context tree.
//
// The file is a text header, records appended in the order they are written ("STRUC: ",
// "PLIST: ", "PROP:", "DATA:" with their values), an XML index of every context, block and
// property with the offsets of their records, and the trailer "!" + the index's offset.
//
// Writing:  wavxfile f(path, format_binary, true);   // creates the file, writes the header
//           f.obtain_context(...)->...; ctx->commit();
//           f.close();                                // (or the destructor) index and trailer
// Reading:  wavxfile f(path, wavxfile::access_read_only);
//           if (!f.good) report(f.error_text);        // values load on first use
// Updating: an existing file opened with write access appends its new records and a new index
//           after the old trailer, so the old index stays valid until the new one is complete.
//
// Failures are no exceptions: good, status and error_text tell them (status 1 no index, 2 a
// malformed index, 3 no path to save to, 4 cannot open for reading, 5 cannot open for
// writing, 6 a block of unknown shape or type, 7 a write failed, 8 a block too large to
// write, 9 a name the index cannot store). A file whose index could not be read is never
// written to.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"
#include "wavxapi/formats.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>

using xmlDoc = struct _xmlDoc;

namespace wavxapi {

class WAVX_API wavxfile : public context {
public:
    // How a path is opened.
    enum et_access {
        access_create = 0,    // create a missing file; update an existing one (read only
                              // when it cannot be written)
        access_existing = 1,  // update an existing file (or read it); never create one
        access_read_only = 2, // read an existing file; never create or change one
    };
    enum et_open_mode { open_read = 0, open_new = 1, open_update = 2 };

    // A file object bound to no file; it never writes.
    wavxfile();
    // Opens (or creates, in the given format and compression) the file at path.
    wavxfile(std::string const& path, et_format_type format, bool compress);
    // The same for a file that is a child context of another file's tree; binary and
    // compressed when created.
    wavxfile(std::string const& name, std::string const& title, std::string const& path);
    // Opens an existing file only (access_existing or access_read_only).
    wavxfile(std::string const& path, et_access access);
    wavxfile(std::string const& name, std::string const& title, std::string const& path,
             et_access access);
    // Writes what is pending (records, then index and trailer when anything changed) and
    // closes the file, as close() does.
    ~wavxfile() override;

    wavxfile* get_wavxfile() override { return this; }
    // Fires "context" and "context:wavxfile" with the file object, then walks every child.
    void walk_hierarchy(std::any argument) override;
    // The entry of a file that is a child context: its name, title and path, in the index of
    // the file that holds it.
    void write_xml(std::ostream& out) override;
    // Nothing: a file that is a child keeps its records in its own file.
    void write_wavx(std::ostream& out) override;
    // A file stays its own owner, and its positions are those of its own file.
    void attach_to(wavxfile*) override {}
    void adopt_written_positions() override {}

    void open_file();
    // Writes the pending records, then the index and the trailer when anything changed, and
    // closes the file; returns status. Later writes do nothing; the destructor then writes
    // nothing more.
    int close();

    // Writes the whole tree in the given format into path (through a temporary file and a
    // rename when path is this file's own): 0, 5 when the target cannot be opened, 7 when
    // writing it failed (the target is then removed). good and status are not touched.
    int save_as(std::string const& target, et_format_type format, bool compress);
    // The same with "TEXT" or "BINARY" (any other name means text).
    int save_as(std::string const& target, std::string const& format_name, bool compress);
    // save_as onto path; 3 with the message when there is no path.
    int save(et_format_type format, bool compress);

    void write_wavx_header(std::ostream& out);
    void start_wavxfile() { write_wavx_header(stream); }
    void start_wavxfile(std::ostream& out) { write_wavx_header(out); }
    // Writes the index and the trailer at the stream's position.
    void close_wavxfile() { close_wavxfile(stream); }
    void close_wavxfile(std::ostream& out);
    void write_xml_index(std::ostream& out);
    void write_xml_index(std::string const& index_path);
    void write_temp_index() { write_temp_index(path); }
    void write_temp_index(std::string const& target);
    void remove_temp_index(std::string const& target);
    // Finds the trailer and rebuilds the tree from the index: the status.
    int read_index();
    int parse_index(xmlDoc* document);
    // 0 "BIG", 1 "LITTLE", anything else "unknown".
    static std::string map_endianess(int endianess);

    // For the index reader: adds to parent the file an index entry names (a relative path is
    // taken from the directory of parent's file). It is opened read only when parent's file is
    // and for update otherwise, never created, and not opened at all when it is a file of
    // parent's own chain (a file naming itself).
    static void open_child(context& parent, std::string const& child_name,
                           std::string const& child_title, std::string const& stored_path);

    // Whether records may be written now (a save-as running, or a file open for writing whose
    // index was read and whose writes have not failed).
    bool can_write() const;
    // Records a failure of writing (status 7, or the given status and text).
    void report_failure(int code, std::string const& text);

    bool good = true;
    int status = 0;
    std::string error_text;
    std::string path;
    std::fstream stream;
    std::fstream save_stream;
    bool saving = false;
    int open_mode = open_read;
    et_format_type format = format_binary;
    bool compress = false;
    bool changed = false;
    // Advanced whenever a context of this tree (or of a file below it) may have been destroyed.
    std::uint64_t tree_generation = 0;
    std::string last_structure;
    std::int64_t index_offset = 0;
    std::string created_date;
    std::string created_user;
    std::string updated_date;
    std::string updated_user;
    int read_format = format_binary;
    et_endian_type endianess = endian_little;
    bool read_compressed = false;
    // The path as the index of the file holding this one names it (resolved into path).
    std::string index_path;

private:
    // Opens path for update when writable and possible, else for reading; notes its size.
    bool open_stream(bool writable);
    void open_existing(bool writable);
    void write_pending_and_index();
    // Files open through the chain of parents: a file naming itself (or an ancestor) is not
    // opened again.
    bool opened_by_ancestor(std::string const& candidate) const;
    int save_into(std::string const& target, std::string const& written, et_format_type format,
                  bool compress);

    et_access access_ = access_create;
    bool closed_ = false;
    bool write_failed_ = false;
    std::int64_t size_at_open_ = 0; // where this object's appends begin
    int save_status_ = 0;           // the first failure of the running save-as
    std::int64_t saved_index_offset_ = 0;
};

} // namespace wavxapi
