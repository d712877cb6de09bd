/*
 * Reads and writes the service tag, asset tag, state bytes and a boot flag. Tag queries walk a
 * table of sources and stop at the first text; tag setters run both the SMI and the CMOS method
 * and succeed if either does. The CMOS copies carry a checksum byte right behind the tag, which a
 * write renews after storing and a read verifies. The SMI writers take their password from
 * biosPassword, which the setters fill beforehand. Boot flag access finds the "_UP_" structure in
 * memory and borrows its CMOS ports from the structure of a state token.
 */
#include "qbsetup/smbios/SystemInfoTags.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "qbsetup/smbios/AnchorSearch.h"
#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/Memory.h"
#include "qbsetup/smbios/Raise.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/TokenTable.h"

// queryServiceTag and the two setters count their tables with literal sizes, 4 and 2, which must
// change together with these arrays.
StringFunction VarnGetServiceTagFunctions[4] = {readServiceTagSmi, readServiceTagCmos, readServiceTagSystem,
                                                readServiceTagChassis};
SetTagFunction VarnSetServiceTagFunctions[2] = {writeServiceTagSmi, writeServiceTagCmos};
StringFunction VarnAssetTagFunctions[3] = {readAssetTagSmi, readAssetTagCmos, readAssetTagChassis};
SetAssetTagMethod VarnSetAssetTagFunctions[2] = {{writeAssetTagSmi, "SMI"}, {writeAssetTagCmos, "CMOS"}};

// Outlives the call that set it: a setter given a null password works with the previous one.
std::string biosPassword;

namespace
{
    const uint16_t tagClass = 11;
    const uint16_t readAssetSelect = 0, writeAssetSelect = 1, readServiceSelect = 2, writeServiceSelect = 3;

    const int serviceTagToken = 0xC003;
    const int assetTagToken = 0xC000;
    const int stateLowToken = 0x83;
    const int stateHighToken = 0x84;
    // Bytes under the checksum; the checksum byte itself follows at this offset from the tag's
    // location.
    const uint32_t serviceTagBytes = 5;
    const uint32_t assetTagBytes = 10;

    // Raised for a stored tag whose own checksum is wrong; deliberately no
    // standard exception, so the queries record it as an unknown error.
    const char *const badChecksum = "Bad checksum";

    // A character's position is its five-bit code, so '0' is 0, 'B' is 10 and 'Z' is 30. The '['
    // at 31 only gives unpackServiceTag something to print for that code; code() does not accept
    // it.
    const char codeCharacters[] = "0123456789BCDFGHJKLMNPQRSTVWXYZ[";

    smbios::IToken &token(int id)
    {
        smbios::ITokenTable *table = smbios::TokenTableFactory::instance()->sharedTable(nullptr);
        if (!table)
            throw smbios::InternalErrorImpl();
        return *(*table)[id];
    }

    struct CmosPlace
    {
        // Filled by cmosPlace alone; after a bare locate it is still null.
        cmos::ICmosRW *cmos;
        uint16_t indexPort;
        uint16_t dataPort;
        uint8_t location;
    };

    // The ports and location of a CMOS token's bytes, CMOS itself left
    // out; false for a token of another kind.
    bool locate(int id, CmosPlace &place)
    {
        const smbios::ICmosToken *c = dynamic_cast<const smbios::ICmosToken *>(&token(id));
        if (!c)
            return false;
        c->cmosLocation(place.indexPort, place.dataPort, place.location);
        return true;
    }

    // Where a CMOS token's bytes lie; a token of another kind fails before
    // CMOS is touched.
    CmosPlace cmosPlace(int id)
    {
        CmosPlace place{};
        if (!locate(id, place))
            smbios::raise<smbios::InternalErrorImpl>("Internal error: token is not kept in CMOS.");
        place.cmos = cmos::CmosRWFactory::instance()->sharedCmosRW();
        return place;
    }

    uint8_t sumOf(const CmosPlace &p, uint32_t count)
    {
        // The sum wraps at 256: 0x80 + 0x90 leaves 0x10.
        uint8_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum = static_cast<uint8_t>(sum + p.cmos->readByte(p.indexPort, p.dataPort, p.location + i));
        return sum;
    }

    bool tagChecksumRight(int id, uint32_t count)
    {
        const CmosPlace p = cmosPlace(id);
        // For the service tag, bytes +0 to +4 are summed and compared with the byte at +5.
        return sumOf(p, count) == p.cmos->readByte(p.indexPort, p.dataPort, p.location + count);
    }

    // The tag and its checksum byte after it lie in one bank; checked
    // before the tag is written, so a refused tag leaves CMOS as it was. A
    // token of another kind fails in writeTagChecksum as before.
    void requireTagWithinBank(int id, uint32_t count)
    {
        CmosPlace place{};
        if (locate(id, place))
            cmos::requireWithinBank(place.location, place.location + count);
    }

