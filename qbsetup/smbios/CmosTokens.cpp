/*
 * Presents settings described by SMBIOS structures as tokens and reads or changes them in CMOS. A
 * token copies the bytes it needs from its structure and takes the factory's shared accessor, so a
 * write through one token also updates checksums registered by others. CmosTokenD4 handles bit
 * fields and strings; CmosTokenD5 and CmosTokenD6 handle strings and register observers for their
 * checksums. String access goes through readValue and writeValue, which deal with buffer size,
 * padding and the bank limit on writes. While encoded() holds, D5 and D6 tokens refuse access to
 * value and location.
 */
#include "qbsetup/smbios/CmosTokens.h"

#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/Raise.h"

namespace smbios
{
    namespace
    {
        // Copies up to n leading bytes of the structure, the rest zero.
        void copyLeading(const ISmbiosItem &structure, uint8_t *into, unsigned n)
        {
            // Zeroed first so that fields a short structure lacks read as 0 instead of stray
            // memory.
            std::memset(into, 0, n);
            uint32_t size = 0;
            std::unique_ptr<uint8_t[]> bytes(structure.copyData(size));
            std::memcpy(into, bytes.get(), size < n ? size : n);
        }

        std::string describe(const ISmbiosItem &structure)
        {
            std::ostringstream text;
            structure.print(text);
            return text.str();
        }

        // n CMOS bytes from the location into the buffer (a temporary one
        // when it is null); the text is the value up to its first zero byte.
        std::string readValue(const cmos::ICmosRW &cmos, uint16_t indexPort, uint16_t dataPort, uint8_t location,
                              unsigned n, uint8_t *buffer, unsigned size, const char *tooSmall)
        {
            std::unique_ptr<uint8_t[]> temporary;
            if (!buffer)
            {
                temporary.reset(new uint8_t[n + 1]);
                buffer = temporary.get();
                size = n + 1;
            }
            // A caller's buffer for an 8-byte value must hold 9, the last for the closing zero; a
            // smaller one is refused before it is touched.
            if (size < n + 1)
                raise<ParameterErrorImpl>(tooSmall);
            std::memset(buffer, 0, n);
            cmos::readBytes(cmos, indexPort, dataPort, location, buffer, n);
            buffer[n] = 0;
            return std::string(reinterpret_cast<const char *>(buffer));
        }

        // The value is n bytes: a shorter input is padded with zeros, a
        // longer one cut. A value that would run past its bank is refused
        // before any of it is written.
        void writeValue(cmos::ICmosRW &cmos, uint16_t indexPort, uint16_t dataPort, uint8_t location, unsigned n,
                        const uint8_t *bytes, unsigned count)
        {
            // Location 0xF8 with 8 bytes ends at 0xFF and passes; with 9 it would end at 0x100.
            // Here n is at least 1, as getStringLength turns 0 into 1, so the end never falls
            // before the location.
            cmos::requireWithinBank(location, location + n - 1u);
            std::vector<uint8_t> value(n, 0);
            // A null input leaves the zeros in place and so clears the value.
            if (bytes)
                std::memcpy(value.data(), bytes, count < n ? count : n);
            // Written as one run, so checksum observers act on the whole value and not on a mix of
            // old and new bytes.
            cmos::writeBytes(cmos, indexPort, dataPort, location, value.data(), n);
        }

        // Restores the number base on every way out of print, including an error raised while
        // reading CMOS.
        class FormatGuard
        {
        public:
            explicit FormatGuard(std::ostream &out) : out(out), flags(out.flags()) {}
            ~FormatGuard() { out.flags(flags); }

        private:
            std::ostream &out;
            std::ios::fmtflags flags;
        };

        // Leaves the stream in hex, which the AND and OR masks printed afterwards rely on; lengths
        // switch to decimal. The width holds for one item, hence its repetition.
        void printHeader(std::ostream &out, unsigned type, unsigned handle, unsigned indexPort, unsigned dataPort,
                         unsigned id, unsigned location)
        {
            out << std::hex << std::setfill('0') << "DMI type 0x" << std::setw(2) << type << "  Handle 0x"
                << std::setw(4) << handle << "  Index Port 0x" << std::setw(2) << indexPort << "  Data Port 0x"
                << std::setw(2) << dataPort << "  Type 0x" << std::setw(4) << id << "  Location 0x" << std::setw(2)
                << location;
        }
    }

