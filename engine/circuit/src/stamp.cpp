#include "voltaic/circuit/stamp.h"

#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/circuit/matrix_pair.h"
#include "voltaic/circuit/vector_loader_base.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace voltaic::solver {

std::uint64_t slot_word::pack(double* slot, stamp_id::et_kind kind) {
    auto const address = reinterpret_cast<std::uintptr_t>(slot);
    if ((address & ~csAddressMask) != 0)
        throw std::length_error("voltaic::solver::slot_word: a value slot address beyond 48 bits");
    auto const k = static_cast<std::int32_t>(kind);
    if (k < std::numeric_limits<std::int16_t>::min() || k > std::numeric_limits<std::int16_t>::max())
        throw std::length_error("voltaic::solver::slot_word: stamp kind " + std::to_string(k) +
                                " is beyond the 16 bits an entry keeps");
    auto const high = static_cast<std::uint64_t>(static_cast<std::uint16_t>(k)) << csKindShift;
    return high | static_cast<std::uint64_t>(address);
}

void throw_entry_index_too_large(std::uint64_t index) {
    throw std::length_error("voltaic::solver: node index " + std::to_string(index) +
                            " is beyond the 32 bits a stamp entry keeps");
}

namespace {

int to_int(std::uint64_t i) { return static_cast<int>(i); }

double* find_in(matrix::matrix& m, std::uint64_t r, std::uint64_t c) {
    return m.find_element(to_int(r), to_int(c), false);
}
double* find_in(matrix::ija& m, std::uint64_t r, std::uint64_t c) {
    return m.find_element(to_int(r), to_int(c));
}

void add_pair(std::vector<matrix_pair*>& pairs, double* target, std::uint64_t row, double* slot,
              bool plus) {
    auto* p = new matrix_pair(target, static_cast<std::int32_t>(row));
    (plus ? p->plus : p->minus).push_back(slot);
    pairs.push_back(p);
}

// Opens the dump file; false when it cannot be opened (nothing is reported).
bool open_dump(std::ofstream& out, std::string const& path, bool append) {
    out.open(path, append ? std::ios::app : std::ios::trunc);
    return out.is_open();
}

} // namespace

// stamp: contributes nothing.

stamp::~stamp() = default;
std::int32_t stamp::get_stamp_type() const { return type_plain; }
bool stamp::is_valid() const { return true; }
std::uint64_t stamp::get_row1() const { return 0; }
std::uint64_t stamp::get_row2() const { return 0; }
std::uint64_t stamp::get_col1() const { return 0; }
std::uint64_t stamp::get_col2() const { return 0; }
std::uint64_t stamp::get_mem_usage() const { return sizeof(stamp); }
void stamp::setup(std::vector<matrix_pair*>&) {}
void stamp::load() {}
void stamp::unload() {}
void stamp::unload(double) {}
void stamp::mark(std::vector<std::uint64_t>&) {}
void stamp::mark_row(std::vector<std::uint64_t>&) {}
void stamp::mark_row(std::map<std::uint64_t, bool>&) {}
void stamp::mark_col(std::vector<std::uint64_t>&) {}
void stamp::load_small_signal() {}
void stamp::get_elements(matrix::matrix&) {}
void stamp::insert_elements(matrix::matrix&) {}
void stamp::find_elements(matrix::matrix&) {}
void stamp::find_elements(matrix::ija&) {}
bool stamp::is_related(rhs_pair const&) { return false; }
double stamp::update(double const*) const { return 0.0; }
void stamp::rhs_sum(double const*, double*) const {}
void stamp::print() const {}
void stamp::dump(std::string const&, bool) const {}

namespace {

void mark_key(std::map<std::uint64_t, bool>& marks, std::uint64_t row) {
    if (auto it = marks.find(row); it != marks.end()) it->second = true;
}

// Whether the pair lies on (r, ground) or (ground, r).
bool on_row_and_ground(rhs_pair const& p, std::uint64_t r) {
    return (p.row1 == r && p.row2 == 0) || (p.row1 == 0 && p.row2 == r);
}

} // namespace

// singleton (row, col): +v.

