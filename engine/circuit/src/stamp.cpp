/*
 * Matrix stamps and right-hand-side entries of the circuit equations. A stamp's values enter the
 * matrix through insert_elements; the get, find or bind step then fills its element pointers, and
 * setup turns those into signed pairs, so one of these steps must come before setup. update and
 * rhs_sum use the same rows, columns and signs to multiply a stamp by a vector without touching
 * the matrix. Right-hand-side entries register their value with a loader or add it into sums
 * directly. Index 0 is ground: the setup methods leave out ground rows, while the summing methods
 * write to element 0, so their arrays must have one.
 */
#include "voltaic/circuit/stamp.h"

#include "voltaic/circuit/matrix_pair.h"
#include "voltaic/circuit/vector_loader_base.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace voltaic::solver {

// Packs a value slot's address and a stamp kind into one word, the address in the low bits and the
// kind above it. Both are checked first, since a stray bit of either would change the other or be
// lost.
std::uint64_t slot_word::pack(double* slot, stamp_id::et_kind kind) {
    auto const address = reinterpret_cast<std::uintptr_t>(slot);
    if ((address & ~csAddressMask) != 0)
        throw std::length_error("voltaic::solver::slot_word: a value slot address beyond 48 bits");
    auto const k = static_cast<std::int32_t>(kind);
    if (k < std::numeric_limits<std::int16_t>::min() ||
        k > std::numeric_limits<std::int16_t>::max())
        throw std::length_error("voltaic::solver::slot_word: stamp kind " + std::to_string(k) +
                                " is beyond the 16 bits an entry keeps");
    // The step through uint16_t keeps a negative kind's bit pattern without spreading its sign: -1
    // becomes 0xffff before the shift.
    auto const high = static_cast<std::uint64_t>(static_cast<std::uint16_t>(k)) << csKindShift;
    return high | static_cast<std::uint64_t>(address);
}

void throw_entry_index_too_large(std::uint64_t index) {
    throw std::length_error("voltaic::solver: node index " + std::to_string(index) +
                            " is beyond the 32 bits a stamp entry keeps");
}

namespace {

// The matrix stores take int indices, so i must fit in an int.
int to_int(std::uint64_t i) {
    return static_cast<int>(i);
}

// This overload and the next hide the different signatures of the two stores' searches, so that
// both find_elements bodies read alike.
double* find_in(matrix::matrix& m, std::uint64_t r, std::uint64_t c) {
    return m.find_element(to_int(r), to_int(c), false);
}
double* find_in(matrix::ija& m, std::uint64_t r, std::uint64_t c) {
    return m.find_element(to_int(r), to_int(c));
}

void add_pair(std::vector<matrix_pair>& pairs, double* target, std::uint64_t row, double* slot,
              bool plus) {
    pairs.push_back(matrix_pair{target, static_cast<std::int32_t>(row), slot, plus});
}

// Opens the dump file; false when it cannot be opened (nothing is reported).
bool open_dump(std::ofstream& out, std::string const& path, bool append) {
    // Without append, an earlier file of that name is emptied; with it, lines are added after
    // those already there.
    out.open(path, append ? std::ios::app : std::ios::trunc);
    return out.is_open();
}

} // namespace

// stamp: contributes nothing.

stamp::~stamp() = default;
// inserted_elements counts a stamp of this type as zero positions, so a derived stamp that fills
// matrix places must return a type of its own.
std::int32_t stamp::get_stamp_type() const {
    return type_plain;
}
bool stamp::is_valid() const {
    return true;
}
std::uint64_t stamp::get_row1() const {
    return 0;
}
std::uint64_t stamp::get_row2() const {
    return 0;
}
std::uint64_t stamp::get_col1() const {
    return 0;
}
std::uint64_t stamp::get_col2() const {
    return 0;
}
std::uint64_t stamp::get_mem_usage() const {
    return sizeof(stamp);
}
// From here on the defaults do nothing, so a caller can run each step over a mixed list of stamps
// without asking which ones take part.
void stamp::setup(std::vector<matrix_pair>&) {}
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
void stamp::bind_elements(matrix::ija&, std::uint32_t const*&) {}
bool stamp::is_related(rhs_pair const&) {
    return false;
}
double stamp::update(double const*) const {
    return 0.0;
}
void stamp::rhs_sum(double const*, double*) const {}
void stamp::print() const {}
void stamp::dump(std::string const&, bool) const {}

