#ifndef OZREL_REWRITE_OPFOLDRESULT_H
#define OZREL_REWRITE_OPFOLDRESULT_H

// The result of a fold lives in the IR core.
#include "ozrel/IR/OpFoldResult.h"

#endif // OZREL_REWRITE_OPFOLDRESULT_H
