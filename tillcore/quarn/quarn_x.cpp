// The engine's desktop add-on: places the box files in the user's documents directory.

#include "platform/paths.h"
#include "quarn/src/quarn_impl.h"

namespace till {

Task<void> QuarnImpl::initVantle() {
  // The toolkit bindings are initialised by the application's entry point before this runs.
  init(documentsDirectory());
  co_return;
}

}  // namespace till
