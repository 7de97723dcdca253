// The token locations of the dialect grammars: a position is a file name, a line and a column,
// both counted from 1; a location runs from its begin to its end, the end one past the last
// character. Every grammar names this type as its location type, so that the dialects share it
// (and a program may hold several grammars). The scanners move the locations with step (the
// next token starts where the last ended), columns and lines.
#pragma once

#include <ostream>
#include <string>

namespace granite_parser_implementation {

class position {
public:
    using filename_type = std::string const;
    using counter_type = int;

    explicit position(filename_type* file = nullptr, counter_type l = 1, counter_type c = 1)
        : filename(file), line(l), column(c) {}

    void initialize(filename_type* file = nullptr, counter_type l = 1, counter_type c = 1) {
        filename = file;
        line = l;
        column = c;
    }
    // Moves down count lines to column 1 (a count of 0 changes nothing); never above line 1.
    void lines(counter_type count = 1) {
        if (count != 0) {
            column = 1;
            line = at_least_one(line + count);
        }
    }
    // Moves count columns (back when negative); never before column 1.
    void columns(counter_type count = 1) { column = at_least_one(column + count); }

    filename_type* filename; // not owned
    counter_type line;
    counter_type column;

private:
    static counter_type at_least_one(counter_type value) { return value < 1 ? 1 : value; }
};

inline position& operator+=(position& at, position::counter_type width) {
    at.columns(width);
    return at;
}
inline position operator+(position at, position::counter_type width) {
    return at += width;
}
inline position& operator-=(position& at, position::counter_type width) {
    return at += -width;
}
inline position operator-(position at, position::counter_type width) {
    return at -= width;
}

// file:line.column, for the parser traces.
inline std::ostream& operator<<(std::ostream& out, position const& at) {
    if (at.filename != nullptr)
        out << *at.filename << ':';
    return out << at.line << '.' << at.column;
}

class location {
public:
    using filename_type = position::filename_type;
    using counter_type = position::counter_type;

    location(position const& b, position const& e) : begin(b), end(e) {}
    explicit location(position const& at = position()) : begin(at), end(at) {}
    explicit location(filename_type* file, counter_type l = 1, counter_type c = 1)
        : begin(file, l, c), end(file, l, c) {}

    void initialize(filename_type* file = nullptr, counter_type l = 1, counter_type c = 1) {
        begin.initialize(file, l, c);
        end = begin;
    }
    // The next token begins where this one ended.
    void step() { begin = end; }
    void columns(counter_type count = 1) { end += count; }
    void lines(counter_type count = 1) { end.lines(count); }

    position begin;
    position end;
};

inline location& operator+=(location& where, location const& end) {
    where.end = end.end;
    return where;
}
inline location operator+(location where, location const& end) {
    return where += end;
}
inline location& operator+=(location& where, location::counter_type width) {
    where.columns(width);
    return where;
}
inline location operator+(location where, location::counter_type width) {
    return where += width;
}
inline location& operator-=(location& where, location::counter_type width) {
    return where += -width;
}
inline location operator-(location where, location::counter_type width) {
    return where -= width;
}

// The begin, then only what the end adds: its file when another, its line and column when on
// a later line, its column when further on the same line (the end printed as the last
// character's column).
inline std::ostream& operator<<(std::ostream& out, location const& where) {
    location::counter_type const end_column = where.end.column > 0 ? where.end.column - 1 : 0;
    out << where.begin;
    if (where.end.filename != nullptr &&
        (where.begin.filename == nullptr || *where.begin.filename != *where.end.filename))
        out << '-' << *where.end.filename << ':' << where.end.line << '.' << end_column;
    else if (where.begin.line < where.end.line)
        out << '-' << where.end.line << '.' << end_column;
    else if (where.begin.column < end_column)
        out << '-' << end_column;
    return out;
}

} // namespace granite_parser_implementation
