/*
 * Builds the individual BIOS calls on top of the calling-interface SMI. makeCallingInterfaceSmi
 * prepares a request from the machine's 0xDA structure, callingInterfaceCall runs it and copies
 * out the four results, and the class functions pack arguments and unpack results around that.
 * Calls that need a password go through withPasswordRetry, which asks verifyPassword for a key
 * only after a refusal. Requests with a data buffer drive the SMI object directly, since they must
 * size and fill the buffer before execute.
 */
#include <cstring>
#include <memory>

#include "qbsetup/smbios/Raise.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/SmbiosTable.h"

namespace smi
{
    namespace
    {
        // Where both classes are tried, the setup class comes first and the system class is the
        // fallback.
        const uint16_t setupPasswordClass = 10;
        const uint16_t systemPasswordClass = 9;

        const char *const passwordMismatch = "BIOS setup password enabled, but given password does not match.";

        // Copies as strncpy does: at most n bytes, up to and including the
        // first zero byte, the rest of the n bytes zero.
        void copyText(uint8_t *destination, const char *source, uint32_t n)
        {
            // The bound is tested before the byte is read, so a source of n bytes needs no
            // terminator. "abc" with n = 8 gives three characters and five zeros; eight or more
            // characters give no zero at all.
            uint32_t i = 0;
            for (; i < n && source[i]; ++i)
                destination[i] = static_cast<uint8_t>(source[i]);
            for (; i < n; ++i)
                destination[i] = 0;
        }

        std::unique_ptr<IVarnCallingInterfaceSmi> callingInterface(uint16_t cls, uint16_t select,
                                                                   const uint32_t args[4])
        {
            return std::unique_ptr<IVarnCallingInterfaceSmi>(makeCallingInterfaceSmi(cls, select, args));
        }

        void results(IVarnCallingInterfaceSmi &s, uint32_t res[4])
        {
            for (uint8_t i = 0; i < 4; ++i)
                res[i] = s.getRes(i);
        }

        void setIf(uint32_t *out, uint32_t value)
        {
            // A null pointer means the caller does not want this result.
            if (out)
                *out = value;
        }

        // The first attempt carries key 0; when the BIOS refuses it, the
        // password's key is fetched and the request is made once more.
        template <class Attempt>
        void withPasswordRetry(const std::string &password, Attempt attempt)
        {
            // Only the "executed with error" status leads to a retry; other exceptions go straight
            // to the caller. The attempt may run twice, so it has to build its request afresh from
            // the key it is given.
            try
            {
                attempt(0u);
                return;
            }
            catch (const SmiExecutedWithError &)
            {
            }
            // Nothing is caught here: a password mismatch or a second refusal reaches the caller.
            attempt(verifyPassword(password));
        }
    }

    // Returns a request that is ready to execute but has no data buffer; the caller adds one if
    // the call needs it.
    IVarnCallingInterfaceSmi *makeCallingInterfaceSmi(uint16_t cls, uint16_t select, const uint32_t args[4])
    {
        smbios::ISmbiosTable *table = smbios::SmbiosFactory::instance()->sharedTable();
        if (!table)
            throw smbios::InternalErrorImpl();
        // Owns the object through all the checks below, so each throw frees it; ownership passes
        // to the caller at the release near the end.
        std::unique_ptr<ISmi> made(SmiFactory::instance()->createSmi(1));
        // ISmi is a virtual base, from which static_cast cannot go down to the derived interface.
        IVarnCallingInterfaceSmi *ci = dynamic_cast<IVarnCallingInterfaceSmi *>(made.get());
        if (!ci)
            smbios::raise<InvalidSmiModeImpl>("Could not allocate SMI object");

        // The casts to const choose the const overloads, so that the iterator and the end it is
        // compared with are both const_iterators.
        smbios::ISmbiosTable::const_iterator da = static_cast<const smbios::ISmbiosTable *>(table)->byType(0xDA);
        if (da == static_cast<const smbios::ISmbiosTable *>(table)->end())
            smbios::raise<smbios::InternalErrorImpl>(
                "Internal error. It does not appear that this BIOS supports SMI (no 0xDA structure in SMBIOS).");
        uint32_t size = 0;
        std::unique_ptr<uint8_t[]> copy(da->copyData(size));
        if (size < 11)
            smbios::raise<smbios::InternalErrorImpl>(
                "Internal error. Possible BIOS problem: length of 0xDA structure is too short.");
        // The command address is stored low byte first: 0x34 at offset 4 and 0x12 at offset 5 make
        // 0x1234. The command code is the byte after it.
        ci->setCommandIo(static_cast<uint16_t>(copy[4] | copy[5] << 8), copy[6]);
        copy.reset();

        ci->setClass(cls);
        ci->setSelect(select);
        for (uint8_t i = 0; i < 4; ++i)
            ci->setArg(i, args[i]);
        made.release();
        return ci;
    }