    std::ostream &operator<<(std::ostream &out, const IToken &token)
    {
        return token.print(out);
    }

    CmosTokenD4::CmosTokenD4(const ISmbiosItem &structure, const uint8_t *entry)
        : item(structure.clone()), cmosRW(cmos::CmosRWFactory::instance()->sharedCmosRW())
    {
        // The parameter hides the member, so without this-> the sizeof would give a pointer's
        // size.
        std::memcpy(this->entry, entry, sizeof this->entry);
        copyLeading(structure, structureHeader, sizeof structureHeader);
    }

    // Low byte first: 0x70 in byte 4 and 0x00 in byte 5 give port 0x0070.
    uint16_t CmosTokenD4::indexPort() const
    {
        return static_cast<uint16_t>(structureHeader[4] | structureHeader[5] << 8);
    }

    uint16_t CmosTokenD4::dataPort() const
    {
        return static_cast<uint16_t>(structureHeader[6] | structureHeader[7] << 8);
    }

    // An entry holds the id in bytes 0 and 1, the location in 2 and the mask of bits to keep in 3.
    // Byte 4 is the value to set for a bit field, or the length for a string.
    int CmosTokenD4::tokenId() const
    {
        return entry[0] | entry[1] << 8;
    }

    // Compares just the bits outside the keep mask. With mask 0xFC and value 0x02, a CMOS byte
    // 0xA6 leaves 0xA6 & 0x03 = 0x02 and counts as active.
    bool CmosTokenD4::isActive() const
    {
        if (isString())
            raise<InvalidAccessModeImpl>("tried to call isActive() on a string token.");
        const uint8_t b = cmosRW->readByte(indexPort(), dataPort(), entry[2]);
        return static_cast<uint8_t>(b & ~entry[3]) == entry[4];
    }

    // Keeps the masked bits and sets the rest: with mask 0xFC and value 0x02, 0xA5 becomes 0xA4 |
    // 0x02 = 0xA6. The write is announced, so checksums over this byte follow.
    void CmosTokenD4::activate() const
    {
        if (isString())
            raise<InvalidAccessModeImpl>("tried to activate() a string token.");
        const uint8_t b = cmosRW->readByte(indexPort(), dataPort(), entry[2]);
        cmosRW->writeByte(indexPort(), dataPort(), entry[2], static_cast<uint8_t>((b & entry[3]) | entry[4]));
    }

    unsigned int CmosTokenD4::getStringLength() const
    {
        if (!isString())
            raise<InvalidAccessModeImpl>("tried to getStringLength on non-string.");
        // A stored length of 0 counts as 1, so a string token covers at least one byte.
        return entry[4] ? entry[4] : 1;
    }

    std::string CmosTokenD4::getString(uint8_t *buffer, unsigned int size) const
    {
        if (!isString())
            raise<InvalidAccessModeImpl>("tried to call getString() on a bit token.");
        return readValue(*cmosRW, indexPort(), dataPort(), entry[2], getStringLength(), buffer, size,
                         "called getString() with too small of a buffer.");
    }

    void CmosTokenD4::setString(const uint8_t *bytes, unsigned int count) const
    {
        if (!isString())
            raise<InvalidAccessModeImpl>("tried to setString() on non-string.");
        writeValue(*cmosRW, indexPort(), dataPort(), entry[2], getStringLength(), bytes, count);
    }

    std::ostream &CmosTokenD4::print(std::ostream &out) const
    {
        FormatGuard guard(out);
        printHeader(out, structureHeader[0], structureHeader[2] | structureHeader[3] << 8, indexPort(), dataPort(),
                    static_cast<unsigned>(tokenId()), entry[2]);
        if (isString())
        {
            const std::string value = getString();
            out << " STRING  Length " << std::dec << std::setw(2) << getStringLength() << " value(" << value << ")";
        }
        else
        {
            out << " AND(" << std::setw(1) << static_cast<unsigned>(entry[3]) << ") " << "OR(" << std::setw(1)
                << static_cast<unsigned>(entry[4]) << ") " << " BITFIELD: " << (isActive() ? 1 : 0);
        }
        return out;
    }

    void CmosTokenD4::cmosLocation(uint16_t &index, uint16_t &data, uint8_t &location) const
    {
        index = indexPort();
        data = dataPort();
        location = entry[2];
    }

