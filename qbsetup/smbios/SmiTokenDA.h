#ifndef QBSETUP_SMBIOS_SMITOKENDA_H
#define QBSETUP_SMBIOS_SMITOKENDA_H

#include <cstdint>
#include <memory>
#include <string>

#include "qbsetup/smbios/Token.h"

namespace smbios
{
    // An entry of a 0xDA structure: a value the BIOS keeps itself, read and
    // changed through the calling interface, one SMI object per call.
    class SmiTokenDA : public IToken, public ISmiToken, public IProtectedToken
    {
    public:
        SmiTokenDA(const ISmbiosItem &structure, const uint8_t *entry);

        std::string tokenClass() const override { return "TokenDA"; }
        int tokenId() const override;
        bool isActive() const override;
        void activate() const override;
        bool isString() const override { return true; }
        bool isBool() const override { return true; }
        unsigned int getStringLength() const override { return 2; }
        std::string getString(uint8_t *buffer = nullptr, unsigned int size = 0) const override;
        void setString(const uint8_t *bytes, unsigned int count) const override;
        const ISmbiosItem &getItem() const override { return *item; }
        std::ostream &print(std::ostream &out) const override;
        void smiLocation(uint16_t *commandAddress, uint8_t *commandCode, uint8_t *location) const override;
        bool supplyPassword(const std::string &newPassword) override;
        int passwordValidation() const override { return -1; }

    private:
        uint16_t commandAddress() const { return static_cast<uint16_t>(structureHeader[4] | structureHeader[5] << 8); }
        uint16_t location() const { return static_cast<uint16_t>(entry[2] | entry[3] << 8); }
        uint16_t value() const { return static_cast<uint16_t>(entry[4] | entry[5] << 8); }
        // Asks the BIOS about the token (class 0, select 0) for result 1 or 2.
        uint32_t query(uint8_t result) const;
        // Changes the token (class 1, select 0), with the password's key
        // when the BIOS refuses at first.
        void change(uint32_t newValue) const;

        std::unique_ptr<const ISmbiosItem> item;
        uint8_t structureHeader[17];
        uint8_t entry[6];
        std::string password;
    };
}

#endif
