/*
 * Ends the process with a fatal error naming the element count that did not fit.
 */
#include "brenvo/SmallVector.h"

#include "brenvo/ErrorHandling.h"

#include <string>

namespace brenvo::svdetail {

void reportCapacityOverflow(size_t requested) {
  report_fatal_error("SmallVector cannot hold " + std::to_string(requested) + " elements");
}

} // namespace brenvo::svdetail
