#ifndef OZREL_PRINTER_ASMSTATE_H
#define OZREL_PRINTER_ASMSTATE_H

// The printer's options live in the IR core.
#include "ozrel/IR/OpPrintingFlags.h"

#endif // OZREL_PRINTER_ASMSTATE_H
