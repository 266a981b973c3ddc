// The operation table must keep its totals; a line lost or a form mistyped stops the build here.
#include "kestrine_op_macros.h"

namespace {

// Compares two C strings whole and gives 1 only when all characters match and both end together.
// So "SYNC" does not match "ASYNC", and "SYNCX" does not match "SYNC".
constexpr int countForm(const char* form, const char* wanted)
{
    for (; *form && *wanted; ++form, ++wanted) {
        if (*form != *wanted)
            return 0;
    }
    return *form == *wanted ? 1 : 0;
}

// Each table line expands to +1 or +0, so each include below sums the operations of one form into
// a constant expression.
#define KESTRINE_OP(FORM, op, method, Result, ...) +countForm(#FORM, WANTED_FORM)

#define WANTED_FORM "ASYNC"
constexpr int kAsyncOps = 0
#include "kestrine_operations.def"
    ;
#undef WANTED_FORM
#define WANTED_FORM "SYNC"
constexpr int kSyncOps = 0
#include "kestrine_operations.def"
    ;
#undef WANTED_FORM
#define WANTED_FORM "STREAM"
constexpr int kStreamOps = 0
#include "kestrine_operations.def"
    ;
#undef WANTED_FORM
#undef KESTRINE_OP

// A count that differs from these totals fails compilation.
static_assert(kAsyncOps == 166, "the operation table must hold 166 asynchronous operations");
static_assert(kSyncOps == 77, "the operation table must hold 77 synchronous operations");
static_assert(kStreamOps == 3, "the operation table must hold 3 stream operations");

} // namespace
