// The two data symbols that identify a build. __DATE__ has the form
// "Mmm dd yyyy" and follows SOURCE_DATE_EPOCH, so builds stay reproducible.
#include "tavmorphop_binary_tbb.h"
#include "tavmorphop_version.h"

extern "C" {
const char* libtavmorphop_binary_tbb_version = TAVMORPHOP_VERSION_STRING;
const char* libtavmorphop_binary_tbb_build_date = __DATE__;
}
