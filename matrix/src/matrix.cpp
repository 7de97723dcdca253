/*
 * Gives the matrix operations bodies that do no work: the void ones leave their arguments as they
 * were, and the others return fixed neutral values. A solve through these bodies therefore hands
 * back the right-hand side unchanged and reports no error. The element lookups return null, so a
 * caller must test the pointer before writing through it. Only print_state reads the object's own
 * data.
 */
#include "voltaic/matrix/matrix.h"

#include <iostream>

namespace voltaic::matrix {

bool matrix::is_diagonal(int i) const {
    return i > 0;
}
double* matrix::get_element(int, int) {
    return nullptr;
}
void matrix::insert_element(int, int, double) {}
double* matrix::find_element(int, int, bool) {
    return nullptr;
}
void matrix::copyfrom(ija&) {}
void matrix::copyto(ija&) {}
void matrix::preorder() {}
void matrix::multiply_vector(double*, double*) {}
void matrix::clear() {}
void matrix::clear_row(int) {}
void matrix::set_partial(int*) {}
void matrix::lu() {}
void matrix::lu(double*) {}
void matrix::lu(double*, double*, int&) {}
void matrix::lu(std::vector<int>&) {}
void matrix::lu_partial() {}
void matrix::add(ija&) {}
void matrix::solve(double*) {}
void matrix::solve(double*, double&, double*, double*, int) {}
void matrix::solve(double*, std::vector<int>&) {}
void matrix::solve_partial(double*) {}
void matrix::solve_adjoint(double*) {}
double matrix::norm_inf() {
    return 0.0;
}
double matrix::get_condition_number(double) {
    return 0.0;
}
double matrix::get_pivot() {
    return 1.0;
}
void matrix::print() {}
void matrix::print_matlab(const std::string&, bool) {}
void matrix::print_for_test(const char*, bool) {}
void matrix::dump_asmp_struct(const char*, bool) {}
// Counts the object itself, not storage it may point to.
std::uint64_t matrix::get_mem_usage() const {
    return sizeof(matrix);
}

void matrix::print_state() const {
    // Indexed by state, so the names must stay in the order of the enum from Empty to Loaded; the
    // range test below guards the lookup.
    static const char* const names[] = {"Empty", "Initial", "Preordered", "Factorized", "Loaded"};
    std::cout << "matrix state: "
              << (state >= Empty && state <= Loaded ? names[state] : "Something wrong")
              << std::endl;
}

} // namespace voltaic::matrix