    void writeTagChecksum(int id, uint32_t count)
    {
        // Sums what CMOS holds at this moment, so it has to run after the tag itself was stored.
        const CmosPlace p = cmosPlace(id);
        p.cmos->writeByte(p.indexPort, p.dataPort, p.location + count, sumOf(p, count));
    }

    // The setter query over a table: every method runs; one success is
    // enough.
    template <class Method>
    int runSetters(const char *password, const char *newTag, uint32_t length, size_t count, Method method)
    {
        // Stays -1 until one method returns normally; a later failure does not take the success
        // back.
        int result = -1;
        if (password)
            biosPassword = password;
        for (size_t i = 0; i < count; ++i)
            if (runRecorded([&] { method(i)(newTag, length); }))
                result = 0;
        return result;
    }

    uint8_t code(char c)
    {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (uint8_t v = 0; v < 31; ++v)
            if (codeCharacters[v] == upper)
                return v;
        // A character outside the table packs like '0', so a vowel does not survive the round
        // trip: 'A' comes back as '0'.
        return 0;
    }

    uint16_t le16(const uint8_t *p)
    {
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
}

char *readTagSmi(uint16_t select)
{
    const uint32_t args[4] = {0, 0, 0, 0};
    uint32_t res[4] = {0, 0, 0, 0};
    smi::callingInterfaceCall(tagClass, select, args, res);
    // Allocated after the call, so a call that throws leaks nothing. Sixteen zeroed bytes keep the
    // twelve copied ones terminated.
    char *text = new char[16]();
    std::memcpy(text, &res[1], 12);
    // The text ends at the first zero or 0xFF byte, whichever comes first.
    for (int i = 0; i < 12 && text[i]; ++i)
        if (static_cast<uint8_t>(text[i]) == 0xFF)
        {
            text[i] = 0;
            break;
        }
    return text;
}

void writeTagSmi(const char *newTag, uint16_t select)
{
    uint8_t bytes[12];
    std::memset(bytes, 0, sizeof bytes);
    // Up to twelve characters fill the first three arguments and the rest stays zero; a longer tag
    // is cut. A null tag sends twelve zeros.
    for (int i = 0; i < 12 && newTag && newTag[i]; ++i)
        bytes[i] = static_cast<uint8_t>(newTag[i]);
    uint32_t args[4];
    std::memcpy(args, bytes, 12);
    // The fourth argument carries the key derived from the password. The results are not looked
    // at; a failure shows only as an exception.
    args[3] = smi::verifyPassword(biosPassword);
    uint32_t res[4];
    smi::callingInterfaceCall(tagClass, select, args, res);
}

void packServiceTag(char *buffer, uint32_t length)
{
    // A shorter tag stays plain text. Its first byte then normally has the top bit clear, by which
    // unpackServiceTag knows to leave it alone.
    if (length < 6)
        return;
    // Six codes of five bits make 30 bits, stored high byte first behind the first character.
    // "1B00001" has the codes 10, 0, 0, 0, 0, 1, so packed is 0x14000001 and the buffer becomes B1
    // 14 00 00 01.
    uint32_t packed = 0;
    for (int i = 1; i < 7; ++i)
        packed = packed << 5 | code(buffer[i]);
    const char first = buffer[0];
    // Clears eight bytes although five are used, so the buffer must be at least that large.
    std::memset(buffer, 0, 8);
    buffer[0] = static_cast<char>(first | 0x80);
    for (int i = 0; i < 4; ++i)
        buffer[1 + i] = static_cast<char>(packed >> (24 - 8 * i));
}

void unpackServiceTag(char *buffer)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(buffer);
    // The top bit of the first byte marks the packed form.
    if (!(b[0] & 0x80))
        return;
    const uint32_t packed = static_cast<uint32_t>(b[1]) << 24 | b[2] << 16 | b[3] << 8 | b[4];
    char text[8];
    text[0] = static_cast<char>(b[0] & 0x7F);
    // Shifts of 25, 20, 15, 10, 5 and 0 take the codes out in the order they were packed:
    // 0x14000001 gives 10 first, which is 'B'.
    for (int i = 0; i < 6; ++i)
        text[1 + i] = codeCharacters[(packed >> (25 - 5 * i)) & 31];
    text[7] = 0;
    std::memset(buffer, 0, 8);
    std::memcpy(buffer, text, 8);
}

char *readServiceTagSmi()
{
    return readTagSmi(readServiceSelect);
}

char *readServiceTagCmos()
{
    std::unique_ptr<char[]> text(new char[8]());
    token(serviceTagToken).getString(reinterpret_cast<uint8_t *>(text.get()), 6);
    unpackServiceTag(text.get());
    // The checksum covers the bytes in CMOS, not the unpacked text, so unpacking beforehand does
    // no harm. On a mismatch the unique_ptr frees the text.
    if (!tagChecksumRight(serviceTagToken, serviceTagBytes))
        throw badChecksum;
    return text.release();
}

