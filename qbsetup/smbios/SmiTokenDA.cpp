/*
 * Reads and changes settings held by the BIOS through calling-interface calls. The constructor
 * copies the structure's header and one six-byte entry, so later calls need neither original
 * buffer. Each query or change builds a fresh SMI object from the command port and code in the
 * header and the location in the entry, then executes it. The stored password comes into play only
 * after a change without it was refused.
 */
#include "qbsetup/smbios/SmiTokenDA.h"

#include <cstring>
#include <iomanip>

#include "qbsetup/smbios/Raise.h"
#include "qbsetup/smbios/Smi.h"

namespace smbios
{
    namespace
    {
        struct Call
        {
            // Owns the object; ci is a second view of it, valid only while the object lives.
            std::unique_ptr<smi::ISmi> smi;
            smi::IVarnCallingInterfaceSmi *ci;
        };

        Call newCall(uint16_t address, uint8_t code, uint16_t cls, uint32_t location)
        {
            Call call;
            call.smi.reset(smi::SmiFactory::instance()->createSmi(1));
            call.smi->setCommandIo(address, code);
            call.ci = dynamic_cast<smi::IVarnCallingInterfaceSmi *>(call.smi.get());
            if (!call.ci)
                raise<smi::InvalidSmiModeImpl>("Could not allocate SMI object");
            call.ci->setClass(cls);
            call.ci->setSelect(0);
            call.ci->setArg(0, location);
            return call;
        }
    }

    SmiTokenDA::SmiTokenDA(const ISmbiosItem &structure, const uint8_t *entry) : item(structure.clone())
    {
        // The caller must pass six readable bytes: id, location and value, two bytes each, low
        // byte first.
        std::memcpy(this->entry, entry, sizeof this->entry);
        // A structure shorter than 17 bytes leaves the rest of the header zero.
        std::memset(structureHeader, 0, sizeof structureHeader);
        uint32_t size = 0;
        std::unique_ptr<uint8_t[]> bytes(structure.copyData(size));
        std::memcpy(structureHeader, bytes.get(), size < sizeof structureHeader ? size : sizeof structureHeader);
    }

    int SmiTokenDA::tokenId() const
    {
        return entry[0] | entry[1] << 8;
    }

    uint32_t SmiTokenDA::query(uint8_t result) const
    {
        Call call = newCall(commandAddress(), structureHeader[6], 0, location());
        call.ci->execute();
        return call.ci->getRes(result);
    }

    void SmiTokenDA::change(uint32_t newValue) const
    {
        Call call = newCall(commandAddress(), structureHeader[6], 1, location());
        call.ci->setArg(1, newValue);
        try
        {
            call.ci->execute();
            return;
        }
        catch (const smi::SmiExecutedWithError &)
        {
        }
        // The same object is executed again, so class, location and new value still stand and only
        // the key is added; a second refusal reaches the caller.
        call.ci->setArg(2, smi::verifyPassword(password));
        call.ci->execute();
    }

    bool SmiTokenDA::isActive() const
    {
        // The BIOS's second result is compared with the same value that activate writes.
        return query(2) == value();
    }

    void SmiTokenDA::activate() const
    {
        change(value());
    }

    std::string SmiTokenDA::getString(uint8_t *buffer, unsigned int size) const
    {
        // Only the low 16 bits count, low byte first: 0x4241 gives "AB", while 0x0041 gives "A"
        // because the returned string ends at the first zero.
        const uint16_t v = static_cast<uint16_t>(query(1));
        const uint8_t bytes[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0};
        if (buffer && size >= 2)
        {
            std::memset(buffer, 0, size);
            buffer[0] = bytes[0];
            buffer[1] = bytes[1];
        }
        return std::string(reinterpret_cast<const char *>(bytes));
    }

    void SmiTokenDA::setString(const uint8_t *bytes, unsigned int count) const
    {
        if (count < 2)
            return;
        change(static_cast<uint32_t>(bytes[0] | bytes[1] << 8));
    }

    std::ostream &SmiTokenDA::print(std::ostream &out) const
    {
        const std::ios::fmtflags flags = out.flags();
        // The unsigned casts make single bytes print as numbers rather than characters.
        out << std::hex << std::setfill('0') << "DMI type 0x" << std::setw(2) << unsigned(structureHeader[0])
            << "  Handle 0x" << std::setw(4) << (structureHeader[2] | structureHeader[3] << 8) << "  CmdIO Port 0x"
            << std::setw(4) << commandAddress() << "  CmdIO Code 0x" << std::setw(2) << unsigned(structureHeader[6])
            << "  Type 0x" << std::setw(4) << tokenId() << "  Location 0x" << std::setw(4) << location()
            << " value " << std::setw(4) << value();
        out.flags(flags);
        return out;
    }

    void SmiTokenDA::smiLocation(uint16_t *address, uint8_t *code, uint8_t *where) const
    {
        if (address)
            *address = commandAddress();
        if (code)
            *code = structureHeader[6];
        if (where)
            *where = static_cast<uint8_t>(location());
    }

    bool SmiTokenDA::supplyPassword(const std::string &newPassword)
    {
        // True says only that the password was stored; it is first tried in change.
        password = newPassword;
        return true;
    }
}
