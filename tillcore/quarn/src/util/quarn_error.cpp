/*
 * Keeps the exception type and text for short reads in one place.
 */
#include "quarn/src/util/quarn_error.h"

namespace till {

void throwNotEnoughBytes() { throw std::out_of_range("Not enough bytes available."); }

}  // namespace till