std::int32_t singleton::get_stamp_type() const { return type_singleton; }
bool singleton::is_valid() const { return element != nullptr; }
std::uint64_t singleton::get_row1() const { return row; }
std::uint64_t singleton::get_row2() const { return 0; }
std::uint64_t singleton::get_col1() const { return col; }
std::uint64_t singleton::get_col2() const { return 0; }
std::uint64_t singleton::get_mem_usage() const { return sizeof(singleton) + stamp::get_mem_usage(); }
void singleton::setup(std::vector<matrix_pair*>& pairs) {
    if (row != 0) add_pair(pairs, element, row, value, true);
}
void singleton::load() { *element += *value; }
void singleton::unload() { *element -= *value; }
void singleton::unload(double f) { *element -= f * *value; }
void singleton::mark_row(std::vector<std::uint64_t>& marks) { marks.at(row) = 1; }
void singleton::mark_row(std::map<std::uint64_t, bool>& marks) { mark_key(marks, row); }
void singleton::mark_col(std::vector<std::uint64_t>& marks) { marks.at(col) = 1; }
void singleton::get_elements(matrix::matrix& m) { element = m.get_element(to_int(row), to_int(col)); }
void singleton::insert_elements(matrix::matrix& m) { m.insert_element(to_int(row), to_int(col), *value); }
void singleton::find_elements(matrix::matrix& m) { element = find_in(m, row, col); }
void singleton::find_elements(matrix::ija& m) { element = find_in(m, row, col); }
bool singleton::is_related(rhs_pair const& p) { return on_row_and_ground(p, row); }
double singleton::update(double const* x) const { return *value * x[col]; }
void singleton::rhs_sum(double const* x, double* sums) const { sums[row] += *value * x[col]; }
void singleton::print() const { std::cout << "row1 = " << row << ", col1 = " << col << '\n'; }
void singleton::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (open_dump(out, path, append))
        out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type() << ' ' << row << ' ' << col << ' ' << *value << '\n';
}

// neg_singleton (row, col): -v.

std::int32_t neg_singleton::get_stamp_type() const { return type_neg_singleton; }
bool neg_singleton::is_valid() const { return element != nullptr; }
std::uint64_t neg_singleton::get_row1() const { return 0; }
std::uint64_t neg_singleton::get_row2() const { return row; }
std::uint64_t neg_singleton::get_col1() const { return 0; }
std::uint64_t neg_singleton::get_col2() const { return col; }
std::uint64_t neg_singleton::get_mem_usage() const {
    return sizeof(neg_singleton) + stamp::get_mem_usage();
}
void neg_singleton::setup(std::vector<matrix_pair*>& pairs) {
    if (row != 0) add_pair(pairs, element, row, value, false);
}
void neg_singleton::load() { *element -= *value; }
void neg_singleton::unload() { *element += *value; }
void neg_singleton::unload(double f) { *element += f * *value; }
void neg_singleton::mark_row(std::vector<std::uint64_t>& marks) { marks.at(row) = 1; }
void neg_singleton::mark_row(std::map<std::uint64_t, bool>& marks) { mark_key(marks, row); }
void neg_singleton::mark_col(std::vector<std::uint64_t>& marks) { marks.at(col) = 1; }
void neg_singleton::get_elements(matrix::matrix& m) { element = m.get_element(to_int(row), to_int(col)); }
void neg_singleton::insert_elements(matrix::matrix& m) {
    m.insert_element(to_int(row), to_int(col), -*value);
}
void neg_singleton::find_elements(matrix::matrix& m) { element = find_in(m, row, col); }
void neg_singleton::find_elements(matrix::ija& m) { element = find_in(m, row, col); }
bool neg_singleton::is_related(rhs_pair const& p) { return on_row_and_ground(p, row); }
double neg_singleton::update(double const* x) const { return -*value * x[col]; }
void neg_singleton::rhs_sum(double const* x, double* sums) const { sums[row] -= *value * x[col]; }
void neg_singleton::print() const { std::cout << "row2 = " << row << ", col2 = " << col << '\n'; }
void neg_singleton::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (open_dump(out, path, append))
        out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type() << ' ' << row << ' ' << col << ' ' << *value << '\n';
}

// row_doublet (row; col1, col2): +v at col1, -v at col2.

