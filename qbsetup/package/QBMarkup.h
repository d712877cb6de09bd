// Texts from outside (the command line, the firmware) placed into XML the
// program writes: every markup character becomes its entity reference,
// an ampersand of an existing reference too, so the text reads back as
// given.
#ifndef QBSETUP_PACKAGE_QBMARKUP_H
#define QBSETUP_PACKAGE_QBMARKUP_H

#include "qbsetup/framework/QBString.h"

QBUString escapeMarkup(const QBUString& text);

#endif
