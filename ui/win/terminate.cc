// The program's own last resort when C++ gives up (std::terminate): end at
// once. The standard library's default prints the pending exception's type,
// demangled, on the standard error output, which a windowed program does not
// have; defining the handler here keeps that demangler, about 45 KB, out of
// Emblemix.exe. Exceptions that a dialog handler lets out are shown by the
// dialog base (dialog.cc) and never get here.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
