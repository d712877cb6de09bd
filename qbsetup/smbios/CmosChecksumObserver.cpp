#include "CmosChecksumObserver.h"

#include <sstream>

#include "Raise.h"

namespace smbios
{
    namespace
    {
        observer::IObservable *observableOf(cmos::ICmosRW *accessor)
        {
            return accessor ? dynamic_cast<observer::IObservable *>(accessor) : nullptr;
        }

        // A range that covers its own checksum, or two ranges that cover
        // each other's, have no state in which every checksum is right: each
        // rewrite sets off another pass. Nested passes are therefore bounded
        // by one more than the number of observers the accessor has, which
        // is enough for every chain of ranges that does settle (a checksum
        // written past the end of a short image file may change the range
        // once more, as the gap it leaves reads as zeros).
        unsigned fixDepth = 0;

        const uint32_t bankSize = 256;

        class FixPass
        {
        public:
            FixPass() { ++fixDepth; }
            ~FixPass() { --fixDepth; }
        };
    }

    uint16_t byteChecksum(const cmos::ICmosRW *cmos, uint32_t first, uint32_t last, uint32_t indexPort,
                          uint32_t dataPort)
    {
        uint8_t sum = 0;
        for (uint32_t o = first; o <= last; ++o)
        {
            sum = static_cast<uint8_t>(sum + cmos->readByte(indexPort, dataPort, o));
            if (o == last)
                break;
        }
        return sum;
    }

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

    CmosRWChecksumObserver::~CmosRWChecksumObserver()
    {
        if (observer::IObservable *o = observableOf(accessor))
            o->detach(this);
    }

    void CmosRWChecksumObserver::update(observer::IObservable *subject, void *argument)
    {
        std::string text = description + "\n" + "Checksum check for CMOS value does not match." + "\n";
        if (firstOffset == 0 && lastOffset == 0 && checksumOffset == 0)
            return;

        cmos::ICmosRW *cmos = dynamic_cast<cmos::ICmosRW *>(subject);
        if (!cmos)
            return;
        // A range lies within one bank of 256 bytes; a described range that
        // runs past it (a length that wrapped, say) stops at its end.
        const uint32_t rangeEnd = lastOffset < bankSize ? lastOffset : bankSize - 1;

        uint32_t computed = 0;
        unsigned width = 2;
        switch (checksumType)
        {
        case 1:
            text += "SMBIOS-specified checksum type is Byte Checksum. Type %(byte_chksum_type)i\n";
            computed = byteChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort);
            width = 1;
            break;
        case 0:
            text += "SMBIOS-specified checksum type is Word Checksum. Type %(word_chksum_type)i\n";
            computed = wordChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort, false);
            break;
        case 2:
            text += "SMBIOS-specified checksum type is Word CRC. Type %(word_crc_type)i\n";
            computed = wordCrc(cmos, firstOffset, rangeEnd, indexPort, dataPort);
            break;
        case 3:
            text += "SMBIOS-specified checksum type is One's Complement Word Checksum. Type %(word_chksum_n_type)i\n";
            computed = wordChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort, true);
            break;
        default:
        {
            std::ostringstream message;
            message << "Unknown checksum type encountered: " << std::hex << static_cast<uint32_t>(checksumType);
            Exception<IException> e;
            e.setMessageString(message.str());
            throw e;
        }
        }

        uint32_t stored = 0;
        for (unsigned i = 0; i < width; ++i)
            stored = stored * 256 + cmos->readByte(indexPort, dataPort, checksumOffset + i);
        computed &= (width == 1) ? 0xFFu : 0xFFFFu;
        if (stored == computed)
            return;

        const bool fixMode = !argument || *static_cast<bool *>(argument);
        if (fixMode)
        {
            if (fixDepth > subject->observerCount())
                return;
            FixPass pass;
            cmos::Suppressable *s = dynamic_cast<cmos::Suppressable *>(cmos);
            if (s)
                s->suspendNotify(true);
            for (unsigned i = 0; i < width; ++i)
            {
                const unsigned shift = 8 * (width - 1 - i);
                cmos->writeByte(indexPort, dataPort, checksumOffset + i, static_cast<uint8_t>(computed >> shift));
            }
            if (s)
                s->resumeNotify(true);
            return;
        }

        text += "Checking alternate checksum algorithm results.\n"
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
                "Data Port: %(data)i\n";
        InvalidChecksumImpl e;
        e.setParameter("byte_chksum_type", 1u);
        e.setParameter("word_chksum_type", 0u);
        e.setParameter("word_chksum_n_type", 3u);
        e.setParameter("word_crc_type", 2u);
        e.setParameter("calc_byte", static_cast<uint32_t>(byteChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort)));
        e.setParameter("calc_word", static_cast<uint32_t>(wordChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort, false)));
        e.setParameter("calc_word_n", static_cast<uint32_t>(wordChecksum(cmos, firstOffset, rangeEnd, indexPort, dataPort, true)));
        e.setParameter("calc_crc", static_cast<uint32_t>(wordCrc(cmos, firstOffset, rangeEnd, indexPort, dataPort)));
        e.setParameter("actual", stored);
        e.setParameter("calc", computed);
        e.setParameter("start", firstOffset);
        e.setParameter("end", lastOffset);
        e.setParameter("checksumLocation", checksumOffset);
        e.setParameter("index", indexPort);
        e.setParameter("data", dataPort);
        e.setMessageString(text);
        throw e;
    }
}
