// Physical-device commands: device information {2,0}.
#include "sim/storelib/DeviceData.h"

#include <cstring>

namespace sim {

const json& member(const json& object, const char* key)
{
    // Static because the function returns a reference, which must outlive the call.
    static const json empty = json::object();
    if (!object.is_object())
        return empty;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

void buildStandardInquiry(const json& device, uint8_t out[INQUIRY_SIZE])
{
    std::memset(out, 0, INQUIRY_SIZE);
    const json& inq = member(device, "inquiry");
    // "peripheral" takes precedence over the device's scsiDevType, and the mask keeps the five
    // bits of the device type.
    out[0] = static_cast<uint8_t>(numberOr(inq, "peripheral", numberOr(device, "scsiDevType", 0)) & 0x1F);
    out[2] = 5;
    out[3] = 2;
    // The additional length counts the bytes after byte 4: 96 - 5 = 91.
    out[4] = static_cast<uint8_t>(INQUIRY_SIZE - 5);
    putText(out + 8, 8, textOr(inq, "vendor"), ' ');
    putText(out + 16, 16, textOr(inq, "product"), ' ');
    putText(out + 32, 4, textOr(inq, "revision"), ' ');
    putText(out + 36, 8, textOr(inq, "serial"), ' ');
    applySet(inq, out, INQUIRY_SIZE);
}

namespace {

// Device information (512 bytes): device id U16 at 0, INQUIRY data at 4,
// interface type in the top nibble of byte 189 (2 SAS, 3 SATA).
const size_t PI_SIZE = 512, PI_ID = 0, PI_INQUIRY = 4, PI_INTF = 189;

// A device without "interface" counts as SAS. A value other than the two names is read as a number
// and cut to four bits, as it has to fit a nibble: SATA gives 3, stored as 0x30.
uint8_t interfaceType(const json& device)
{
    auto it = device.find("interface");
    if (it == device.end())
        return 2;
    if (it->is_string() && *it == "SAS")
        return 2;
    if (it->is_string() && *it == "SATA")
        return 3;
    return static_cast<uint8_t>(number(*it) & 0xF);
}

uint32_t deviceInformation(Context& c)
{
    uint8_t info[PI_SIZE] = {};
    writeLE16(info + PI_ID, c.call.deviceId);
    buildStandardInquiry(*c.device, info + PI_INQUIRY);
    info[PI_INTF] = static_cast<uint8_t>(interfaceType(*c.device) << 4);
    // The "inquiry" patches were applied while bytes 4 to 99 were built, so a "pdInfo" patch on
    // the same bytes wins.
    applySet(member(*c.device, "pdInfo"), info, sizeof info);
    return deliver(c.call, info, sizeof info);
}

const RegisterCommand r20(2, 0, deviceInformation, Needs::Device);

}  // namespace
}  // namespace sim