char *readServiceTagSystem()
{
    return readSmbiosString(1, 7);
}

char *readServiceTagChassis()
{
    return readSmbiosString(3, 7);
}

void writeServiceTagSmi(const char *newTag, uint32_t)
{
    writeTagSmi(newTag, writeServiceSelect);
}

void writeServiceTagCmos(const char *newTag, uint32_t length)
{
    char buffer[8];
    std::memset(buffer, 0, sizeof buffer);
    // Seven characters at most, so the eighth byte remains a terminator.
    const uint32_t limit = length < 7 ? length : 7;
    for (uint32_t i = 0; i < limit && newTag && newTag[i]; ++i)
        buffer[i] = newTag[i];
    packServiceTag(buffer, length);
    // Must come before setString: the bank check is what keeps a refused tag from being half
    // written.
    requireTagWithinBank(serviceTagToken, serviceTagBytes);
    token(serviceTagToken).setString(reinterpret_cast<const uint8_t *>(buffer), serviceTagBytes);
    writeTagChecksum(serviceTagToken, serviceTagBytes);
}

char *readAssetTagSmi()
{
    return readTagSmi(readAssetSelect);
}

char *readAssetTagCmos()
{
    // Ten tag bytes and a terminator; unlike the service tag, the asset tag is kept as plain
    // characters.
    std::unique_ptr<char[]> text(new char[11]());
    token(assetTagToken).getString(reinterpret_cast<uint8_t *>(text.get()), 11);
    if (!tagChecksumRight(assetTagToken, assetTagBytes))
        throw badChecksum;
    return text.release();
}

char *readAssetTagChassis()
{
    return readSmbiosString(3, 8);
}

void writeAssetTagSmi(const char *newTag, uint32_t)
{
    writeTagSmi(newTag, writeAssetSelect);
}

void writeAssetTagCmos(const char *newTag, uint32_t length)
{
    requireTagWithinBank(assetTagToken, assetTagBytes);
    token(assetTagToken)
        .setString(reinterpret_cast<const uint8_t *>(newTag), length < assetTagBytes ? length : assetTagBytes);
    // Covers the full ten bytes even when a shorter tag was passed, because readAssetTagCmos
    // checks all ten.
    writeTagChecksum(assetTagToken, assetTagBytes);
}

char *queryServiceTag()
{
    char *result = nullptr;
    for (size_t i = 0; i < 4 && !result; ++i)
    {
        // Differs from runRecorded in that a plain std::exception, such as readSmbiosString throws
        // for a blank field, leaves its own what(). The thrown badChecksum text is no
        // std::exception and ends in the last handler.
        try
        {
            result = VarnGetServiceTagFunctions[i]();
        }
        catch (const std::exception &e)
        {
            SysInfoException.setMessageString(e.what());
        }
        catch (...)
        {
            SysInfoException.setMessageString("Unknown internal error occurred");
        }
    }
    stripTrailingBlanks(result);
    return result;
}

char *queryAssetTag()
{
    return queryFirstString(VarnAssetTagFunctions);
}

int setServiceTag(const char *password, const char *newTag, uint32_t length)
{
    return runSetters(password, newTag, length, 2, [](size_t i) { return VarnSetServiceTagFunctions[i]; });
}

int setAssetTag(const char *password, const char *newTag, uint32_t length)
{
    return runSetters(password, newTag, length, 2, [](size_t i) { return VarnSetAssetTagFunctions[i].function; });
}

int hasStateBytes()
{
    int result = 1;
    try
    {
        uint8_t buffer[2];
        // Only whether the two tokens can be read matters here; the bytes are dropped.
        token(stateLowToken).getString(buffer, 2);
        token(stateHighToken).getString(buffer, 2);
    }
    catch (const smbios::IException &e)
    {
        SysInfoException.setMessageString(e.what());
        result = 0;
    }
    catch (...)
    {
        SysInfoException.setMessageString("Unknown internal error occurred");
    }
    return result;
}

int queryStateBytes(int owner)
{
    int value = 0;
    runRecorded([&] {
        uint8_t buffer[2] = {0, 0};
        token(stateLowToken).getString(buffer, 2);
        value = buffer[0];
        buffer[0] = buffer[1] = 0;
        token(stateHighToken).getString(buffer, 2);
        value |= buffer[0] << 8;
    });
    // The top bits of the 16-bit value name its owner, and a foreign value reads as 0. With owner
    // 0x9000 the top four bits must match and 0x9123 gives 0x123; with owner 0xF200 the whole high
    // byte must match and 0xF234 gives 0x34. Owner 0 takes values whose top bit is clear.
    if (owner == 0)
        return (value & 0x8000) ? 0 : value;
    if ((owner & 0xF000) == 0xF000)
        return (value & 0xFF00) == owner ? (value & 0x00FF) : 0;
    return (value & 0xF000) == owner ? (value & 0x0FFF) : 0;
}

