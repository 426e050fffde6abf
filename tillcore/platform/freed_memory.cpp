#include "platform/freed_memory.h"

#include <malloc.h>

namespace till {

void returnFreedMemory() { malloc_trim(0); }

}  // namespace till