    CmosTokenD5::CmosTokenD5(const ISmbiosItem &structure, ChecksumObservers *observers)
        : CmosTokenD5(structure, observers, true)
    {
    }

    // CmosTokenD6 passes false for registerNow: its own bytes are not copied yet at this point, so
    // it registers later, after its copy.
    CmosTokenD5::CmosTokenD5(const ISmbiosItem &structure, ChecksumObservers *observers, bool registerNow)
        : item(structure.clone()), cmosRW(cmos::CmosRWFactory::instance()->sharedCmosRW()),
          tableObservers(observers)
    {
        copyLeading(structure, structureBytes, sizeof structureBytes);
        if (registerNow && !encoded())
            CmosTokenD5::registerChecksumObserver();
    }

    int CmosTokenD5::tokenId() const
    {
        return word(4);
    }

    // These tokens hold strings, which have no on or off state, so this and activate refuse.
    bool CmosTokenD5::isActive() const
    {
        raise<InvalidAccessModeImpl>("");
    }

    void CmosTokenD5::activate() const
    {
        raise<InvalidAccessModeImpl>("");
    }

    unsigned int CmosTokenD5::getStringLength() const
    {
        return structureBytes[6] ? structureBytes[6] : 1;
    }

    std::string CmosTokenD5::getString(uint8_t *buffer, unsigned int size) const
    {
        if (encoded())
            raise<NeedAuthenticationImpl>("not decoded yet");
        return readValue(*cmosRW, word(10), word(12), structureBytes[15], getStringLength(), buffer, size, "");
    }

    void CmosTokenD5::setString(const uint8_t *bytes, unsigned int count) const
    {
        if (encoded())
            raise<NeedAuthenticationImpl>("not decoded yet");
        writeValue(*cmosRW, word(10), word(12), structureBytes[15], getStringLength(), bytes, count);
    }

    // Leaves out the value, which getString would refuse to give for an encoded token.
    std::ostream &CmosTokenD5::print(std::ostream &out) const
    {
        FormatGuard guard(out);
        printHeader(out, structureBytes[0], word(2), word(10), word(12), static_cast<unsigned>(tokenId()),
                    structureBytes[15]);
        out << " STRING  Length " << std::dec << std::setw(2) << getStringLength();
        return out;
    }

    void CmosTokenD5::cmosLocation(uint16_t &index, uint16_t &data, uint8_t &location) const
    {
        if (encoded())
            raise<NeedAuthenticationImpl>("not decoded yet");
        index = word(10);
        data = word(12);
        location = structureBytes[15];
    }

    bool CmosTokenD5::supplyPassword(const std::string &)
    {
        std::cout << "Password decode code not yet present." << std::endl;
        return false;
    }

    // The local observer attaches on construction and detaches on return. What lasts is the copy
    // in the list, which attaches itself; without a list no observer remains.
    void CmosTokenD5::addObserver(int type, uint32_t first, uint32_t last, uint32_t checksum)
    {
        CmosRWChecksumObserver observer(describe(*item), cmosRW, type, word(10), word(12), first, last, checksum);
        if (tableObservers)
            tableObservers->push_back(observer);
    }

    void CmosTokenD5::registerChecksumObserver()
    {
        // The range is the stored length, not the adjusted one.
        const uint32_t location = structureBytes[15];
        // Location 0x10 with length 8 covers 0x10 to 0x17. Length 0 there gives 0x0F as the last
        // offset, an empty range whose checksum is 0.
        addObserver(structureBytes[14], location, location + structureBytes[6] - 1u, structureBytes[16]);
    }

    CmosTokenD6::CmosTokenD6(const ISmbiosItem &structure, ChecksumObservers *observers)
        : CmosTokenD5(structure, observers, false)
    {
        copyLeading(structure, extendedBytes, sizeof extendedBytes);
        if (!encoded())
            registerChecksumObserver();
    }

    void CmosTokenD6::registerChecksumObserver()
    {
        // The value's own checksum comes first, then one over a second range, whose first and last
        // offsets stand directly in bytes 18 and 19. If that range covers the first checksum, a
        // further round brings it up to date.
        CmosTokenD5::registerChecksumObserver();
        addObserver(extendedBytes[17], extendedBytes[18], extendedBytes[19], extendedBytes[20]);
    }
}
