// Library and controller commands: initialisation and controller list,
// exit, controller information, PCI information, driver version and the
// physical-device list.
#include "sim/storelib/SimCore.h"
#include "sim/storelib/family_controllers.h"

#include <cstring>
#include <vector>

namespace sim {
namespace {

// Controller list: count U16 at 0, 16 ids U32 from 4.
const size_t CTRL_LIST_SIZE = 68, CTRL_LIST_MAX = 16;

// Controller information (2048 bytes).
const size_t CI_SIZE = 2048, CI_VENDOR = 0, CI_DEVICE = 2, CI_SUBVENDOR = 4, CI_SUBDEVICE = 6,
             CI_COMP_COUNT = 180, CI_COMPS = 184, CI_COMP_SIZE = 72, CI_COMP_MAX = 8, CI_PRODUCT = 1344,
             CI_PRODUCT_LEN = 80, CI_PACKAGE = 1600, CI_PACKAGE_LEN = 96;
// Within one image component: name[8], version[32], buildDate[16], buildTime[16].
const size_t COMP_NAME = 0, COMP_VERSION = 8, COMP_DATE = 40, COMP_TIME = 56;

// PCI information (112 bytes): bus U32 at 0, device U8 at 4, function U8 at 5.
const size_t PCI_SIZE = 112, PCI_BUS = 0, PCI_DEVICE = 4, PCI_FUNCTION = 5;

// Driver version (112 bytes): the version text, 32 bytes at 60.
const size_t DRV_SIZE = 112, DRV_VERSION = 60, DRV_VERSION_LEN = 32;

// Physical-device list: size U32 at 0, count U32 at 4, 24-byte entries from 8.
const size_t PD_LIST_HEAD = 8, PD_ENTRY = 24, PD_ID = 0, PD_ENCL = 2, PD_TYPE = 6, PD_PORTS = 7, PD_SAS = 8;

// A text field that keeps a NUL at its end.
void putCString(uint8_t* field, size_t width, const std::string& text)
{
    // putText gets one byte less than the field, so the last byte stays as the caller left it.
    // That byte is a NUL only because the buffers passed in start zeroed.
    putText(field, width - 1, text, '\0');
}

// Answers both {0,0} and {0,3}. A missing or non-array "controllers" member gives an empty list,
// not an error.
uint32_t controllerList(Context& c)
{
    uint8_t list[CTRL_LIST_SIZE] = {};
    const json& lib = Description::instance().library();
    // Counts the ids written, not the controllers described: a seventeenth is dropped, since 4 +
    // 16 * 4 = 68 bytes fill the record.
    size_t n = 0;
    auto ctrls = lib.find("controllers");
    if (ctrls != lib.end() && ctrls->is_array())
        for (const json& ctrl : *ctrls)
            if (n < CTRL_LIST_MAX)
                writeLE32(list + 4 + 4 * n++, numberOr(ctrl, "id", 0));
    // ctrlCountOverride can make the reported count disagree with the ids that follow; the ids
    // themselves stay as written.
    writeLE16(list, static_cast<uint16_t>(numberOr(lib, "ctrlCountOverride", static_cast<uint32_t>(n))));
    return deliver(c.call, list, sizeof list);
}

// dispatch keeps no record of an exit, so commands sent afterwards are still answered.
uint32_t libraryExit(Context&) { return RC_OK; }

uint32_t controllerInfo(Context& c)
{
    std::vector<uint8_t> info(CI_SIZE, 0);
    const json& ctrl = *c.controller;
    // Both branches yield a temporary json, a copy of "info" or an empty object; binding it to a
    // const reference keeps it alive until the function returns.
    const json& pci = ctrl.contains("info") ? ctrl["info"] : json::object();
    writeLE16(&info[CI_VENDOR], static_cast<uint16_t>(numberOr(pci, "vendorId", 0x1000)));
    writeLE16(&info[CI_DEVICE], static_cast<uint16_t>(numberOr(pci, "deviceId", 0)));
    writeLE16(&info[CI_SUBVENDOR], static_cast<uint16_t>(numberOr(pci, "subVendorId", 0)));
    writeLE16(&info[CI_SUBDEVICE], static_cast<uint16_t>(numberOr(pci, "subDeviceId", 0)));
    putCString(&info[CI_PRODUCT], CI_PRODUCT_LEN, textOr(pci, "productName"));
    putCString(&info[CI_PACKAGE], CI_PACKAGE_LEN, packageVersionAfterFlash(c.call.ctrlId, textOr(pci, "packageVersion")));
    size_t count = 0;
    auto comps = pci.is_object() ? pci.find("imageComponents") : pci.end();
    if (pci.is_object() && comps != pci.end() && comps->is_array()) {
        for (const json& comp : *comps) {
            // Eight entries end at 184 + 8 * 72 = 760; a further one would run past the component
            // array.
            if (count == CI_COMP_MAX)
                break;
            uint8_t* e = &info[CI_COMPS + CI_COMP_SIZE * count++];
            // The name may fill all 8 bytes and then has no NUL, as the version starts right at
            // byte 8. The other texts give up their last byte for one.
            putText(e + COMP_NAME, 8, textOr(comp, "name"), '\0');
            putCString(e + COMP_VERSION, 32, textOr(comp, "version"));
            putCString(e + COMP_DATE, 16, textOr(comp, "buildDate"));
            putCString(e + COMP_TIME, 16, textOr(comp, "buildTime"));
        }
    }
    writeLE32(&info[CI_COMP_COUNT], numberOr(pci, "imageComponentCount", static_cast<uint32_t>(count)));
    // The patches go in last so that they can overwrite any field built above, the component count
    // included.
    applySet(pci, info.data(), info.size());
    return deliver(c.call, info.data(), info.size());
}

uint32_t pciInformation(Context& c)
{
    uint8_t rec[PCI_SIZE] = {};
    const json& ctrl = *c.controller;
    const json& pci = ctrl.contains("pci") ? ctrl["pci"] : json::object();
    writeLE32(rec + PCI_BUS, numberOr(pci, "bus", 0));
    // Device and function are single bytes in the record, so a larger described number keeps only
    // its low 8 bits.
    rec[PCI_DEVICE] = static_cast<uint8_t>(numberOr(pci, "device", 0));
    rec[PCI_FUNCTION] = static_cast<uint8_t>(numberOr(pci, "function", 0));
    applySet(pci, rec, sizeof rec);
    return deliver(c.call, rec, sizeof rec);
}

uint32_t driverVersion(Context& c)
{
    uint8_t rec[DRV_SIZE] = {};
    putCString(rec + DRV_VERSION, DRV_VERSION_LEN, textOr(*c.controller, "driverVersion"));
    return deliver(c.call, rec, sizeof rec);
}

// Unlike the fixed-size records above, this list is sized by the caller's buffer: it holds as many
// whole entries as fit, and further devices are left out.
uint32_t physicalDeviceList(Context& c)
{
    const json& ctrl = *c.controller;
    // Must come before the subtraction below: the arithmetic is unsigned, so a size under 8 would
    // wrap to a huge room.
    if (c.call.dataSize < PD_LIST_HEAD || !c.call.data)
        return RC_BAD_BUFFER;
    // The division drops a partial entry: 100 bytes give (100 - 8) / 24 = 3 entries and a list of
    // 80 bytes, so the list never exceeds the caller's size.
    const size_t room = (c.call.dataSize - PD_LIST_HEAD) / PD_ENTRY;
    std::vector<uint8_t> list(PD_LIST_HEAD + room * PD_ENTRY, 0);
    size_t n = 0;
    auto devs = ctrl.find("devices");
    if (devs != ctrl.end() && devs->is_array()) {
        for (const json& d : *devs) {
            if (n == room)
                break;
            uint8_t* e = &list[PD_LIST_HEAD + PD_ENTRY * n++];
            writeLE16(e + PD_ID, static_cast<uint16_t>(numberOr(d, "id", 0)));
            writeLE16(e + PD_ENCL, static_cast<uint16_t>(numberOr(d, "enclDeviceId", 0xFFFF)));
            e[PD_TYPE] = static_cast<uint8_t>(numberOr(d, "scsiDevType", 0));
            e[PD_PORTS] = static_cast<uint8_t>(numberOr(d, "portBitmap", 1));
            writeLE32(e + PD_SAS, numberOr(d, "sasAddrLow", 0));
            writeLE32(e + PD_SAS + 4, numberOr(d, "sasAddrHigh", 0));
        }
    }
    // Covers the header and the filled entries only: two devices give 8 + 2 * 24 = 56, even if the
    // zeroed list is longer. pdCountOverride changes the count but not this size.
    writeLE32(&list[0], static_cast<uint32_t>(PD_LIST_HEAD + n * PD_ENTRY));
    writeLE32(&list[4], numberOr(ctrl, "pdCountOverride", static_cast<uint32_t>(n)));
    return deliver(c.call, list.data(), list.size());
}

// Constructing these constants registers the handlers that dispatch looks up by type and command
// number; the Needs value decides which lookups must succeed before the handler runs.
const RegisterCommand r00(0, 0, controllerList, Needs::Nothing);
const RegisterCommand r03(0, 3, controllerList, Needs::Nothing);
const RegisterCommand r09(0, 9, libraryExit, Needs::Nothing);
const RegisterCommand r10(1, 0, controllerInfo, Needs::Controller);
const RegisterCommand r111(1, 11, pciInformation, Needs::Controller);
const RegisterCommand r119(1, 19, driverVersion, Needs::Controller);
const RegisterCommand r14(1, 4, physicalDeviceList, Needs::Controller);

}  // namespace
}  // namespace sim
