// One SMBIOS structure taken out of the table: its formatted area and its
// string set, held in the item's own copy. Every read is tested against the
// formatted area; strings are found inside the copy only.
#pragma once

#include <cstdint>
#include <ostream>

namespace smbios {

class SmbiosWorkaroundTable;

class ISmbiosItem {
public:
    virtual ~ISmbiosItem() {}
    virtual ISmbiosItem* clone() = 0;
    virtual const ISmbiosItem* clone() const = 0;
    virtual std::ostream& print(std::ostream& out) const = 0;
    virtual uint8_t type() const = 0;
    virtual uint8_t formattedLength() const = 0;
    virtual uint16_t handle() const = 0;
    virtual void readData(uint32_t offset, void* destination, uint32_t length) const = 0;
    // The whole copy as a new array (freed with delete[]); its size goes
    // into the out argument.
    virtual uint8_t* copyData(uint32_t& sizeOut) const = 0;
    virtual uint32_t size() const = 0;
    // Zero-terminated, inside the item's copy: valid while the item lives.
    virtual const char* stringByNumber(uint8_t number) const = 0;

    uint8_t readU8(uint32_t offset) const;
    uint16_t readU16(uint32_t offset) const;
    uint32_t readU32(uint32_t offset) const;
    uint64_t readU64(uint32_t offset) const;
    // The string whose number the byte at the offset holds.
    const char* stringAt(uint32_t offset) const;
    // Bits lsb..msb (at most bit 63) of the little-endian value at the
    // offset; the field's bytes go into the destination when it is not null.
    void* readBits(uint32_t offset, void* destination, uint32_t lsb, uint32_t msb) const;
    uint8_t testBit(uint32_t offset, uint32_t bit) const;
    uint8_t getType() const { return readU8(0); }
    uint8_t getLength() const { return readU8(1); }
    uint16_t getHandle() const { return readU16(2); }
};

std::ostream& operator<<(std::ostream& out, const ISmbiosItem& item);

class SmbiosItem : public ISmbiosItem {
public:
    // The structure at header, of which at most `available` bytes may be
    // read (the rest of the table copy). Its string set must end inside
    // them.
    SmbiosItem(const uint8_t* header, uint32_t available);
    SmbiosItem(const SmbiosItem& source);
    SmbiosItem& operator=(const SmbiosItem&) = delete;
    ~SmbiosItem() override;

    ISmbiosItem* clone() override;
    const ISmbiosItem* clone() const override;
    std::ostream& print(std::ostream& out) const override;
    uint8_t type() const override;
    uint8_t formattedLength() const override;
    uint16_t handle() const override;
    void readData(uint32_t offset, void* destination, uint32_t length) const override;
    uint8_t* copyData(uint32_t& sizeOut) const override;
    uint32_t size() const override;
    const char* stringByNumber(uint8_t number) const override;

    virtual void applyWorkarounds(const SmbiosWorkaroundTable* workarounds);

private:
    uint8_t* copy = nullptr;
    uint32_t copySize = 0;
};

}  // namespace smbios
