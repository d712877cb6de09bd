// The simulated management controller on its own: request checks, state
// kept between loads, scripted faults by call, and what an attachment
// makes appear under the simulation root.
#include "tests/repository/TelmoRig.h"
#include "repository/FatLabel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

using nlohmann::json;
using telmotest::Rig;

namespace {

class Library {
public:
    Library() : m_handle(::dlopen(SIM_WXIPM_LIBRARY, RTLD_NOW))
    {
        m_entry = m_handle ? reinterpret_cast<WXIPMCommandFn>(::dlsym(m_handle, "WXIPMCommand")) : nullptr;
    }
    ~Library()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    // Sends the data bytes; the block's answer is returned in `answer`.
    uint16_t send(const std::vector<uint8_t>& data, uint32_t rspLen, IPMIBlock& answer, uint32_t type = 11,
                  uint8_t address = 0x20)
    {
        answer.clear();
        answer.setU32(16, type);
        answer.bytes[20] = address;
        answer.setU32(24, static_cast<uint32_t>(data.size()));
        answer.setU32(28, rspLen);
        std::memcpy(answer.data(), data.data(), data.size());
        return m_entry(&answer, &answer);
    }
    bool loaded() const { return m_entry != nullptr; }

private:
    void* m_handle;
    WXIPMCommandFn m_entry = nullptr;
};

TEST(SimController, ChecksTheFrameAndTheLengths)
{
    Rig rig;
    Library lib;
    ASSERT_TRUE(lib.loaded());
    IPMIBlock b;
    EXPECT_EQ(0, lib.send({0xC0, 0xAD, 0, 0}, 6, b, 10));          // wrong request type
    EXPECT_EQ(0, lib.send({0xC0, 0xAD, 0, 0}, 6, b, 11, 0x22));    // wrong address
    EXPECT_EQ(0, lib.send({0xC0, 0xAD, 0, 0}, 41, b));             // answer beyond the block
    ASSERT_EQ(1, lib.send({0xC0, 0xAD, 0, 0, 0}, 6, b));           // request length not the command's
    EXPECT_EQ(0xC7, b.data()[2]);
    ASSERT_EQ(1, lib.send({0xC0, 0x99, 0, 0}, 6, b));              // unknown command
    EXPECT_EQ(0xC1, b.data()[2]);
    ASSERT_EQ(1, lib.send({0x18, 0x01}, 14, b));                   // device id: the firmware version
    EXPECT_EQ(0, b.data()[2]);
    EXPECT_EQ(1, b.data()[5]);
    EXPECT_EQ(0x42, b.data()[6]);
    const std::vector<json> lines = rig.journal();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("badFrame", lines[0]["fault"]);
    EXPECT_FALSE(lines[0]["answered"]);
}

TEST(SimController, SessionStateOutlivesTheLibrary)
{
    Rig rig;
    IPMIBlock b;
    {
        Library lib;
        ASSERT_EQ(1, lib.send({0xC0, 0xA2, 0, 0, 0xB0, 0x04, 0, 0}, 9, b));
        EXPECT_EQ(0, b.data()[2]);
        EXPECT_EQ(0x2A17, b.dataU16(3));
        EXPECT_EQ(1200, rig.state()["session"]["timeout"]);
    }
    Library again;
    // A second begin finds the session still open.
    ASSERT_EQ(1, again.send({0xC0, 0xA2, 0, 0, 0xB0, 0x04, 0, 0}, 9, b));
    EXPECT_EQ(7, b.data()[2]);
    // A request with another handle is refused.
    ASSERT_EQ(1, again.send({0xC0, 0xA2, 1, 0x99, 0x99, 0, 0}, 5, b));
    EXPECT_EQ(3, b.data()[2]);
    ASSERT_EQ(1, again.send({0xC0, 0xA2, 1, 0x17, 0x2A, 0, 0}, 5, b));
    EXPECT_EQ(0, b.data()[2]);
    EXPECT_FALSE(rig.state()["session"].value("open", false));
}

TEST(SimController, FaultsByCommandSubcommandAndCall)
{
    Rig rig;
    rig.addFault({{"command", "0xAD"}, {"call", 2}, {"times", 2}, {"driverStatus", 6}});
    rig.addFault({{"command", "0xA2"}, {"subcommand", 0x11}, {"pending", json::array({2, 2, 0})}});
    Library lib;
    IPMIBlock b;
    std::vector<int32_t> statuses;
    for (int i = 0; i < 4; ++i) {
        lib.send({0xC0, 0xAD, 0, 0}, 6, b);
        statuses.push_back(b.driverStatus());
    }
    EXPECT_EQ((std::vector<int32_t>{0, 6, 6, 0}), statuses);

    lib.send({0xC0, 0xA2, 0, 0, 0xB0, 0x04, 0, 0}, 9, b);
    lib.send({0xC0, 0xA2, 0x11, 0x17, 0x2A, 0, 5}, 7, b);
    EXPECT_EQ(2, b.data()[2]);
    std::vector<int> polled;
    for (int i = 0; i < 4; ++i) {
        lib.send({0xC0, 0xA2, 0x0A, 0x17, 0x2A, 0x11, 0, 0}, 7, b);
        polled.push_back(b.data()[5]);
    }
    EXPECT_EQ((std::vector<int>{2, 2, 0, 0}), polled);
}

TEST(SimController, AttachedPartitionAppearsUnderTheSimulationRoot)
{
    Rig rig;
    Library lib;
    IPMIBlock b;
    lib.send({0xC0, 0xA2, 0, 0, 0xB0, 0x04, 0, 0}, 9, b);
    // Attach static slot 0 (TLM022): bitmap most significant byte first.
    ASSERT_EQ(1, lib.send({0xC0, 0xA2, 5, 0x17, 0x2A, 0x00, 0x01, 0, 0, 0, 0, 0, 0}, 7, b));
    EXPECT_EQ(0, b.data()[2]);
    EXPECT_EQ("TLM022\n", rig.package.read("sys/block/sdb/device/model"));
    // The node is a formatted volume whose root directory names the label.
    const std::string image = rig.package.read("dev/sdb1");
    ASSERT_EQ(1u << 20, image.size());
    EXPECT_EQ("TLM022     ", image.substr(0x2B, 11));
    DeviceHandle dev = openDevice(rig.package.file("dev/sdb1").c_str());
    char* label = nullptr;
    ASSERT_EQ(0, getLabel(dev.get(), 0, &label));
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("TLM022     ", label);
    EXPECT_TRUE(rig.package.exists("sim/media/sdb1"));
    // An unknown slot is refused.
    ASSERT_EQ(1, lib.send({0xC0, 0xA2, 5, 0x17, 0x2A, 0x00, 0x80, 0, 0, 0, 0, 0, 0}, 7, b));
    EXPECT_EQ(3, b.data()[2]);
    // Detach: the disk and its node are gone; what the disk held becomes
    // the controller's copy.
    rig.package.write("sim/media/sdb1/current/fw.rom", "x");
    EXPECT_FALSE(rig.package.exists("sim/partitions/TLM022/current/fw.rom"));
    ASSERT_EQ(1, lib.send({0xC0, 0xA2, 6, 0x17, 0x2A, 0x00, 0x01, 0, 0, 0, 0, 0, 0}, 7, b));
    EXPECT_FALSE(rig.package.exists("sys/block/sdb"));
    EXPECT_FALSE(rig.package.exists("dev/sdb1"));
    EXPECT_EQ("x", rig.package.read("sim/partitions/TLM022/current/fw.rom"));
}

TEST(SimController, DropBoxCreatedInAFreeDynamicSlotAndDeleted)
{
    Rig rig;
    Library lib;
    IPMIBlock b;
    lib.send({0xC0, 0xA2, 0, 0, 0xB0, 0x04, 0, 0}, 9, b);
    ASSERT_EQ(1, lib.send({0xC0, 0xA2, 7, 0x17, 0x2A, 0x40, 0x00, 'S', 'E', 'C', 'U', 'P', 'D', 0x40}, 9, b));
    EXPECT_EQ(0, b.data()[2]);
    lib.send({0xC0, 0xA2, 3, 0x17, 0x2A, 0, 0}, 13, b);
    EXPECT_EQ(0x00, b.data()[9]);
    EXPECT_EQ(0x01, b.data()[10]);
    lib.send({0xC0, 0xA2, 4, 0x17, 0x2A, 0x80, 0, 0, 0}, 14, b);
    EXPECT_EQ("SECUPD", std::string(reinterpret_cast<const char*>(b.data() + 7), 6));
    lib.send({0xC0, 0xA2, 8, 0x17, 0x2A, 0x00, 0x01, 0, 0, 0, 0}, 11, b);
    lib.send({0xC0, 0xA2, 3, 0x17, 0x2A, 0, 0}, 13, b);
    EXPECT_EQ(0x00, b.data()[10]);
}

} // namespace
