/*
 * Declares tokens that expose settings and passwords kept in CMOS through the common token
 * interfaces. Each token holds its own byte arrays for the structure it describes, and the inline
 * queries answer from those bytes alone. The two password tokens share one implementation: the
 * derived one inherits access, decoding helpers and the observer list pointer, and replaces only
 * its name and the checksum registration. The owned item is a unique_ptr, so tokens cannot be
 * copied.
 */
#ifndef QBSETUP_SMBIOS_CMOSTOKENS_H
#define QBSETUP_SMBIOS_CMOSTOKENS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "qbsetup/smbios/CmosChecksumObserver.h"
#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/Token.h"

namespace smbios
{
    // Observers are held by value, so adding one can move the others; a pointer or reference to an
    // element does not survive an insertion.
    typedef std::vector<CmosRWChecksumObserver> ChecksumObservers;

    // An entry of a 0xD4 structure: an on/off setting (AND mask not 0) or a
    // byte value (AND mask 0, the OR value giving its length) in CMOS.
    class CmosTokenD4 : public IToken, public ICmosToken
    {
    public:
        CmosTokenD4(const ISmbiosItem &structure, const uint8_t *entry);

        std::string tokenClass() const override { return "TokenD4"; }
        int tokenId() const override;
        bool isActive() const override;
        void activate() const override;
        // Byte 3 is the AND mask. With 0x7F there the token is a bool, with 0 a string; isBool
        // negates this, so exactly one of the two holds.
        bool isString() const override { return entry[3] == 0; }
        bool isBool() const override { return !isString(); }
        unsigned int getStringLength() const override;
        std::string getString(uint8_t *buffer = nullptr, unsigned int size = 0) const override;
        void setString(const uint8_t *bytes, unsigned int count) const override;
        const ISmbiosItem &getItem() const override { return *item; }
        std::ostream &print(std::ostream &out) const override;
        void cmosLocation(uint16_t &indexPort, uint16_t &dataPort, uint8_t &location) const override;

    private:
        uint16_t indexPort() const;
        uint16_t dataPort() const;

        std::unique_ptr<const ISmbiosItem> item;
        uint8_t structureHeader[17];
        uint8_t entry[5];
        // The class declares no destructor that deletes this, so the accessor must stay valid as
        // long as the token uses it.
        cmos::ICmosRW *cmosRW;
    };

    // A password in CMOS, described by a 0xD5 structure; readable only when
    // it is stored as it is (encoding 0).
    class CmosTokenD5 : public IToken, public ICmosToken, public IProtectedToken
    {
    public:
        CmosTokenD5(const ISmbiosItem &structure, ChecksumObservers *observers);

        std::string tokenClass() const override { return "TokenD5"; }
        int tokenId() const override;
        bool isActive() const override;
        void activate() const override;
        bool isString() const override { return true; }
        bool isBool() const override { return !isString(); }
        unsigned int getStringLength() const override;
        std::string getString(uint8_t *buffer = nullptr, unsigned int size = 0) const override;
        void setString(const uint8_t *bytes, unsigned int count) const override;
        const ISmbiosItem &getItem() const override { return *item; }
        std::ostream &print(std::ostream &out) const override;
        void cmosLocation(uint16_t &indexPort, uint16_t &dataPort, uint8_t &location) const override;
        bool supplyPassword(const std::string &password) override;
        int passwordValidation() const override { return structureBytes[7]; }

        // During the base constructor a virtual call reaches this version, not the override in
        // CmosTokenD6. The protected constructor with registerNow exists for that reason.
        virtual void registerChecksumObserver();

    protected:
        // A derived token registers its own observers once it is complete.
        CmosTokenD5(const ISmbiosItem &structure, ChecksumObservers *observers, bool registerNow);
        // Either byte being nonzero counts as encoded, the same as word(8) != 0.
        bool encoded() const { return (structureBytes[8] | structureBytes[9]) != 0; }
        // Reads a little-endian 16-bit value: bytes 0x34, 0x12 give 0x1234. The index may be at
        // most 15, because the next byte is read too and the array has 17.
        uint16_t word(unsigned at) const
        {
            return static_cast<uint16_t>(structureBytes[at] | structureBytes[at + 1] << 8);
        }
        void addObserver(int type, uint32_t first, uint32_t last, uint32_t checksum);

        uint8_t structureBytes[17];
        std::unique_ptr<const ISmbiosItem> item;
        cmos::ICmosRW *cmosRW;
        ChecksumObservers *tableObservers;
    };

    // A 0xD6 password: a 0xD5 one with a second checksummed range.
    class CmosTokenD6 : public CmosTokenD5
    {
    public:
        CmosTokenD6(const ISmbiosItem &structure, ChecksumObservers *observers);
        std::string tokenClass() const override { return "TokenD6"; }
        void registerChecksumObserver() override;

    private:
        // Kept apart from structureBytes, so the inherited word() and encoded() do not reach these
        // bytes.
        uint8_t extendedBytes[21];
    };
}

#endif
