// Leak-checker settings of the partitioning tests. MPI is started once and never finalised
// (as in the simulator), so what MPI and its components hold at exit is reported as leaked;
// those reports are suppressed by library, with full stacks so that the frames of components
// MPI has unloaded again still show which library made them. Only sanitizer builds read these.
extern "C" {

const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }

const char* __lsan_default_suppressions() {
  return "leak:libmpi.so\n"
         "leak:libopen-pal.so\n"
         "leak:libopen-rte.so\n"
         "leak:libhwloc.so\n"
         "leak:libpmix.so\n"
         "leak:libevent\n"
         "leak:mca_\n";
}

}