namespace {

// Sets only rows that already have a key. Indexing with operator[] would insert the missing ones
// and make the map grow with rows the caller did not ask about.
void mark_key(std::map<std::uint64_t, bool>& marks, std::uint64_t row) {
    if (auto it = marks.find(row); it != marks.end())
        it->second = true;
}

// Whether the pair lies on (r, ground) or (ground, r).
bool on_row_and_ground(rhs_pair const& p, std::uint64_t r) {
    return (p.row1 == r && p.row2 == 0) || (p.row1 == 0 && p.row2 == r);
}

// Whether the pair lies on r1 and r2, in either order.
bool on_both_rows(rhs_pair const& p, std::uint64_t r1, std::uint64_t r2) {
    return (p.row1 == r1 && p.row2 == r2) || (p.row1 == r2 && p.row2 == r1);
}

} // namespace

// The shapes' operations, from their rows, columns and signs.

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::setup(std::vector<matrix_pair>& pairs) {
#pragma GCC unroll 2
    // The elements lie column by column: place (i, j) is at j * Rows + i, so a quartet's second
    // row uses elements 1 and 3. Within a row, the pairs that add are listed before those that
    // subtract.
    for (std::size_t i = 0; i < Rows; ++i) {
        // Ground has no equation, so its row gives no pairs. A ground column is not skipped; its
        // pair targets whatever slot the element pointer holds.
        if (rows[i] == 0)
            continue;
#pragma GCC unroll 2
        for (std::size_t j = 0; j < Cols; ++j)
            if (adds(j * Rows + i))
                add_pair(pairs, elements[j * Rows + i], rows[i], value, true);
#pragma GCC unroll 2
        for (std::size_t j = 0; j < Cols; ++j)
            if (!adds(j * Rows + i))
                add_pair(pairs, elements[j * Rows + i], rows[i], value, false);
    }
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::mark_row(std::map<std::uint64_t, bool>& marks) {
    for (entry_index r : rows)
        mark_key(marks, r);
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::get_elements(matrix::matrix& m) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < csElements; ++k)
        elements[k] = m.get_element(to_int(rows[row_of(k)]), to_int(cols[col_of(k)]));
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::insert_elements(matrix::matrix& m) {
#pragma GCC unroll 4
    // Adds the present value with its sign and leaves the element pointers alone, so the value
    // must be set by now and the pointers still have to be found or bound afterwards.
    for (std::size_t k = 0; k < csElements; ++k)
        m.insert_element(to_int(rows[row_of(k)]), to_int(cols[col_of(k)]),
                         adds(k) ? *value : -*value);
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::find_elements(matrix::matrix& m) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < csElements; ++k)
        elements[k] = find_in(m, rows[row_of(k)], cols[col_of(k)]);
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::find_elements(matrix::ija& m) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < csElements; ++k)
        elements[k] = find_in(m, rows[row_of(k)], cols[col_of(k)]);
}

// Takes the slots from a prepared list of places instead of searching. The list must follow the
// order in which the stamps are bound and, within a stamp, the element order. The pointers lead
// into m.values, so they hold only while that storage is not reallocated.
template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::bind_elements(matrix::ija& m, std::uint32_t const*& places) {
#pragma GCC unroll 4
    // The cursor is the caller's and moves only for positions off ground, so the next stamp goes
    // on where this one stopped. A quartet whose second row is ground takes two places, for
    // elements 0 and 2, and the spare slot for 1 and 3.
    for (std::size_t k = 0; k < csElements; ++k) {
        int const r = to_int(rows[row_of(k)]);
        int const c = to_int(cols[col_of(k)]);
        // A ground position was not inserted: the store's spare slot, as the search gives it.
        elements[k] = r > 0 && c > 0 ? &m.values[*places++] : m.find_element(r, c);
    }
}

