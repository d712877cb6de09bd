// A class's virtual table, and with it its destructors and type information,
// only exists in a program where some linked code builds an object of that
// class. A program that exports the exception classes, for modules that
// catch and destroy the library's exceptions, pulls this object in through
// smbiosExceptionClasses so that every thrown class, every instance of the
// template and the root are present. Nothing calls the builders.
#include "qbsetup/smbios/Exception.h"

namespace {

template <class T>
smbios::IException* build()
{
    return new T();
}

}  // namespace

extern "C" smbios::IException* (*const smbiosExceptionClasses[])();

extern "C" smbios::IException* (*const smbiosExceptionClasses[])() = {
    &build<smbios::IException>,
    &build<smbios::Exception<smbios::IException>>,
#define SMBIOS_EXCEPTION_KIND(Space, Kind, Base) &build<smbios::Exception<Space::Kind>>, &build<Space::Kind##Impl>,
#include "qbsetup/smbios/ExceptionKinds.def"
#undef SMBIOS_EXCEPTION_KIND
};
