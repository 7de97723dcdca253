#include "dmp_blas.h"

#include <mutex>

extern "C" {
void openblas_set_num_threads(int threads);
}

namespace voltaic::matrix::dmp_detail {

void pin_blas_threads() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

}  // namespace voltaic::matrix::dmp_detail
