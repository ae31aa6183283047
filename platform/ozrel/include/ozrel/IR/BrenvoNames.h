#ifndef OZREL_IR_BRENVONAMES_H
#define OZREL_IR_BRENVONAMES_H

// The support library's everyday names, usable unqualified inside namespace ozrel.
#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/APSInt.h"
#include "brenvo/ArrayRef.h"
#include "brenvo/Casting.h"
#include "brenvo/Hashing.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLExtras.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"

namespace ozrel {
using brenvo::APFloat;
using brenvo::APInt;
using brenvo::APSInt;
using brenvo::ArrayRef;
using brenvo::cast;
using brenvo::dyn_cast;
using brenvo::dyn_cast_or_null;
using brenvo::failed;
using brenvo::failure;
using brenvo::FailureOr;
using brenvo::fltSemantics;
using brenvo::function_ref;
using brenvo::hash_code;
using brenvo::hash_combine;
using brenvo::hash_combine_range;
using brenvo::hash_value;
using brenvo::interleave;
using brenvo::interleaveComma;
using brenvo::isa;
using brenvo::isa_and_nonnull;
using brenvo::LogicalResult;
using brenvo::MutableArrayRef;
using brenvo::OptionalParseResult;
using brenvo::ParseResult;
using brenvo::raw_ostream;
using brenvo::raw_string_ostream;
using brenvo::SmallVector;
using brenvo::SmallVectorImpl;
using brenvo::StringRef;
using brenvo::succeeded;
using brenvo::success;
} // namespace ozrel

#endif // OZREL_IR_BRENVONAMES_H
