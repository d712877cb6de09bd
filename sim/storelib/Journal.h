// One line per call in the journal file, for tests to assert command
// sequences: library, command, ids as received, sizes, CDB and result. The
// families' own journals (drives, expanders, enclosures) go through the same
// writer.
#ifndef SIM_STORELIB_JOURNAL_H
#define SIM_STORELIB_JOURNAL_H

#include "sim/storelib/SimCore.h"

#include <string>

namespace sim {

void journal(const Call& call, uint32_t result);

// Appends "lib=<this library> " and `line` to the journal file that the
// environment variable `env` names (`fallback` when unset). The file stays
// open between lines and each line is flushed at once, so a reader sees it
// while the library is loaded; a file removed in between is created anew.
void appendJournalLine(const char* env, const char* fallback, const std::string& line);

}  // namespace sim

#endif
