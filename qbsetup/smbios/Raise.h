#ifndef QBSETUP_SMBIOS_RAISE_H
#define QBSETUP_SMBIOS_RAISE_H

#include <string>

#include "qbsetup/smbios/Exception.h"

namespace smbios
{
    // Throws a thrown class of a kind carrying only its message, which is
    // how most failures of the CMOS, SMI and token code are reported.
    template <class Thrown>
    [[noreturn]] void raise(const std::string &message)
    {
        Thrown e;
        e.setMessageString(message);
        throw e;
    }
}

#endif
