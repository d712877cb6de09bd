/*
 * Runs the functions of the smi namespace against a simulated driver and BIOS, which a
 * PlatformScope puts in place together with an SMBIOS image. A test sets up the state of the BIOS,
 * calls a function, then checks its result and the requests the driver recorded, in order. The
 * recorded requests pile up within a scope, so the list is cleared before a step that counts or
 * indexes them from the start.
 */
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/Smi.h"

#include <cstring>
#include <functional>

#include "tests/qbsetup/smbios/support/WhatOf.h"
#include <gtest/gtest.h>

using namespace smbiostest;

namespace
{
    SmbiosImage smiImage()
    {
        SmbiosImage image;
        // One 0xDA structure with command address 0x00B2, command code 0x5A and no tokens.
        image.add(smiTokenStructure(0xDA00, 0x00B2, 0x5A, {})).add(endOfTable());
        return image;
    }

    std::vector<std::pair<uint16_t, uint16_t>> requestsOf(const qbsim::SimSmiDriver &driver)
    {
        // Reduces each request to class and select, so that a whole exchange can be compared at
        // once.
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const SimSmiRequest &r : driver.requests)
            out.push_back({r.cls, r.select});
        return out;
    }

    const uint32_t zeros[4] = {0, 0, 0, 0};
}

TEST(SmiCalls, TheCallingInterfaceComesFromTheDAStructure)
{
    struct Case
    {
        std::vector<uint8_t> fields; // after the header
        const char *failure;         // null: accepted
    };
    // The fields follow a 4-byte header and are followed by 2 terminators. Five field bytes make 4
    // + 5 + 2 = 11, the shortest length accepted; four make 10 and are refused.
    const Case cases[] = {
        {{}, "Internal error. It does not appear that this BIOS supports SMI (no 0xDA structure in SMBIOS)."},
        {{0x34, 0x12, 0x77, 0, 0, 0}, nullptr}, // formatted 10 bytes + 2 terminators: a copy of 12
        {{0x34, 0x12, 0x77, 0, 0}, nullptr},    // exactly 11
        {{0x34, 0x12, 0x77, 0}, "Internal error. Possible BIOS problem: length of 0xDA structure is too short."},
    };
    for (const Case &c : cases)
    {
        SmbiosImage image;
        // No fields means no 0xDA structure at all, not an empty one.
        if (!c.fields.empty())
            image.add(rawStructure(0xDA, 0xDA00, c.fields));
        image.add(endOfTable());
        PlatformScope scope(image);
        uint32_t res[4] = {0, 0, 0, 0};
        const uint32_t args[4] = {1, 2, 3, 4};
        const std::string text = whatOf([&] { smi::callingInterfaceCall(4, 2, args, res); });
        if (c.failure)
        {
            EXPECT_EQ(c.failure, text);
            // A refused structure must stop the call before the driver is reached.
            EXPECT_TRUE(scope.driver.requests.empty());
            continue;
        }
        EXPECT_EQ("no failure", text);
        ASSERT_EQ(1u, scope.driver.requests.size());
        const SimSmiRequest &r = scope.driver.requests[0];
        // The address is stored low byte first, 0x34 then 0x12, and the command code 0x77 follows
        // it.
        EXPECT_EQ(0x1234, r.commandAddress);
        EXPECT_EQ(0x77, r.commandCode);
        EXPECT_EQ(4, r.cls);
        EXPECT_EQ(2, r.select);
        EXPECT_EQ(3u, r.args[2]);
        EXPECT_EQ(0x000C0FFEu, res[1]);
    }
}

TEST(SmiCalls, PasswordsBecomeKeys)
{
    PlatformScope scope(smiImage());
    // Differs from the password given below in its length, but the first 8 bytes, "lanternf", are
    // the same.
    scope.driver.bios.setupPassword = "lanternfi";
    // Only the first 8 bytes travel.
    EXPECT_EQ(0x5EED0042u, smi::verifyPassword("lanternfish"));
    // Request 0 is the probe of class 10; the password travels in request 1.
    const SimSmiRequest &verify = scope.driver.requests.at(1);
    EXPECT_EQ(10, verify.cls);
    EXPECT_EQ(1, verify.select);
    EXPECT_EQ(0x746E616Cu, verify.args[0]); // "lant"
    EXPECT_EQ(0x666E7265u, verify.args[1]); // "ernf"
    EXPECT_EQ(0u, verify.args[2]);

    // This ends the life of the request that verify refers to, so verify must not be used from
    // here on.
    scope.driver.requests.clear();
    EXPECT_EQ("BIOS setup password enabled, but given password does not match.",
              whatOf([] { smi::verifyPassword("abc"); }));
    // Short passwords are filled up with zeros: 'a' is 0x61 in the lowest byte, and the fourth
    // byte and the second argument stay 0.
    EXPECT_EQ(0x00636261u, scope.driver.requests.at(1).args[0]);
    EXPECT_EQ(0u, scope.driver.requests.at(1).args[1]);
    EXPECT_THROW(smi::verifyPassword("abc"), smi::PasswordVerificationFailed);
}

