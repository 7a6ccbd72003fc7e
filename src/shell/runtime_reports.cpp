// What the DLL links in place of the C++ runtime's own reports of a failure:
// the terminate handler, and the functions through which the standard library
// throws. The runtime's versions bring in more than the plug-in itself: its
// terminate handler names the uncaught exception's type, with a demangler and
// a formatted printer, and its throwing functions sit in one object whose
// exceptions carry their message in a string of the runtime's, which brings
// that string's whole instantiation (and std::random_device with it). Defining
// these here keeps those objects out of the link; were the plug-in's code to
// use another of the throwing functions, the runtime's object would come back
// and the link fail on the names defined twice, so add it here.
#include <bits/functexcept.h>

#include <cstdlib>
#include <exception>
#include <new>

// Every export catches what its steps throw, so nothing reaches
// std::terminate; were something to, the process ends here as it would
// have, only without the exception's name on the error output.
void __gnu_cxx::__verbose_terminate_handler() {
  std::abort();
}

// A failed allocation, and a request beyond a container's size limit, which
// no request here can come near before memory runs out: both are memory
// exhausted, which the exports contain.
void std::__throw_bad_alloc() {
  throw std::bad_alloc();
}

void std::__throw_length_error(const char*) {
  throw std::bad_alloc();
}

void std::__throw_bad_array_new_length() {
  throw std::bad_array_new_length();
}

// Checks on arguments that only unoptimised builds keep out of line; the
// exports contain them as they did the runtime's exceptions, whose message
// nothing read.
void std::__throw_logic_error(const char*) {
  throw std::exception();
}

void std::__throw_out_of_range_fmt(const char*, ...) {
  throw std::exception();
}
