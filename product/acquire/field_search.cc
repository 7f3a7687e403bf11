#include "product/acquire/record_file.h"

namespace velmora::acquire::field_search {

#if defined(__x86_64__)
// The processor's features are read here first: this initialiser may run
// before the runtime's own constructor has read them.
bool use_and_not = (__builtin_cpu_init(), __builtin_cpu_supports("bmi"));
#else
bool use_and_not = false;
#endif

}  // namespace velmora::acquire::field_search