TEST(SmiCalls, PasswordsGoInTheBufferWhenTheProbesAreRefused)
{
    PlatformScope scope(smiImage());
    SimBios &bios = scope.driver.bios;
    bios.setupPassword = "tidewater";
    bios.probeRefused = true;
    bios.propertiesLength = 12;
    EXPECT_EQ(0x5EED0042u, smi::verifyPassword("tidewater"));
    // Classes 10 and 9 both refuse their probe. Select 3 of class 10 then tells the buffer length,
    // and select 4 carries the password in the data buffer.
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{10, 0}, {9, 0}, {10, 3}, {10, 4}}),
              requestsOf(scope.driver));
    const SimSmiRequest &inBuffer = scope.driver.requests.back();
    EXPECT_EQ(12u, inBuffer.data.size());
    // Nine letters and three zeros fill the 12 bytes.
    EXPECT_EQ(0, std::memcmp(inBuffer.data.data(), "tidewater\0\0\0", 12));
    // The data buffer follows the 52 bytes of the request itself.
    EXPECT_EQ(scope.driver.physicalBase + 52, inBuffer.args[0]);

    // A password as long as the buffer fills it without a terminator.
    bios.propertiesLength = 4;
    // The given "tidewater" is cut to the 4 bytes of the buffer and so matches.
    bios.setupPassword = "tide";
    scope.driver.requests.clear();
    EXPECT_EQ(0x5EED0042u, smi::verifyPassword("tidewater"));
    EXPECT_EQ(0, std::memcmp(scope.driver.requests.back().data.data(), "tide", 4));

    // A buffer length of 0 copies nothing.
    bios.propertiesLength = 0;
    scope.driver.requests.clear();
    EXPECT_THROW(smi::verifyPassword("tidewater"), smi::PasswordVerificationFailed);
    // 52 bytes are the bare request, without any data.
    EXPECT_EQ(52u, scope.driver.requests.back().raw.size());

    // No class answers the properties either: no key.
    bios.setupPassword.clear();
    // Status -2 means unsupported, here for the properties of both classes. With neither probes
    // nor properties the result is 0 and not an exception.
    bios.forcedStatus[{10, 3}] = -2;
    bios.forcedStatus[{9, 3}] = -2;
    EXPECT_EQ(0u, smi::verifyPassword("tidewater"));
    EXPECT_EQ("Internal programming error. Argument must be either 9 or 10.",
              whatOf([] { smi::getPasswordProperties(8, nullptr, nullptr, nullptr); }));
}

TEST(SmiCalls, PasswordEncodingFromProbesAndProperties)
{
    struct Case
    {
        bool probeRefused;
        bool propertiesRefused;
        uint8_t flags;
        int encoding;
    };
    // Answered probes give 1 whatever the flags say. With the probes refused the flags of the
    // properties decide, 1 giving 2 and 0 giving 1, and with the properties refused too the result
    // is 0.
    const Case cases[] = {{false, false, 1, 1}, {true, false, 1, 2}, {true, false, 0, 1}, {true, true, 1, 0}};
    for (const Case &c : cases)
    {
        PlatformScope scope(smiImage());
        scope.driver.bios.setupPassword = "pier";
        scope.driver.bios.probeRefused = c.probeRefused;
        scope.driver.bios.propertiesFlags = c.flags;
        if (c.propertiesRefused)
            scope.driver.bios.forcedStatus[{10, 3}] = scope.driver.bios.forcedStatus[{9, 3}] = -1;
        EXPECT_EQ(c.encoding, smi::queryPasswordEncoding());
    }
    // Without a 0xDA structure the query answers 0, though callingInterfaceCall throws for such an
    // image.
    SmbiosImage noSmi;
    noSmi.add(endOfTable());
    PlatformScope scope(noSmi);
    EXPECT_EQ(0, smi::queryPasswordEncoding());
}

