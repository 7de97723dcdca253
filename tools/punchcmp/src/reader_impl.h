// The reading of one punch file, shared by the walk over its lines (reader.cpp) and the readers
// of each kind of result (result_readers.cpp). Text goes through the comparer's build of the
// punch line reader (pch/dp_buffer.h); binary values are read straight from the stream.
#pragma once

#include "context.h"
#include "records.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace punchcmp {

// The record allocators, with the starting values records need besides zero.
RERUNform* dp_RERUNform_alloc(context& cx);
MODIFYform* dp_MODIFYform_alloc(context& cx); // temperature -999.0
INDCform* dp_INDCform_alloc(context& cx);
PZform* dp_PZform_alloc(context& cx);
Wform* dp_Wform_alloc(context& cx);   // TEXT, extremes 1e30 and -1e30
TPsoln* dp_TPsoln_alloc(context& cx); // time -1.0, type -1
Isoln* dp_Isoln_alloc(context& cx);   // kind NODE, type -1
TRI* dp_TRI_alloc(context& cx);

class file_reader {
public:
    file_reader(context& cx, PF* pf, std::FILE* f) : cx_(cx), pf_(pf), f_(f) {}
    file_reader(file_reader const&) = delete;
    file_reader& operator=(file_reader const&) = delete;

    // The walk over the lines from the current one to the end of the data: 0, or -1 when a
    // structural error stopped it.
    int read_all();

    // The result readers; each starts at the current position of the line reader and leaves
    // it behind what it consumed.
    Isoln* dp_read_isoln(int code);
    Isoln* dp_read_op(Isoln* head);
    TPsoln* dp_read_TPsoln(int section);
    Wform* dp_read_wform(int section);
    PZform* dp_read_pzform();
    TRI* dp_read_TRI_list();

private:
    // The steps of the walk.
    int header_line();
    int section_header();
    void control_statement();
    int data_line();
    void ensure_rerun();
    void read_title();
    Isoln* read_values(int type, int& counter, bool block);

    // Text access. field() and name() return the line reader's buffer, which the next call
    // overwrites; ended() tells whether the last field ended its logical line (or the data).
    char const* field();
    char const* name();
    // The units after "YUNITS": all their words ("REAL V", "IMAG V"), up to the line's end or
    // a value; ended() as after a field.
    std::string units_text();
    bool ended() const;
    bool data_ended() const;
    void skip_fields(int n);
    void skip_to_line_end();
    char* copy(std::string_view text);
    double number(char const* text);
    void note_name(char const* text);
    // A binary value in the given format (the all-ones end marker sets the end-of-line flag).
    double binary_value(int format);
    // The data format word after "DATA": 2 or 3; an unknown one ends the run.
    int data_format();
    void note_format(int format);
    // After binary data: the end of its line, then the next line.
    void finish_binary_data();
    void warn_cut_lines();

    context& cx_;
    PF* pf_;
    std::FILE* f_;
    RERUNform* rerun_ = nullptr; // current
    MODIFYform* modify_ = nullptr;
    int section_ = -1;       // code of the current section, -1 before the first header
    char* xunits_ = nullptr; // pending for the section's waveforms
    char* xfunc_ = nullptr;
    double tpunch_ = 0.0;         // pending transient force time of the next pole-zero result
    bool reported_ = false;       // a rerun/modify has been created in this file
    Wform* last_wform_ = nullptr; // tails of the current modify's lists
    PZform* last_pz_ = nullptr;
    TPsoln* last_tr_force_ = nullptr;
    TPsoln* last_pss_force_ = nullptr;
};

} // namespace punchcmp