    void callingInterfaceCall(uint16_t cls, uint16_t select, const uint32_t args[4], uint32_t res[4])
    {
        std::unique_ptr<IVarnCallingInterfaceSmi> s = callingInterface(cls, select, args);
        // Statuses -1 to -3 leave here as exceptions, with res untouched. Any other status arrives
        // in res[0], and callers that care must test it.
        s->execute();
        results(*s, res);
    }

    bool getPasswordProperties(uint16_t passwordClass, uint8_t *out1, uint8_t *out2, uint8_t *out3)
    {
        if (passwordClass != setupPasswordClass && passwordClass != systemPasswordClass)
            smbios::raise<ParameterErrorImpl>("Internal programming error. Argument must be either 9 or 10.");
        const uint32_t args[4] = {0, 0, 0, 0};
        uint32_t res[4] = {0, 0, 0, 0};
        callingInterfaceCall(passwordClass, 3, args, res);
        // Result 1 packs four bytes. The lowest must be 0 for the others to count: 0x03200800
        // gives out1 = 0x08, out2 = 0x20 and out3 = 0x03. When it is not 0 the outputs are left as
        // they were.
        if ((res[1] & 0xFF) != 0)
            return false;
        if (out1)
            *out1 = static_cast<uint8_t>(res[1] >> 8);
        if (out2)
            *out2 = static_cast<uint8_t>(res[1] >> 16);
        if (out3)
            *out3 = static_cast<uint8_t>(res[1] >> 24);
        return true;
    }

    // The first class that answers select 0 with status 0 decides: its select 1 checks the
    // password, and a mismatch throws instead of moving on to the next class. A class that throws
    // or returns another status on select 0 is passed over.
    uint32_t verifyPassword(const std::string &password)
    {
        uint32_t key = 0;
        for (uint16_t cls : {setupPasswordClass, systemPasswordClass})
        {
            const uint32_t zeros[4] = {0, 0, 0, 0};
            uint32_t res[4] = {0, 0, 0, 0};
            try
            {
                callingInterfaceCall(cls, 0, zeros, res);
            }
            catch (const SmiException &)
            {
                continue;
            }
            if (res[0] != 0)
                continue;

            // Sixteen bytes fill the four arguments. The password takes the first eight, arguments
            // 0 and 1, and is cut off there if longer; arguments 2 and 3 stay zero.
            uint8_t area[16];
            std::memset(area, 0, sizeof area);
            copyText(area, password.c_str(), 8);
            uint32_t args[4];
            std::memcpy(args, area, sizeof args);
            callingInterfaceCall(cls, 1, args, res);
            if (res[0] != 0)
                smbios::raise<PasswordVerificationFailedImpl>(passwordMismatch);
            key = res[1];
            break;
        }
        // Key 0 stands for "no key yet", so the form that passes the password in a data buffer is
        // tried as well.
        if (key == 0)
            key = verifyPasswordInBuffer(password);
        return key;
    }