template <class Shape, std::size_t Rows, std::size_t Cols>
bool shaped_stamp<Shape, Rows, Cols>::is_related(rhs_pair const& p) {
    if constexpr (Rows == 2)
        return on_both_rows(p, rows[0], rows[1]);
    else
        return on_row_and_ground(p, rows[0]);
}

// The value times the signed sum of the unknowns at its columns. With column signs plus and minus,
// value 2 and unknowns 5 and 3, it gives 2 * (5 - 3) = 4. A ground column reads x[0], which must
// therefore exist and normally hold zero.
template <class Shape, std::size_t Rows, std::size_t Cols>
double shaped_stamp<Shape, Rows, Cols>::column_product(double const* x) const {
    double sum = Shape::csColSigns[0] > 0 ? x[cols[0]] : -x[cols[0]];
#pragma GCC unroll 2
    for (std::size_t j = 1; j < Cols; ++j)
        sum = Shape::csColSigns[j] > 0 ? sum + x[cols[j]] : sum - x[cols[j]];
    return *value * sum;
}

// The product as the first row sees it; a second row, if there is one, is served by rhs_sum.
template <class Shape, std::size_t Rows, std::size_t Cols>
double shaped_stamp<Shape, Rows, Cols>::update(double const* x) const {
    double const t = column_product(x);
    return Shape::csRowSigns[0] > 0 ? t : -t;
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::rhs_sum(double const* x, double* sums) const {
    double const t = column_product(x);
#pragma GCC unroll 2
    // Each row gets the same product under its own sign. There is no test for ground, so sums[0]
    // collects what falls on row 0.
    for (std::size_t i = 0; i < Rows; ++i) {
        if (Shape::csRowSigns[i] > 0)
            sums[rows[i]] += t;
        else
            sums[rows[i]] -= t;
    }
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::print() const {
    for (std::size_t i = 0; i < Rows; ++i)
        std::cout << (i == 0 ? "" : ", ") << "row" << i + 1 << " = " << rows[i];
    for (std::size_t j = 0; j < Cols; ++j)
        std::cout << ", col" << j + 1 << " = " << cols[j];
    std::cout << '\n';
}

template <class Shape, std::size_t Rows, std::size_t Cols>
void shaped_stamp<Shape, Rows, Cols>::dump(std::string const& path, bool append) const {
    std::ofstream out;
    if (!open_dump(out, path, append))
        return;
    // One line per stamp: kind, stamp type, rows, columns, then the present value. The number of
    // fields depends on the shape, so a reader needs the type to split the line.
    out << static_cast<std::int32_t>(kind) << ' ' << get_stamp_type();
    for (entry_index r : rows)
        out << ' ' << r;
    for (entry_index c : cols)
        out << ' ' << c;
    out << ' ' << *value << '\n';
}

// The member bodies are defined in this source file, so each shape is instantiated here; a new
// shape without its line would leave undefined symbols at link time.
template class shaped_stamp<singleton, 1, 1>;
template class shaped_stamp<neg_singleton, 1, 1>;
template class shaped_stamp<row_doublet, 1, 2>;
template class shaped_stamp<col_doublet, 2, 1>;
template class shaped_stamp<quartet, 2, 2>;

// neg_singleton: its one place reported as the second row and column.

std::uint64_t neg_singleton::get_row1() const {
    return 0;
}
std::uint64_t neg_singleton::get_row2() const {
    return rows[0];
}
std::uint64_t neg_singleton::get_col1() const {
    return 0;
}
std::uint64_t neg_singleton::get_col2() const {
    return cols[0];
}
void neg_singleton::print() const {
    std::cout << "row2 = " << rows[0] << ", col2 = " << cols[0] << '\n';
}

// col_doublet: the orientation of its pair.

bool col_doublet::is_related(rhs_pair const& p) {
    if (p.row1 == rows[0] && p.row2 == rows[1])
        return true;
    // A match in the opposite order is remembered in the stamp, and update then flips its sign.
    // The query thus changes the object and has to run before update.
    if (p.row1 == rows[1] && p.row2 == rows[0]) {
        reversed = true;
        return true;
    }
    return false;
}

double col_doublet::update(double const* x) const {
    double const t = column_product(x);
    return reversed ? -t : t;
}

// Right-hand-side entries.

rhs::~rhs() = default;
std::int32_t rhs::get_rhs_type() const {
    return type_plain;
}
void rhs::setup(vector_loader_base*) {}
std::uint64_t rhs::get_mem_usage() const {
    return sizeof(rhs);
}

std::int32_t rhs_pair::get_rhs_type() const {
    return type_pair;
}
// A pair takes its value from row1 and gives it to row2. The loader receives the pointer, and a
// ground end is left out.
void rhs_pair::setup(vector_loader_base* loader) {
    if (row2 != 0)
        loader->add_plus(row2, value);
    if (row1 != 0)
        loader->add_minus(row1, value);
}
std::uint64_t rhs_pair::get_mem_usage() const {
    return sizeof(rhs_pair) + rhs::get_mem_usage();
}
// b collects signed values and abs their magnitudes, so abs shows the scale of terms that cancel:
// 3 and then -3 on one row leave 0 in b and 6 in abs.
void rhs_pair::load_sum(double* b, double* abs) const {
    double v = *value;
    b[row1] -= v;
    b[row2] += v;
    abs[row1] += std::fabs(v);
    abs[row2] += std::fabs(v);
}
// The factor f scales only the magnitudes; b takes the value as it stands.
void rhs_pair::load_sum_charge(double* b, double* abs, double f) const {
    double v = *value;
    b[row1] -= v;
    b[row2] += v;
    abs[row1] += std::fabs(f * v);
    abs[row2] += std::fabs(f * v);
}
void rhs_pair::load_solution(double* x) const {
    load_solution(x, 1.0);
}
// Sets x so that x[row2] - x[row1] equals f times the value. With one end on ground, the other
// follows directly. Otherwise x[row1] must already hold its final value: with 2 there and a scaled
// value of 5, x[row2] becomes 7.
void rhs_pair::load_solution(double* x, double f) const {
    double v = f * *value;
    if (row1 == 0)
        x[row2] = v;
    else if (row2 == 0)
        x[row1] = -v;
    else
        x[row2] = x[row1] + v;
}
void rhs_pair::print() const {
    std::cout << "row1 = " << row1 << ", row2 = " << row2 << ", rhs = " << *value << '\n';
}

std::int32_t rhs_single::get_rhs_type() const {
    return type_single;
}
void rhs_single::setup(vector_loader_base* loader) {
    if (row != 0)
        loader->add_plus(row, value);
}
std::uint64_t rhs_single::get_mem_usage() const {
    return sizeof(rhs_single) + rhs::get_mem_usage();
}
void rhs_single::load_sum(double* b, double* abs) const {
    b[row] += *value;
    abs[row] += std::fabs(*value);
}
void rhs_single::load_sum_charge(double* b, double* abs, double f) const {
    b[row] += *value;
    abs[row] += std::fabs(f * *value);
}

std::int32_t rhs_neg_single::get_rhs_type() const {
    return type_neg_single;
}
// The value is registered with a minus sign, matching the subtraction in load_sum; the magnitudes
// are summed as for a positive entry.
void rhs_neg_single::setup(vector_loader_base* loader) {
    if (row != 0)
        loader->add_minus(row, value);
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

// Counts positions by stamp type alone, ground included, so the total can exceed the places
// bind_elements takes: a quartet with one ground row counts 4 but takes 2. Types not listed add
// nothing.
std::size_t inserted_elements(std::vector<stamp*> const& list) {
    std::size_t count = 0;
    for (stamp const* s : list)
        switch (s->get_stamp_type()) {
        case stamp::type_singleton:
        case stamp::type_neg_singleton:
            count += 1;
            break;
        case stamp::type_row_doublet:
        case stamp::type_col_doublet:
            count += 2;
            break;
        case stamp::type_quartet:
            count += 4;
            break;
        default:
            break;
        }
    return count;
}

} // namespace voltaic::solver