TEST(SmiCalls, FixedRequests)
{
    PlatformScope scope(smiImage());
    SimBios &bios = scope.driver.bios;
    bios.locations[0x44] = 0x00ABCDEF;

    uint32_t out1 = 0, out2 = 0, out3 = 0;
    // The return value holds just the low 16 bits of the location; the full 32 bits arrive through
    // the second pointer.
    EXPECT_EQ(0xCDEFu, smi::classZeroSelect0(0x44, &out2, &out3));
    EXPECT_EQ(0x00ABCDEFu, out2);
    // Result pointers may be null when a caller does not need them.
    EXPECT_EQ(0x101u, smi::classZeroSelect1(9, nullptr, &out3));
    EXPECT_EQ(0x301u, out3);
    EXPECT_EQ(0x102u, smi::classZeroSelect2(9, &out2, nullptr));
    EXPECT_EQ(9u, out2);
    EXPECT_EQ(0x103u, smi::classZeroSelect3(&out2));
    EXPECT_EQ(0u, out2);

    smi::classFourSelect0(&out1, &out2, &out3);
    EXPECT_EQ(0x11u, out1);
    EXPECT_EQ(0x22u, out2);
    EXPECT_EQ(0u, out3);
    // Byte 0, 0x11, goes to the first output and byte 1, 0x22, to the second; 0x33 and 0x44 above
    // them must not leak into it.
    bios.classFour[0] = 0x44332211;
    smi::classFourSelect0(&out1, &out2, &out3);
    EXPECT_EQ(0x11u, out1);
    EXPECT_EQ(0x22u, out2) << "byte 1 of result 1 only";
    bios.classFour[0] = 0x00002211;
    smi::classFourSelect1(&out1, &out2);
    EXPECT_EQ(0xAAu, out1);
    EXPECT_EQ(0xBBu, out2);
    smi::classFourSelect3(0x77);
    smi::classFourSelect2(&out1);
    EXPECT_EQ(0x000C0FFEu, out1);
    EXPECT_EQ(0x77u, bios.classFour[3]);

    char text[100];
    // The filling shows how far each copy reaches.
    std::memset(text, 'z', sizeof text);
    smi::readClass20Text(text, 5);
    EXPECT_EQ(0, std::memcmp(text, "fleet", 5));
    EXPECT_EQ('z', text[5]);
    // The length asked for exceeds the 100 bytes of the array, so the cap at 80 is what keeps the
    // copy inside it.
    smi::readClass20Text(text, 200);
    EXPECT_STREQ("fleet label", text);
    EXPECT_EQ(0, text[79]) << "the copy runs to 80 bytes";
    EXPECT_EQ('z', text[80]);
    // 52 bytes of request and a data buffer of 120.
    EXPECT_EQ(172u, scope.driver.requests.back().raw.size());

    // The text is cut to the given length of 7.
    smi::writeClass20Text("", "harbour master", 7);
    EXPECT_EQ("harbour", bios.class20Text);
}

TEST(SmiCalls, ProtectedRequestsRetryOnceWithTheKey)
{
    PlatformScope scope(smiImage());
    SimBios &bios = scope.driver.bios;
    bios.setupPassword = "gullwing";

    EXPECT_EQ(0x100u, smi::classOneSelect0("gullwing", 0x44, 0x99, nullptr, nullptr));
    EXPECT_EQ(0x99u, bios.locations[0x44]);
    // The first attempt carries key 0 and is refused. The probe and the password check then yield
    // the key, and the same request is sent again with it.
    EXPECT_EQ((std::vector<std::pair<uint16_t, uint16_t>>{{1, 0}, {10, 0}, {10, 1}, {1, 0}}),
              requestsOf(scope.driver));
    EXPECT_EQ(0u, scope.driver.requests[0].args[2]);
    EXPECT_EQ(bios.key, scope.driver.requests[3].args[2]);

    scope.driver.requests.clear();
    smi::writeClass20Text("gullwing", "dock", 80);
    EXPECT_EQ("dock", bios.class20Text);
    // Class 20 carries the key in argument 1, where class 1 uses argument 2.
    EXPECT_EQ(bios.key, scope.driver.requests.back().args[1]);

    EXPECT_THROW(smi::classOneSelect1("wrong", 1, 2, nullptr, nullptr), smi::PasswordVerificationFailed);
    // The status is forced on the repeated attempt too, so even the right password ends in
    // SmiExecutedWithError.
    bios.forcedStatus[{1, 2}] = -1;
    EXPECT_THROW(smi::classOneSelect2("gullwing", 1, 2, nullptr, nullptr), smi::SmiExecutedWithError);
    bios.forcedStatus[{1, 2}] = -2;
    scope.driver.requests.clear();
    EXPECT_THROW(smi::classOneSelect2("gullwing", 1, 2, nullptr, nullptr), smi::UnsupportedSmi);
    EXPECT_EQ(1u, scope.driver.requests.size()) << "only a refusal is retried";
}
