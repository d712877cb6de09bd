// Reading rules shared by the package description classes: the display
// text of an element and the number forms package.xml and inv.xml use.
#ifndef QBSETUP_PACKAGE_QBPACKAGETEXT_H
#define QBSETUP_PACKAGE_QBPACKAGETEXT_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"

#include <cstddef>

namespace qbpackage {

// The content of the first Display element inside the text; a CDATA
// section's content with the blanks around it removed.
QBUString displayText(const QBUString& elementText);

// The narrow form of a wide value made a version string.
QBVersionString versionOf(const QBUString& value);

// A hexadecimal number at the start of the text, as package and inventory
// system ids are written: leading white space, an optional "0x" prefix, then
// digits in either case. At most the first "limit" characters are read.
// False when no digit starts the number. A number beyond 32 bits reads as
// the largest 32-bit value (-1 as a signed value).
bool readHex(const QBUString& text, std::size_t limit, int& value);

// The most characters of a system id that are read.
const std::size_t systemIDLength = 10;

}  // namespace qbpackage

#endif