std::int32_t row_doublet::get_stamp_type() const { return type_row_doublet; }
bool row_doublet::is_valid() const { return element1 != nullptr && element2 != nullptr; }
std::uint64_t row_doublet::get_row1() const { return row; }
std::uint64_t row_doublet::get_row2() const { return 0; }
std::uint64_t row_doublet::get_col1() const { return col1; }
std::uint64_t row_doublet::get_col2() const { return col2; }
std::uint64_t row_doublet::get_mem_usage() const { return sizeof(row_doublet) + stamp::get_mem_usage(); }
void row_doublet::setup(std::vector<matrix_pair*>& pairs) {
    if (row == 0) return;
    add_pair(pairs, element1, row, value, true);
    add_pair(pairs, element2, row, value, false);
}
void row_doublet::load() {
    *element1 += *value;
    *element2 -= *value;
}
void row_doublet::unload() {
    *element1 -= *value;
    *element2 += *value;
}
void row_doublet::unload(double f) {
    *element1 -= f * *value;
    *element2 += f * *value;
}
void row_doublet::mark(std::vector<std::uint64_t>& counts) {
    ++counts.at(col1);
    ++counts.at(col2);
}
void row_doublet::mark_row(std::vector<std::uint64_t>& marks) { marks.at(row) = 1; }
void row_doublet::mark_row(std::map<std::uint64_t, bool>& marks) { mark_key(marks, row); }
void row_doublet::mark_col(std::vector<std::uint64_t>& marks) {
    marks.at(col1) = 1;
    marks.at(col2) = 1;
}
void row_doublet::get_elements(matrix::matrix& m) {
    element1 = m.get_element(to_int(row), to_int(col1));
    element2 = m.get_element(to_int(row), to_int(col2));
}
void row_doublet::insert_elements(matrix::matrix& m) {
    m.insert_element(to_int(row), to_int(col1), *value);
    m.insert_element(to_int(row), to_int(col2), -*value);
}
void row_doublet::find_elements(matrix::matrix& m) {
    element1 = find_in(m, row, col1);
    element2 = find_in(m, row, col2);
}
void row_doublet::find_elements(matrix::ija& m) {
    element1 = find_in(m, row, col1);
    element2 = find_in(m, row, col2);
}
bool row_doublet::is_related(rhs_pair const& p) { return on_row_and_ground(p, row); }
double row_doublet::update(double const* x) const { return *value * (x[col1] - x[col2]); }
void row_doublet::rhs_sum(double const* x, double* sums) const {
    sums[row] += *value * (x[col1] - x[col2]);
}
void row_doublet::print() const {
    std::cout << "row1 = " << row << ", col1 = " << col1 << ", col2 = " << col2 << '\n';
}
void row_doublet::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (open_dump(out, path, append))
        out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type() << ' ' << row << ' ' << col1 << ' ' << col2 << ' '
            << *value << '\n';
}

// col_doublet (row1, row2; col): +v at row1, -v at row2.

std::int32_t col_doublet::get_stamp_type() const { return type_col_doublet; }
bool col_doublet::is_valid() const { return element1 != nullptr && element2 != nullptr; }
std::uint64_t col_doublet::get_row1() const { return row1; }
std::uint64_t col_doublet::get_row2() const { return row2; }
std::uint64_t col_doublet::get_col1() const { return col; }
std::uint64_t col_doublet::get_col2() const { return 0; }
std::uint64_t col_doublet::get_mem_usage() const { return sizeof(col_doublet) + stamp::get_mem_usage(); }
void col_doublet::setup(std::vector<matrix_pair*>& pairs) {
    if (row1 != 0) add_pair(pairs, element1, row1, value, true);
    if (row2 != 0) add_pair(pairs, element2, row2, value, false);
}
void col_doublet::load() {
    *element1 += *value;
    *element2 -= *value;
}
void col_doublet::unload() {
    *element1 -= *value;
    *element2 += *value;
}
void col_doublet::unload(double f) {
    *element1 -= f * *value;
    *element2 += f * *value;
}
void col_doublet::mark_row(std::vector<std::uint64_t>& marks) {
    marks.at(row1) = 1;
    marks.at(row2) = 1;
}
void col_doublet::mark_row(std::map<std::uint64_t, bool>& marks) {
    mark_key(marks, row1);
    mark_key(marks, row2);
}
void col_doublet::mark_col(std::vector<std::uint64_t>& marks) { marks.at(col) = 1; }
void col_doublet::get_elements(matrix::matrix& m) {
    element1 = m.get_element(to_int(row1), to_int(col));
    element2 = m.get_element(to_int(row2), to_int(col));
}
void col_doublet::insert_elements(matrix::matrix& m) {
    m.insert_element(to_int(row1), to_int(col), *value);
    m.insert_element(to_int(row2), to_int(col), -*value);
}
void col_doublet::find_elements(matrix::matrix& m) {
    element1 = find_in(m, row1, col);
    element2 = find_in(m, row2, col);
}
void col_doublet::find_elements(matrix::ija& m) {
    element1 = find_in(m, row1, col);
    element2 = find_in(m, row2, col);
}
bool col_doublet::is_related(rhs_pair const& p) {
    if (p.row1 == row1 && p.row2 == row2) return true;
    if (p.row1 == row2 && p.row2 == row1) {
        reversed = true;
        return true;
    }
    return false;
}
double col_doublet::update(double const* x) const {
    double t = *value * x[col];
    return reversed ? -t : t;
}
void col_doublet::rhs_sum(double const* x, double* sums) const {
    double t = *value * x[col];
    sums[row1] += t;
    sums[row2] -= t;
}
void col_doublet::print() const {
    std::cout << "row1 = " << row1 << ", row2 = " << row2 << ", col1 = " << col << '\n';
}
void col_doublet::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (open_dump(out, path, append))
        out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type() << ' ' << row1 << ' ' << row2 << ' ' << col << ' '
            << *value << '\n';
}

