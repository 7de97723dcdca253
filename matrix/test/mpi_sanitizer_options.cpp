// Leak-checker settings of the partitioning tests. MPI is started once and never finalised
// (as in the simulator), so what MPI and its components hold at exit is reported as leaked;
// those reports are suppressed by library, with full stacks so that the frames of components
// MPI has unloaded again still show which library made them. The sanitizer's own thread start
// asks glibc for each new thread's stack (pthread_getattr_np, which allocates for the thread's
// CPU set): with MPI's and the pool's threads starting together, the check at exit now and then
// reports such a block (64 bytes in 2 objects) as lost. It is the sanitizer's, not the
// program's, and no code of ours calls that function, so its frame is suppressed too. Only
// sanitizer builds read these. The sanitizer runtime finds them among the program's dynamic
// symbols, so they keep default visibility under the build's hidden one.
extern "C" {

__attribute__((visibility("default"))) const char* __lsan_default_options() {
    // Deep stacks kept whole (the default keeps 30 frames): a block allocated far down in a
    // library MPI loaded still shows the MPI frame that the suppressions name.
    return "fast_unwind_on_malloc=0:malloc_context_size=120";
}

__attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libmpi.so\n"
           "leak:libopen-pal.so\n"
           "leak:libopen-rte.so\n"
           "leak:libhwloc.so\n"
           "leak:libpmix.so\n"
           "leak:libevent\n"
           "leak:mca_\n"
           "leak:__pthread_getattr_np\n";
}
}