    uint32_t verifyPasswordInBuffer(const std::string &password)
    {
        uint16_t cls = 0;
        uint8_t length = 0;
        // Takes the first class whose properties can be read; out1 of that answer becomes the size
        // of the password buffer. An exception merely moves on to the next class.
        for (uint16_t candidate : {setupPasswordClass, systemPasswordClass})
        {
            bool answered = false;
            try
            {
                answered = getPasswordProperties(candidate, &length, nullptr, nullptr);
            }
            catch (const std::exception &)
            {
            }
            if (answered)
            {
                cls = candidate;
                break;
            }
        }
        // Neither class answered, so there is no request to make and the caller gets key 0.
        if (cls == 0)
            return 0;

        const uint32_t zeros[4] = {0, 0, 0, 0};
        std::unique_ptr<IVarnCallingInterfaceSmi> s = callingInterface(cls, 4, zeros);
        s->setDataBufferSize(length);
        // A length of 0 leaves no buffer to copy into.
        if (length > 0 && s->getDataBuffer())
            copyText(s->getDataBuffer(), password.c_str(), length);
        // Replaces the zero in argument 0 with the physical address of the data buffer when
        // execute runs.
        s->setArgToBuffer(0, 0);
        s->execute();
        if (s->getRes(0) != 0)
            smbios::raise<PasswordVerificationFailedImpl>(passwordMismatch);
        return s->getRes(1);
    }

    // Returns 1 if select 0 runs without an exception for either class. Otherwise the properties
    // call decides between 1 and 2, and 0 means that both kinds of call threw for both classes.
    int queryPasswordEncoding()
    {
        const uint32_t zeros[4] = {0, 0, 0, 0};
        uint32_t res[4];
        for (uint16_t cls : {setupPasswordClass, systemPasswordClass})
        {
            try
            {
                callingInterfaceCall(cls, 0, zeros, res);
                return 1;
            }
            catch (const std::exception &)
            {
            }
        }
        for (uint16_t cls : {setupPasswordClass, systemPasswordClass})
        {
            try
            {
                uint8_t out1 = 0, out2 = 0, out3 = 0;
                getPasswordProperties(cls, &out1, &out2, &out3);
                // Bit 0 of the highest property byte chooses: 3 gives 2, while 2 gives 1.
                return (out3 & 1) ? 2 : 1;
            }
            catch (const std::exception &)
            {
            }
        }
        return 0;
    }

