// One line per call in the journal file, for tests to assert command
// sequences: library, command, ids as received, sizes, CDB and result.
#ifndef SIM_STORELIB_JOURNAL_H
#define SIM_STORELIB_JOURNAL_H

#include "SimCore.h"

namespace sim {
void journal(const Call& call, uint32_t result);
}

#endif
