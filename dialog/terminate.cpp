// The program's std::terminate handler. libstdc++'s default one prints the uncaught exception's demangled type
// to stderr, which a GUI program does not have; it alone links the demangler and, through it, a printf into
// the program: a third of its size. The program catches every exception at the message loop's edge, so this
// runs only after a fault, and then ends the process as the default handler does after printing.

#include <cstdlib>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// Replaces libstdc++'s definition: the linker takes this one and never pulls vterminate.o from the library.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