    uint32_t classZeroCall(uint16_t select, uint32_t firstArgument, uint32_t *out2, uint32_t *out3)
    {
        const uint32_t args[4] = {firstArgument, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(0, select, args, res);
        setIf(out2, res[2]);
        setIf(out3, res[3]);
        return res[1];
    }

    uint32_t classZeroSelect0(uint32_t firstArgument, uint32_t *out2, uint32_t *out3)
    {
        return classZeroCall(0, firstArgument, out2, out3);
    }

    uint32_t classZeroSelect1(uint32_t firstArgument, uint32_t *out2, uint32_t *out3)
    {
        return classZeroCall(1, firstArgument, out2, out3);
    }

    uint32_t classZeroSelect2(uint32_t firstArgument, uint32_t *out2, uint32_t *out3)
    {
        return classZeroCall(2, firstArgument, out2, out3);
    }

    uint32_t classZeroSelect3(uint32_t *out2)
    {
        const uint32_t args[4] = {0, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(0, 3, args, res);
        setIf(out2, res[2]);
        return res[1];
    }

    uint32_t classOneCall(const std::string &password, uint16_t select, uint32_t firstArgument,
                          uint32_t secondArgument, uint32_t *out2, uint32_t *out3)
    {
        // Filled by whichever attempt succeeds. If both fail the exception skips the lines below,
        // so they do not read it unset.
        uint32_t res[4];
        withPasswordRetry(password, [&](uint32_t key) {
            // For class 1 the key travels in argument 2; the class 20 write carries it in argument
            // 1.
            const uint32_t args[4] = {firstArgument, secondArgument, key, 0};
            callingInterfaceCall(1, select, args, res);
        });
        setIf(out2, res[2]);
        setIf(out3, res[3]);
        return res[1];
    }

    uint32_t classOneSelect0(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3)
    {
        return classOneCall(password, 0, firstArgument, secondArgument, out2, out3);
    }

    uint32_t classOneSelect1(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3)
    {
        return classOneCall(password, 1, firstArgument, secondArgument, out2, out3);
    }

    uint32_t classOneSelect2(const std::string &password, uint32_t firstArgument, uint32_t secondArgument,
                             uint32_t *out2, uint32_t *out3)
    {
        return classOneCall(password, 2, firstArgument, secondArgument, out2, out3);
    }

    void classFourSelect0(uint32_t *out1, uint32_t *out2, uint32_t *out3)
    {
        // Result 1 holds two bytes: 0x1234 gives out1 = 0x34 and out2 = 0x12, and its upper half
        // is dropped. The output pointers are written without a test here and in the next two
        // functions, so they must not be null.
        const uint32_t args[4] = {0, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(4, 0, args, res);
        *out1 = res[1] & 0xFF;
        *out2 = (res[1] >> 8) & 0xFF;
        *out3 = res[2];
    }

    void classFourSelect1(uint32_t *out1, uint32_t *out2)
    {
        // Result 1 is split into halves: 0x00120034 gives out1 = 0x34 and out2 = 0x12.
        const uint32_t args[4] = {0, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(4, 1, args, res);
        *out1 = res[1] & 0xFFFF;
        *out2 = res[1] >> 16;
    }

    void classFourSelect2(uint32_t *out1)
    {
        const uint32_t args[4] = {0, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(4, 2, args, res);
        *out1 = res[1];
    }

    void classFourSelect3(uint32_t value)
    {
        const uint32_t args[4] = {value, 0, 0, 0};
        uint32_t res[4];
        callingInterfaceCall(4, 3, args, res);
    }

    namespace
    {
        // The BIOS is given 120 bytes, but at most 80 of them are exchanged as text with callers.
        const uint32_t class20BufferSize = 120;
        const uint32_t class20TextLimit = 80;
    }

    void readClass20Text(char *destination, uint32_t length)
    {
        const uint32_t args[4] = {0, 0, 0, 0};
        std::unique_ptr<IVarnCallingInterfaceSmi> s = callingInterface(20, 0, args);
        s->setDataBufferSize(class20BufferSize);
        s->setArgToBuffer(0, 0);
        s->execute();
        // The BIOS's text may fill the buffer without a terminator; copy
        // only what lies inside it.
        uint8_t text[class20BufferSize + 1];
        std::memcpy(text, s->getDataBuffer(), class20BufferSize);
        text[class20BufferSize] = 0;
        // Writes the smaller of length and 80 bytes, so a length of 200 still touches only 80.
        // Text that fills that span is left without a terminator, which the caller has to allow
        // for.
        copyText(reinterpret_cast<uint8_t *>(destination), reinterpret_cast<const char *>(text),
                 length < class20TextLimit ? length : class20TextLimit);
    }

    void writeClass20Text(const std::string &password, const char *source, uint32_t length)
    {
        // Each attempt makes a new SMI object and refills its buffer, because execute reads the
        // BIOS's answer back over both the arguments and the data.
        withPasswordRetry(password, [&](uint32_t key) {
            const uint32_t args[4] = {0, key, 0, 0};
            std::unique_ptr<IVarnCallingInterfaceSmi> s = callingInterface(20, 1, args);
            s->setDataBufferSize(class20BufferSize);
            // The buffer starts zeroed, so the 40 or more bytes after the text are sent as zeros.
            copyText(s->getDataBuffer(), source, length < class20TextLimit ? length : class20TextLimit);
            s->setArgToBuffer(0, 0);
            s->execute();
        });
    }
}
