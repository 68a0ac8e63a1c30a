#include "driver/interp.h"

namespace corvantis {

// The interactive prompt is not built yet: it ends at once.
int run_repl() { return 0; }

}  // namespace corvantis