// quartet (row1, row2; col1, col2).

std::int32_t quartet::get_stamp_type() const { return type_quartet; }
bool quartet::is_valid() const {
    return element11 != nullptr && element21 != nullptr && element12 != nullptr &&
           element22 != nullptr;
}
std::uint64_t quartet::get_row1() const { return row1; }
std::uint64_t quartet::get_row2() const { return row2; }
std::uint64_t quartet::get_col1() const { return col1; }
std::uint64_t quartet::get_col2() const { return col2; }
std::uint64_t quartet::get_mem_usage() const { return sizeof(quartet) + stamp::get_mem_usage(); }
void quartet::setup(std::vector<matrix_pair*>& pairs) {
    if (row1 != 0) {
        add_pair(pairs, element11, row1, value, true);
        add_pair(pairs, element12, row1, value, false);
    }
    if (row2 != 0) {
        add_pair(pairs, element22, row2, value, true);
        add_pair(pairs, element21, row2, value, false);
    }
}
void quartet::load() {
    double v = *value;
    *element11 += v;
    *element12 -= v;
    *element21 -= v;
    *element22 += v;
}
void quartet::unload() {
    double v = *value;
    *element11 -= v;
    *element12 += v;
    *element21 += v;
    *element22 -= v;
}
void quartet::unload(double f) {
    double v = f * *value;
    *element11 -= v;
    *element12 += v;
    *element21 += v;
    *element22 -= v;
}
void quartet::mark(std::vector<std::uint64_t>& counts) {
    ++counts.at(col1);
    ++counts.at(col2);
}
void quartet::mark_row(std::vector<std::uint64_t>& marks) {
    marks.at(row1) = 1;
    marks.at(row2) = 1;
}
void quartet::mark_row(std::map<std::uint64_t, bool>& marks) {
    mark_key(marks, row1);
    mark_key(marks, row2);
}
void quartet::mark_col(std::vector<std::uint64_t>& marks) {
    marks.at(col1) = 1;
    marks.at(col2) = 1;
}
void quartet::get_elements(matrix::matrix& m) {
    element11 = m.get_element(to_int(row1), to_int(col1));
    element21 = m.get_element(to_int(row2), to_int(col1));
    element12 = m.get_element(to_int(row1), to_int(col2));
    element22 = m.get_element(to_int(row2), to_int(col2));
}
void quartet::insert_elements(matrix::matrix& m) {
    m.insert_element(to_int(row1), to_int(col1), *value);
    m.insert_element(to_int(row2), to_int(col1), -*value);
    m.insert_element(to_int(row1), to_int(col2), -*value);
    m.insert_element(to_int(row2), to_int(col2), *value);
}
void quartet::find_elements(matrix::matrix& m) {
    element11 = find_in(m, row1, col1);
    element21 = find_in(m, row2, col1);
    element12 = find_in(m, row1, col2);
    element22 = find_in(m, row2, col2);
}
void quartet::find_elements(matrix::ija& m) {
    element11 = find_in(m, row1, col1);
    element21 = find_in(m, row2, col1);
    element12 = find_in(m, row1, col2);
    element22 = find_in(m, row2, col2);
}
bool quartet::is_related(rhs_pair const& p) {
    return (p.row1 == row1 && p.row2 == row2) || (p.row1 == row2 && p.row2 == row1);
}
double quartet::update(double const* x) const { return *value * (x[col1] - x[col2]); }
void quartet::rhs_sum(double const* x, double* sums) const {
    double t = *value * (x[col1] - x[col2]);
    sums[row1] += t;
    sums[row2] -= t;
}
void quartet::print() const {
    std::cout << "row1 = " << row1 << ", row2 = " << row2 << ", col1 = " << col1
              << ", col2 = " << col2 << '\n';
}
void quartet::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (open_dump(out, path, append))
        out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type() << ' ' << row1 << ' ' << row2 << ' ' << col1 << ' '
            << col2 << ' ' << *value << '\n';
}

