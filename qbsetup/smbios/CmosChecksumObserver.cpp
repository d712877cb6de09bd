/*
 * Recomputes the checksum of a CMOS range when the accessor announces a write, then stores it or,
 * in verify mode, raises an error if the stored one differs. Construction attaches an observer to
 * its accessor and destruction detaches it. An announcement enters at update, which picks the
 * algorithm by type, checks the offsets against the bank and compares the computed with the stored
 * value. A corrected checksum is written through the same accessor and announced in turn, so
 * checksums that cover other checksums follow.
 */
#include "qbsetup/smbios/CmosChecksumObserver.h"

#include <sstream>

#include "qbsetup/smbios/Raise.h"

namespace smbios
{
    namespace
    {
        // ICmosRW does not derive from IObservable, so this casts across to a sibling base at run
        // time; an accessor without that base gives null and is not observed.
        observer::IObservable *observableOf(cmos::ICmosRW *accessor)
        {
            return accessor ? dynamic_cast<observer::IObservable *>(accessor) : nullptr;
        }

        uint16_t plainWordChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                                   uint32_t dataPort)
        {
            return wordChecksum(cmos, first, last, indexPort, dataPort, false);
        }

        uint16_t negatedWordChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                                     uint32_t dataPort)
        {
            return wordChecksum(cmos, first, last, indexPort, dataPort, true);
        }
    }

    // Adds the bytes from first to last inclusive, modulo 256: 0xF0 and 0x20 give 0x10. A first
    // above last reads nothing and gives 0.
    uint16_t byteChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                          uint32_t dataPort)
    {
        uint8_t sum = 0;
        for (uint32_t o = first; o <= last; ++o)
        {
            sum = static_cast<uint8_t>(sum + cmos->readByte(indexPort, dataPort, o));
            // With last at 0xFFFFFFFF the loop condition would always hold, as o wraps to 0;
            // leaving before the increment ends the loop.
            if (o == last)
                break;
        }
        return sum;
    }

    // Adds single bytes, not 16-bit words, into a 16-bit sum: 0xF0 and 0x20 give 0x0110. Negated,
    // that becomes 0x10000 - 0x0110 = 0xFEF0, so sum and result add up to 0 in 16 bits.
    uint16_t wordChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                          uint32_t dataPort, bool negate)
    {
        uint16_t sum = 0;
        for (uint32_t o = first; o <= last; ++o)
        {
            sum = static_cast<uint16_t>(sum + cmos->readByte(indexPort, dataPort, o));
            if (o == last)
                break;
        }
        return negate ? static_cast<uint16_t>(0u - sum) : sum;
    }

    // Starts from 0, xors each byte into the low half and shifts right seven times, xoring in
    // 0x2001 whenever a 1 bit drops out. A single byte 0x80 ends as 0x0001, a single 0x01 as
    // 0x3F81.
    uint16_t wordCrc(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                     uint32_t dataPort)
    {
        uint16_t crc = 0;
        for (uint32_t o = first; o <= last; ++o)
        {
            crc ^= cmos->readByte(indexPort, dataPort, o);
            for (int step = 0; step < 7; ++step)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x2001) : static_cast<uint16_t>(crc >> 1);
            if (o == last)
                break;
        }
        return crc;
    }

    // What each checksum type is called in a message, how wide it is stored
    // and how it is computed.
    struct CmosRWChecksumObserver::Algorithm
    {
        // Holds a placeholder for the type number, so reportMismatch must set a parameter of that
        // name.
        const char *line;
        unsigned width;
        uint16_t (*compute)(const cmos::ICmosRW *, uint32_t, uint32_t, uint32_t, uint32_t);
    };

    const CmosRWChecksumObserver::Algorithm &CmosRWChecksumObserver::algorithmOf(int checksumType)
    {
        // The position in the table is the type number, so the rows cannot be reordered: 0 is the
        // word sum, 1 the byte sum, 2 the CRC and 3 the negated word sum.
        static const Algorithm algorithms[] = {
            {"SMBIOS-specified checksum type is Word Checksum. Type %(word_chksum_type)i\n", 2, plainWordChecksum},
            {"SMBIOS-specified checksum type is Byte Checksum. Type %(byte_chksum_type)i\n", 1, byteChecksum},
            {"SMBIOS-specified checksum type is Word CRC. Type %(word_crc_type)i\n", 2, wordCrc},
            {"SMBIOS-specified checksum type is One's Complement Word Checksum. Type %(word_chksum_n_type)i\n", 2,
             negatedWordChecksum},
        };
        if (checksumType >= 0 && checksumType < 4)
            return algorithms[checksumType];
        std::ostringstream message;
        message << "Unknown checksum type encountered: " << std::hex << static_cast<uint32_t>(checksumType);
        Exception<IException> e;
        e.setMessageString(message.str());
        throw e;
    }

    CmosRWChecksumObserver::CmosRWChecksumObserver(const std::string &description, cmos::ICmosRW *accessor,
                                                   int checksumType, uint32_t indexPort, uint32_t dataPort,
                                                   uint32_t firstOffset, uint32_t lastOffset,
                                                   uint32_t checksumOffset)
        : description(description), accessor(accessor), checksumType(checksumType), indexPort(indexPort),
          dataPort(dataPort), firstOffset(firstOffset), lastOffset(lastOffset), checksumOffset(checksumOffset)
    {
        if (observer::IObservable *o = observableOf(accessor))
            o->attach(this);
    }

    CmosRWChecksumObserver::CmosRWChecksumObserver(const CmosRWChecksumObserver &source)
        : observer::IObserver(), description(source.description), accessor(source.accessor),
          checksumType(source.checksumType), indexPort(source.indexPort), dataPort(source.dataPort),
          firstOffset(source.firstOffset), lastOffset(source.lastOffset), checksumOffset(source.checksumOffset)
    {
        // Attachment is by address, so the source's does not cover the copy; a container that
        // copies observers depends on this.
        if (observer::IObservable *o = observableOf(accessor))
            o->attach(this);
    }

    CmosRWChecksumObserver &CmosRWChecksumObserver::operator=(const CmosRWChecksumObserver &source)
    {
        description = source.description;
        accessor = source.accessor;
        checksumType = source.checksumType;
        indexPort = source.indexPort;
        dataPort = source.dataPort;
        firstOffset = source.firstOffset;
        lastOffset = source.lastOffset;
        checksumOffset = source.checksumOffset;
        return *this;
    }

    // Without the detach the accessor would go on calling a destroyed observer. The cast in
    // observableOf reads the accessor, so it must still exist here.
    CmosRWChecksumObserver::~CmosRWChecksumObserver()
    {
        if (observer::IObservable *o = observableOf(accessor))
            o->detach(this);
    }

    // A null argument or a pointer to true means fix mode. A pointer to false means verify mode,
    // where a mismatch raises and nothing is written.
    void CmosRWChecksumObserver::update(observer::IObservable *subject, void *argument)
    {
        if (describesNoRange())
            return;
        cmos::ICmosRW *cmos = dynamic_cast<cmos::ICmosRW *>(subject);
        if (!cmos)
            return;
        const Algorithm &algorithm = algorithmOf(checksumType);
        // Both checks come before the first read or write, so a range outside the bank raises with
        // CMOS unchanged. A two-byte checksum at 255 would need byte 256 and is refused.
        cmos::requireWithinBank(firstOffset, lastOffset);
        cmos::requireWithinBank(checksumOffset, checksumOffset + algorithm.width - 1);

        const uint32_t computed = compute(*cmos, algorithm);
        const uint32_t stored = storedChecksum(*cmos, algorithm.width);
        // A correct checksum is not written again; this silence lets the rounds in
        // Suppressable::notify come to an end.
        if (stored == computed)
            return;
        const bool fixMode = !argument || *static_cast<bool *>(argument);
        if (!fixMode)
            reportMismatch(*cmos, algorithm, stored, computed);
        storeChecksum(*cmos, computed, algorithm.width);
    }

    bool CmosRWChecksumObserver::describesNoRange() const
    {
        return firstOffset == 0 && lastOffset == 0 && checksumOffset == 0;
    }

    uint32_t CmosRWChecksumObserver::compute(const cmos::ICmosRW &cmos, const Algorithm &algorithm) const
    {
        const uint32_t value = algorithm.compute(&cmos, firstOffset, lastOffset, indexPort, dataPort);
        return value & (algorithm.width == 1 ? 0xFFu : 0xFFFFu);
    }

    // Stored most significant byte first.
    uint32_t CmosRWChecksumObserver::storedChecksum(const cmos::ICmosRW &cmos, unsigned width) const
    {
        uint32_t stored = 0;
        for (unsigned i = 0; i < width; ++i)
            stored = stored * 256 + cmos.readByte(indexPort, dataPort, checksumOffset + i);
        return stored;
    }

    // The new checksum is announced once written, so every observer checks
    // its range again: one whose range holds this checksum is then right
    // too (the accessor tells them in its next round).
    void CmosRWChecksumObserver::storeChecksum(cmos::ICmosRW &cmos, uint32_t value, unsigned width) const
    {
        cmos::Suppressable *s = dynamic_cast<cmos::Suppressable *>(&cmos);
        // Held back so that observers do not act on a two-byte checksum that is half written.
        if (s)
            s->suspendNotify(true);
        for (unsigned i = 0; i < width; ++i)
        {
            // For width 2 the shifts are 8 and 0, so 0x1234 goes out as 0x12, then 0x34, the order
            // storedChecksum expects.
            const unsigned shift = 8 * (width - 1 - i);
            cmos.writeByte(indexPort, dataPort, checksumOffset + i, static_cast<uint8_t>(value >> shift));
        }
        // Called from update during a round, this announcement is merely noted by notify as a
        // request for a further round.
        if (s)
            s->resumeNotify(true);
    }

    // Runs all four algorithms over the range, so the message shows whether another type would
    // have matched the stored value.
    void CmosRWChecksumObserver::reportMismatch(const cmos::ICmosRW &cmos, const Algorithm &algorithm,
                                                uint32_t stored, uint32_t computed) const
    {
        InvalidChecksumImpl e;
        // All four type numbers are set because algorithm.line names one of them and the list of
        // alternatives names them all. They have to agree with the table in algorithmOf.
        e.setParameter("byte_chksum_type", 1u);
        e.setParameter("word_chksum_type", 0u);
        e.setParameter("word_chksum_n_type", 3u);
        e.setParameter("word_crc_type", 2u);
        e.setParameter("calc_byte", static_cast<uint32_t>(byteChecksum(&cmos, firstOffset, lastOffset, indexPort, dataPort)));
        e.setParameter("calc_word", static_cast<uint32_t>(plainWordChecksum(&cmos, firstOffset, lastOffset, indexPort, dataPort)));
        e.setParameter("calc_word_n", static_cast<uint32_t>(negatedWordChecksum(&cmos, firstOffset, lastOffset, indexPort, dataPort)));
        e.setParameter("calc_crc", static_cast<uint32_t>(wordCrc(&cmos, firstOffset, lastOffset, indexPort, dataPort)));
        e.setParameter("actual", stored);
        e.setParameter("calc", computed);
        e.setParameter("start", firstOffset);
        e.setParameter("end", lastOffset);
        e.setParameter("checksumLocation", checksumOffset);
        e.setParameter("index", indexPort);
        e.setParameter("data", dataPort);
        e.setMessageString(description + "\n" + "Checksum check for CMOS value does not match." + "\n" +
                           algorithm.line +
                           "Checking alternate checksum algorithm results.\n"
                           "Calculated (Type %(word_chksum_type)i) word checksum is: %(calc_word)i\n"
                           "Calculated (Type %(byte_chksum_type)i) byte checksum is: %(calc_byte)i\n"
                           "Calculated (Type %(word_crc_type)i) word crc is: %(calc_crc)i\n"
                           "Calculated (Type %(word_chksum_n_type)i) 1's complement word checksum is: %(calc_word_n)i\n"
                           "Actual data value is: %(actual)i\n"
                           "Calculated data value is: %(calc)i\n"
                           "Start: %(start)i\n"
                           "End: %(end)i\n"
                           "Checksum Loc: %(checksumLocation)i\n"
                           "Index Port: %(index)i\n"
                           "Data Port: %(data)i\n");
        throw e;
    }
}
