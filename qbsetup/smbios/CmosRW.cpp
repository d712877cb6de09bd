/*
 * Reads and writes single CMOS bytes, through I/O ports or in an image file, and tells observers
 * about the writes. Both accessors announce after a byte unless a hold is set; writeBytes sets it
 * for a whole run and releases it with one announcement. Suppressable turns announcements made
 * during an announcement into further rounds, so observers may write through the accessor they are
 * watching.
 */
#include "qbsetup/smbios/CmosRW.h"

#include <cstdio>

#include "qbsetup/smbios/Raise.h"

namespace cmos
{
    namespace
    {
        // Each index or data port access is followed by a write here, which serves as a short
        // pause before the next one.
        const uint16_t delayPort = 0x80;
        const uint32_t bankSize = 256;

        // Index port 0x70 and offset 0x0F give position 0x700F.
        long filePosition(uint32_t indexPort, uint32_t offset)
        {
            // The position is a 32-bit quantity in the image file's layout.
            return static_cast<long>(static_cast<uint32_t>(indexPort * 256u + offset));
        }
    }

    // The hold is tested by the accessors' writeByte, not by notify, so the announcement goes out
    // before it is lifted. With notifyNow false the hold is lifted silently.
    void Suppressable::resumeNotify(bool notifyNow)
    {
        if (notifyNow)
        {
            // An observer that fails must not leave announcements held back
            // for every later write.
            try
            {
                notify(nullptr);
            }
            catch (...)
            {
                suspended = false;
                throw;
            }
        }
        suspended = false;
    }

    void Suppressable::notify(void *argument)
    {
        // Reached when an observer writes during its update; starting a round from here would
        // recurse without limit for ranges that never settle.
        if (announcing)
        {
            announcedAgain = true;
            return;
        }
        // Clears the flag also when an observer throws, as a failed verification does; otherwise
        // later announcements would be taken for nested ones and dropped.
        class Pass
        {
        public:
            explicit Pass(bool &flag) : flag(flag) { flag = true; }
            ~Pass() { flag = false; }

        private:
            bool &flag;
        } pass(announcing);
        for (std::size_t round = 1;; ++round)
        {
            announcedAgain = false;
            observer::IObservable::notify(argument);
            // With two observers the third round is the last, even if something was announced in
            // it.
            if (!announcedAgain || round > observerCount())
                break;
        }
    }

    void requireWithinBank(uint32_t first, uint32_t last)
    {
        // Offset 255 is the last one allowed. Since first is not above last beyond this test,
        // looking at last covers the whole run.
        if (first > last || last < bankSize)
            return;
        smbios::InternalErrorImpl e("Internal error: CMOS bytes %(first)i to %(last)i run past the end of their bank.");
        e.setParameter("first", first);
        e.setParameter("last", last);
        throw e;
    }

    void CmosRWIo::raisePrivilege() const
    {
        if (!ports.raisePrivilege())
            smbios::raise<smbios::InternalErrorImpl>("iopl() failed. probably not root.");
    }

    uint8_t CmosRWIo::readByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset) const
    {
        raisePrivilege();
        // The cast wraps offset 256 to 0, which is why runs are checked with requireWithinBank
        // beforehand.
        const uint8_t index = static_cast<uint8_t>(offset);
        // The index goes out first: it selects the byte that the data port then gives.
        ports.outByte(index, static_cast<uint16_t>(indexPort));
        ports.outByte(index, delayPort);
        const uint8_t value = ports.inByte(static_cast<uint16_t>(dataPort));
        ports.outByte(value, delayPort);
        return value;
    }

    void CmosRWIo::writeByte(uint32_t indexPort, uint32_t dataPort, uint32_t offset, uint8_t value)
    {
        raisePrivilege();
        const uint8_t index = static_cast<uint8_t>(offset);
        ports.outByte(index, static_cast<uint16_t>(indexPort));
        ports.outByte(index, delayPort);
        ports.outByte(value, static_cast<uint16_t>(dataPort));
        ports.outByte(value, delayPort);
        // The null argument puts checksum observers in fix mode.
        if (!isNotifySuspended())
            notify(nullptr);
    }

    uint8_t CmosRWFile::readByte(uint32_t indexPort, uint32_t, uint32_t offset) const
    {
        // Stays the result if the seek fails; a position past the file's end also reads as 0xFF.
        uint8_t result = 0xFF;
        std::FILE *f = std::fopen(fileName.c_str(), "rb");
        if (!f)
            smbios::raise<smbios::InternalErrorImpl>("Internal Error: could not cmos file for reading.");
        if (std::fseek(f, filePosition(indexPort, offset), SEEK_SET) == 0 && std::fread(&result, 1, 1, f) != 1)
            result = 0xFF;
        std::fclose(f);
        return result;
    }

    void CmosRWFile::writeByte(uint32_t indexPort, uint32_t, uint32_t offset, uint8_t value)
    {
        // This mode changes an existing file in place: it neither truncates the file nor creates a
        // missing one.
        std::FILE *f = std::fopen(fileName.c_str(), "r+b");
        if (!f)
            smbios::raise<smbios::InternalErrorImpl>("Internal Error: could not cmos file for writing.");
        if (std::fseek(f, filePosition(indexPort, offset), SEEK_SET) != 0)
        {
            std::fclose(f);
            smbios::raise<smbios::InternalErrorImpl>("Internal Error: could not cmos file for writing.");
        }
        std::fwrite(&value, 1, 1, f);
        // Closed before the announcement, as observers open the file anew and must read the byte
        // just written.
        std::fclose(f);
        std::fflush(nullptr);
        if (!isNotifySuspended())
            notify(nullptr);
    }

    void readBytes(const ICmosRW &cmos, uint32_t indexPort, uint32_t dataPort, uint32_t firstOffset,
                   uint8_t *buffer, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = cmos.readByte(indexPort, dataPort, firstOffset + i);
    }

    void writeBytes(ICmosRW &cmos, uint32_t indexPort, uint32_t dataPort, uint32_t firstOffset,
                    const uint8_t *bytes, uint32_t count)
    {
        Suppressable *s = dynamic_cast<Suppressable *>(&cmos);
        if (s)
            s->suspendNotify(true);
        try
        {
            for (uint32_t i = 0; i < count; ++i)
                cmos.writeByte(indexPort, dataPort, firstOffset + i, bytes[i]);
        }
        catch (...)
        {
            // A failed run must not leave the accessor silent for every
            // later write, or no checksum would be kept up to date again.
            if (s)
                s->suspendNotify(false);
            throw;
        }
        if (s)
            s->resumeNotify(true);
    }
}
