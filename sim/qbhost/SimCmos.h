// A CMOS behind two index/data port pairs (0x70/0x71 and 0x72/0x73), kept
// in the layout of a CMOS map file (index port * 256 + offset) so the port
// accessor and the file accessor can be checked against one another. Every
// port operation is traced; the privilege can be refused.
#ifndef SIM_QBHOST_SIMCMOS_H
#define SIM_QBHOST_SIMCMOS_H

#include "qbsetup/platform/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qbsim {

class SimCmos : public qbplatform::IoPorts {
public:
    static constexpr uint16_t lowIndex = 0x70;
    static constexpr uint16_t highIndex = 0x72;

    SimCmos();

    bool raisePrivilege() override;
    void outByte(uint8_t value, uint16_t port) override;
    uint8_t inByte(uint16_t port) override;

    uint8_t& at(uint16_t indexPort, uint32_t offset) { return image.at(indexPort * 256u + offset); }
    // The offset last written to the index port, where its data port reads
    // and writes.
    uint8_t selectedOffset(uint16_t indexPort) const { return selected[indexPort == highIndex]; }
    const std::vector<uint8_t>& mapImage() const { return image; }
    // Bytes the map does not reach read 0xFF.
    void loadMapImage(const std::vector<uint8_t>& bytes);

    bool permitted = true;
    // "iopl", "out <port> <value>", "in <port> <value>", hexadecimal.
    std::vector<std::string> trace;
    bool tracing = true;
    unsigned dataWrites = 0;
    unsigned dataReads = 0;

private:
    std::vector<uint8_t> image;
    uint8_t selected[2] = {0, 0};
};

}  // namespace qbsim

#endif