void setStateBytes(int value, int owner)
{
    // Mirror of queryStateBytes: the owner's bits replace the same bits of the value, so 0x123
    // with owner 0x9000 is stored as 0x9123. For owner 0 just the top bit is cleared.
    if (owner == 0)
        value &= ~0x8000;
    else if ((owner & 0xF000) == 0xF000)
        value = (value & ~0xFF00) | owner;
    else
        value = (value & ~0xF000) | owner;
    runRecorded([&] {
        const uint8_t low = static_cast<uint8_t>(value);
        const uint8_t high = static_cast<uint8_t>(value >> 8);
        // The low byte goes first; if that write throws, the high byte is not attempted.
        token(stateLowToken).setString(&low, 1);
        token(stateHighToken).setString(&high, 1);
    });
}

bool findUpStructure(uint8_t *structure)
{
    memory::IMemory *mem = memory::MemoryFactory::instance()->sharedMemory();
    if (!mem)
        throw smbios::InternalErrorImpl();
    const uint32_t first = 0xF0000, last = 0xFFFF4, length = 10;
    auto isUp = [](const uint8_t *p) { return std::memcmp(p, "_UP_", 4) == 0; };

    // The whole area read once, scanned in 16-byte steps and then byte by
    // byte; when it cannot be read at once, block by block as before.
    std::vector<uint8_t> area(last + length - first);
    bool whole = true;
    try
    {
        mem->readBlock(area.data(), first, static_cast<uint32_t>(area.size()));
    }
    catch (const std::exception &)
    {
        whole = false;
    }
    if (whole)
    {
        // First the places on 16-byte steps, then any.
        for (uint32_t step : {16u, 1u})
        {
            const size_t at = smbios::findAnchor(area.data(), 0, last - first, "_UP_", step);
            // A position beyond the searched range means the anchor was not found.
            if (at <= last - first)
            {
                std::memmove(structure, area.data() + at, length);
                return true;
            }
        }
        return false;
    }
    for (uint32_t step : {16u, 1u})
        for (uint32_t address = first; address <= last; address += step)
        {
            // Each probe overwrites the caller's ten bytes, so they mean nothing unless true is
            // returned. A block that cannot be read throws out of the function.
            mem->readBlock(structure, address, length);
            if (isUp(structure))
                return true;
        }
    return false;
}

int accessUpBootFlag(bool set, bool on)
{
    // Stays 0 without a "_UP_" structure or when something fails before the flag is handled;
    // reading yields 2 for clear and 3 for set.
    int result = 0;
    runRecorded([&] {
        uint8_t up[10];
        if (!findUpStructure(up))
            return;
        uint32_t size = 0;
        // The ports are the words at offsets 4 and 6 of the structure holding the state token,
        // which is why eight bytes are required.
        std::unique_ptr<uint8_t[]> bytes(token(stateHighToken).getItem().copyData(size));
        if (size < 8)
            smbios::raise<smbios::InternalErrorImpl>("Internal error: structure too short for CMOS ports.");
        const uint16_t indexPort = le16(&bytes[4]);
        const uint16_t dataPort = le16(&bytes[6]);
        cmos::ICmosRW *cmos = cmos::CmosRWFactory::instance()->sharedCmosRW();
        // Byte 6 of the structure is the CMOS location of the flag and byte 9 its bit mask. The
        // old value is read first so that the other bits survive: 0x50 with mask 0x04 becomes 0x54
        // when switched on.
        const uint8_t b = cmos->readByte(indexPort, dataPort, up[6]);
        const uint8_t mask = up[9];
        if (set)
        {
            result = 1;
            cmos->writeByte(indexPort, dataPort, up[6], static_cast<uint8_t>(on ? (b | mask) : (b & ~mask)));
        }
        else
            result = (b & mask) == mask ? 3 : 2;
    });
    return result;
}

int queryUpBootFlagRaw()
{
    return accessUpBootFlag(false, false);
}

int queryUpBootFlag()
{
    // Shifts the raw 3 and 2 to 1 and 0; the raw 0 comes out as -2.
    return accessUpBootFlag(false, false) - 2;
}

int setUpBootFlag(int on)
{
    // Only exactly 1 switches the flag on; other values clear it.
    return accessUpBootFlag(true, on == 1);
}

int queryPasswordFormat()
{
    try
    {
        // Failures become 0 without touching SysInfoException, so queryErrorString does not tell
        // of them.
        return smi::queryPasswordEncoding();
    }
    catch (const std::exception &)
    {
        return 0;
    }
}