// Right-hand-side entries.

rhs::~rhs() = default;
std::int32_t rhs::get_rhs_type() const { return type_plain; }
void rhs::setup(vector_loader_base*) {}
std::uint64_t rhs::get_mem_usage() const { return sizeof(rhs); }

std::int32_t rhs_pair::get_rhs_type() const { return type_pair; }
void rhs_pair::setup(vector_loader_base* loader) {
    if (row2 != 0) loader->add_plus(row2, value);
    if (row1 != 0) loader->add_minus(row1, value);
}
std::uint64_t rhs_pair::get_mem_usage() const { return sizeof(rhs_pair) + rhs::get_mem_usage(); }
void rhs_pair::load_sum(double* b, double* abs) const {
    double v = *value;
    b[row1] -= v;
    b[row2] += v;
    abs[row1] += std::fabs(v);
    abs[row2] += std::fabs(v);
}
void rhs_pair::load_sum_charge(double* b, double* abs, double f) const {
    double v = *value;
    b[row1] -= v;
    b[row2] += v;
    abs[row1] += std::fabs(f * v);
    abs[row2] += std::fabs(f * v);
}
void rhs_pair::load_solution(double* x) const { load_solution(x, 1.0); }
void rhs_pair::load_solution(double* x, double f) const {
    double v = f * *value;
    if (row1 == 0) x[row2] = v;
    else if (row2 == 0) x[row1] = -v;
    else x[row2] = x[row1] + v;
}
void rhs_pair::print() const {
    std::cout << "row1 = " << row1 << ", row2 = " << row2 << ", rhs = " << *value << '\n';
}

std::int32_t rhs_single::get_rhs_type() const { return type_single; }
void rhs_single::setup(vector_loader_base* loader) {
    if (row != 0) loader->add_plus(row, value);
}
std::uint64_t rhs_single::get_mem_usage() const { return sizeof(rhs_single) + rhs::get_mem_usage(); }
void rhs_single::load_sum(double* b, double* abs) const {
    b[row] += *value;
    abs[row] += std::fabs(*value);
}
void rhs_single::load_sum_charge(double* b, double* abs, double f) const {
    b[row] += *value;
    abs[row] += std::fabs(f * *value);
}

std::int32_t rhs_neg_single::get_rhs_type() const { return type_neg_single; }
void rhs_neg_single::setup(vector_loader_base* loader) {
    if (row != 0) loader->add_minus(row, value);
}
std::uint64_t rhs_neg_single::get_mem_usage() const {
    return sizeof(rhs_neg_single) + rhs::get_mem_usage();
}
void rhs_neg_single::load_sum(double* b, double* abs) const {
    b[row] -= *value;
    abs[row] += std::fabs(*value);
}
void rhs_neg_single::load_sum_charge(double* b, double* abs, double f) const {
    b[row] -= *value;
    abs[row] += std::fabs(f * *value);
}

std::size_t inserted_elements(std::vector<stamp*> const& list) {
    std::size_t count = 0;
    for (stamp const* s : list) switch (s->get_stamp_type()) {
        case stamp::type_singleton:
        case stamp::type_neg_singleton: count += 1; break;
        case stamp::type_row_doublet:
        case stamp::type_col_doublet: count += 2; break;
        case stamp::type_quartet: count += 4; break;
        default: break;
        }
    return count;
}

} // namespace voltaic::solver
