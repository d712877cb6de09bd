#ifndef QBSETUP_SMBIOS_TOKEN_H
#define QBSETUP_SMBIOS_TOKEN_H

#include <cstdint>
#include <ostream>
#include <string>

#include "qbsetup/smbios/SmbiosItem.h"

namespace smbios
{
    // One platform token: a firmware setting that a vendor structure
    // describes. Its views (CMOS, SMI, protected) are separate interfaces
    // reached by a cross-cast.
    class IToken
    {
    public:
        virtual ~IToken() {}
        virtual std::string tokenClass() const = 0;
        virtual int tokenId() const = 0;
        virtual bool isActive() const = 0;
        virtual void activate() const = 0;
        virtual bool isString() const = 0;
        virtual bool isBool() const = 0;
        virtual unsigned int getStringLength() const = 0;
        // The value up to its first zero byte; the buffer (may be null)
        // receives the raw value.
        virtual std::string getString(uint8_t *buffer = nullptr, unsigned int size = 0) const = 0;
        virtual void setString(const uint8_t *bytes, unsigned int count) const = 0;
        virtual const ISmbiosItem &getItem() const = 0;
        virtual std::ostream &print(std::ostream &out) const = 0;
    };

    class ICmosToken
    {
    public:
        virtual void cmosLocation(uint16_t &indexPort, uint16_t &dataPort, uint8_t &location) const = 0;
        virtual ~ICmosToken() {}
    };

    class ISmiToken
    {
    public:
        // Each out-parameter may be null.
        virtual void smiLocation(uint16_t *commandAddress, uint8_t *commandCode, uint8_t *location) const = 0;
        virtual ~ISmiToken() {}
    };

    class IProtectedToken
    {
    public:
        virtual ~IProtectedToken() {}
        virtual bool supplyPassword(const std::string &password) = 0;
        virtual int passwordValidation() const = 0;
    };

    std::ostream &operator<<(std::ostream &out, const IToken &token);
}

#endif
