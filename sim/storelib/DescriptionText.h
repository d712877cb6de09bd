// Cuts the description's text down to what one library uses before it is
// parsed: every library reads the same file, and lexing the other
// libraries' controllers and devices cost each of them more than all its
// commands together.
#ifndef SIM_STORELIB_DESCRIPTION_TEXT_H
#define SIM_STORELIB_DESCRIPTION_TEXT_H

#include <string>

namespace sim {

// The top-level members of `text` with only the member `library` left in its
// "libraries" object. Text that is not an object of plainly named members
// comes back unchanged, for the parser to judge.
std::string ownPartOf(const std::string& text, const std::string& library);

}  // namespace sim

#endif
