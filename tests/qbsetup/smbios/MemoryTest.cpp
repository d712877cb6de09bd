/*
 * Checks the file-backed and the mapped memory reader, and the factory that chooses between them,
 * against image files on disk. The expected bytes come from building the same pattern image a
 * second time, so a reader's result is compared with data it never touched. Failures are compared
 * as exact message text, which failureText draws from the exception. The mapped reader runs on a
 * real platform object, while the factory test looks into the process's fake platform to see which
 * path was opened.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "qbsetup/smbios/Memory.h"
#include "qbsetup/platform/RealPlatform.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using smbiostest::ImageFile;
using smbiostest::SmbiosImage;

// An image whose every byte tells its address.
SmbiosImage patternImage(uint32_t size = smbiostest::kImageSize) {
    SmbiosImage image;
    std::vector<uint8_t> bytes(size);
    // The address times 7 is mixed with its next higher byte, so neighbouring bytes differ and so
    // do equal offsets in neighbouring 256-byte blocks: address 1 gives 7, address 0x101 gives 6.
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
    image.poke(0, bytes);
    image.noEntryPoint();
    return image.truncateTo(size);
}

// Turns the outcome of a call into one string, so that a single comparison checks both the message
// and the kind of exception. An smbios exception that is not a MemoryException gets a prefix and
// so cannot pass for one with the same text. Exceptions outside both kinds leave the function and
// fail the test themselves.
template <class Call>
std::string failureText(Call call) {
    try {
        call();
    } catch (const memory::MemoryException& e) {
        return e.what();
    } catch (const smbios::IException& e) {
        return std::string("other kind: ") + e.what();
    }
    return "no failure";
}

// The real machine's memory device reader, over image files only.
qbplatform::PhysicalMemory& realMemory() {
    // Built on the first call and kept until the process ends, so the reference stays valid for
    // readers in later tests.
    static qbplatform::RealPlatform machine;
    return machine.physicalMemory();
}

std::vector<uint8_t> readWith(memory::IMemory& mem, uint64_t address, uint32_t length) {
    // The 0xEE filling makes bytes that the reader failed to write show up as differences. A
    // length of 0 still calls readBlock and returns an empty vector.
    std::vector<uint8_t> out(length, 0xEE);
    mem.readBlock(out.data(), address, length);
    return out;
}

TEST(MemoryFileTest, ReadsBytesAtTheirAddresses) {
    ImageFile file(patternImage());
    std::vector<uint8_t> bytes = patternImage().build();
    memory::MemoryFile mem(file.path());
    EXPECT_EQ(bytes[0xF0000], mem.readByte(0xF0000));
    EXPECT_EQ(bytes[0xFFFFF], mem.readByte(0xFFFFF));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0xE0010, bytes.begin() + 0xE0030), readWith(mem, 0xE0010, 32));
    // One past the last byte. Reaching the end of a file is a short read and not a system error,
    // so the message expects errno 0, whose text is Success.
    EXPECT_EQ("Read error trying to read memory. OS Error: Success",
              failureText([&] { mem.readByte(0x100000); }));
    // Still usable after a failed read.
    EXPECT_EQ(bytes[5], mem.readByte(5));
}

// The access modes of this process's descriptors open on the file.
std::vector<int> accessModesOn(const std::string& path) {
    std::vector<int> modes;
    // The links under /proc/self/fd carry resolved paths, so the wanted path is resolved before it
    // is compared. A path that does not resolve gives an empty list.
    char wanted[PATH_MAX];
    if (realpath(path.c_str(), wanted) == nullptr)
        return modes;
    // Numbers without an open descriptor make readlink fail and are passed over.
    for (int fd = 0; fd < 1024; ++fd) {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        char target[PATH_MAX];
        // readlink does not terminate its result; one byte is held back for the zero written
        // below.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (std::strcmp(target, wanted) == 0)
            modes.push_back(fcntl(fd, F_GETFL) & O_ACCMODE);
    }
    return modes;
}

// A list of exactly one O_RDONLY entry shows that the file is open once and not for writing. The
// inner block closes the first reader before the mapped one is examined; otherwise its descriptor
// would be counted too.
TEST(MemoryFileTest, TheImageIsOpenedForReadingOnly) {
    ImageFile file(patternImage(4096));
    {
        memory::MemoryFile mem(file.path());
        EXPECT_EQ(std::vector<int>{O_RDONLY}, accessModesOn(file.path()));
    }
    memory::MemoryOsSpecific mapped(realMemory(), file.path());
    EXPECT_EQ(std::vector<int>{O_RDONLY}, accessModesOn(file.path()));
}

TEST(MemoryFileTest, OpenFailuresNameTheFileAndTheReason) {
    EXPECT_EQ("File name passed in was null or zero-length.", failureText([] { memory::MemoryFile mem(""); }));
    // Supplies just a path here; nothing is written to it, so opening it must fail.
    smbiostest::TempFile absent("absent.img");
    EXPECT_EQ("Unable to open memory. File: " + absent.path() + ", OS Error: No such file or directory",
              failureText([&] { memory::MemoryFile mem(absent.path()); }));
}

TEST(MemoryFileTest, SeekBeyondTheOffsetRangeIsOutOfBounds) {
    ImageFile file(patternImage(4096));
    memory::MemoryFile mem(file.path());
    try {
        // As a signed 64-bit file offset this address is -16, which a seek refuses with EINVAL.
        mem.readByte(0xFFFFFFFFFFFFFFF0ull);
        ADD_FAILURE() << "no failure";
    } catch (const memory::OutOfBounds& e) {
        EXPECT_EQ(std::string("Seek error trying to seek to memory location. OS Error: ") + std::strerror(EINVAL),
                  e.what());
    }
}

TEST(MemoryFileTest, WriteByteUpdatesTheImage) {
    ImageFile file(patternImage(4096));
    memory::MemoryFile mem(file.path());
    mem.writeByte(100, 0xA5);
    EXPECT_EQ(0xA5, mem.readByte(100));
    // Reads the file apart from the reader, while that is still open, so the byte must already
    // have left its buffers. The size and the neighbouring byte show that the write neither
    // truncated the image nor spilled over.
    std::vector<uint8_t> onDisk = file.read();
    ASSERT_EQ(4096u, onDisk.size());
    EXPECT_EQ(0xA5, onDisk[100]);
    EXPECT_EQ(patternImage(4096).build()[101], onDisk[101]);
}

// The reopening for a write fails when the file is gone: the write is
// refused, no closed stream is used afterwards, and reads come back once the
// file is there again.
TEST(MemoryFileTest, FailedReopenLeavesNoStreamBehind) {
    smbiostest::TempFile file;
    patternImage(4096).writeTo(file.path());
    memory::MemoryFile mem(file.path());
    std::remove(file.path().c_str());
    const std::string gone = "Unable to open memory. File: " + file.path() + ", OS Error: No such file or directory";
    EXPECT_EQ(gone, failureText([&] { mem.writeByte(1, 2); }));
    // The same message from a read shows that it tries to open the file again.
    EXPECT_EQ(gone, failureText([&] { mem.readByte(1); }));
    patternImage(4096).writeTo(file.path());
    EXPECT_EQ(patternImage(4096).build()[9], mem.readByte(9));
}

// The mapped reader must give exactly what the image file holds, whether a
// read stays in one window, crosses into the next, or spans several.
TEST(MemoryOsSpecificTest, ReadsWhatTheImageHolds) {
    ImageFile file(patternImage());
    std::vector<uint8_t> bytes = patternImage().build();
    memory::MemoryOsSpecific mapped(realMemory(), file.path());
    // With 4096-byte pages a window is 0x10000 bytes. The read at 0xEFFF0 then crosses one border,
    // and 0x30000 bytes from 0x0FFF0 end just before 0x3FFF0 and touch four windows. The last
    // entry asks for nothing.
    const struct { uint64_t address; uint32_t length; } reads[] = {
        {0, 1}, {0xE0000, 32}, {0xEFFF0, 32}, {0xF0000, 16}, {0x0FFF0, 0x30000}, {0xFFFFF, 1}, {0x12345, 0},
    };
    for (const auto& r : reads) {
        std::vector<uint8_t> expected(bytes.begin() + r.address, bytes.begin() + r.address + r.length);
        EXPECT_EQ(expected, readWith(mapped, r.address, r.length)) << std::hex << r.address;
    }
}

TEST(MemoryOsSpecificTest, KeepsOneWindowAndMapsTheNextWhenCrossing) {
    ImageFile file(patternImage());
    memory::MemoryOsSpecific mapped(realMemory(), file.path());
    const uint32_t w = mapped.windowSize();
    // A window is 16 pages, 65536 bytes where a page has 4096.
    EXPECT_EQ(static_cast<uint32_t>(getpagesize()) * 16, w);
    EXPECT_FALSE(mapped.windowMapped());
    // A read of no bytes must not map a window.
    readWith(mapped, 0, 0);
    EXPECT_FALSE(mapped.windowMapped());

    readWith(mapped, 10, 4);
    EXPECT_TRUE(mapped.windowMapped());
    EXPECT_EQ(0u, mapped.windowBase());

    // 16 bytes before the end of the window at 0xE0000, 16 bytes into the
    // next one; the second stays mapped.
    uint64_t windowStart = 0xE0000 - 0xE0000 % w;
    // With w = 0x10000, 0xE0000 is itself a window start, so this reads 0xEFFF0 up to 0xF0010 and
    // leaves the window at 0xF0000 mapped.
    readWith(mapped, windowStart + w - 16, 32);
    EXPECT_EQ(windowStart + w, mapped.windowBase());
    // Lies wholly inside the mapped window, so the base must not move.
    readWith(mapped, windowStart + w + 100, 8);
    EXPECT_EQ(windowStart + w, mapped.windowBase());
}

TEST(MemoryOsSpecificTest, WritesAreRefusedAndTheImageStaysUnchanged) {
    ImageFile file(patternImage(8192));
    memory::MemoryOsSpecific mapped(realMemory(), file.path());
    EXPECT_EQ(std::string("Error trying to write memory. OS Error: ") + std::strerror(EBADF),
              failureText([&] { mapped.writeByte(5, 0x00); }));
    // The whole file is compared, not just byte 5.
    EXPECT_EQ(patternImage(8192).build(), file.read());
}

// Reading a mapped page past an image's end would kill the process; such
// reads fail like a short read instead.
TEST(MemoryOsSpecificTest, ReadsPastTheImageEndFail) {
    // With 4096-byte pages this is one full window and 16 bytes, so the second window reaches far
    // beyond the end of the file.
    const uint32_t size = 0x10010;
    ImageFile file(patternImage(size));
    memory::MemoryOsSpecific mapped(realMemory(), file.path());
    EXPECT_EQ(patternImage(size).build()[size - 1], mapped.readByte(size - 1));
    std::string expected = std::string("Read error trying to read memory. OS Error: ") + std::strerror(ENXIO);
    EXPECT_EQ(expected, failureText([&] { mapped.readByte(size); }));
    // Eight of the 16 bytes exist, yet the read fails as a whole.
    EXPECT_EQ(expected, failureText([&] { readWith(mapped, size - 8, 16); }));
    EXPECT_EQ(expected, failureText([&] { mapped.readByte(0xFFFFFFFFFFFFFFF0ull); }));
}

TEST(MemoryOsSpecificTest, FailedMappingLeavesNoWindowAndIsTriedAgain) {
    // A directory can be opened for reading but not mapped, so the constructor succeeds and the
    // first read fails.
    smbiostest::TempFile dir;
    memory::MemoryOsSpecific mapped(realMemory(), dir.dir());
    EXPECT_EQ("mmap failed.", failureText([&] { mapped.readByte(0); }));
    EXPECT_FALSE(mapped.windowMapped());
    // The failure is not remembered as a usable window: the second read goes through the mapping
    // again and reports the same.
    EXPECT_EQ("mmap failed.", failureText([&] { mapped.readByte(0); }));
    smbiostest::TempFile absent;
    EXPECT_EQ("Unable to open memory. File: " + absent.path() + ", OS Error: No such file or directory",
              failureText([&] { memory::MemoryOsSpecific m(realMemory(), absent.path()); }));
}

TEST(MemoryFactoryTest, ModesParametersAndTheSharedObject) {
    smbiostest::FactoryScope scope;
    ImageFile file(patternImage(4096));
    memory::MemoryFactory* f = memory::MemoryFactory::instance();
    EXPECT_EQ(0, f->getMode());
    EXPECT_EQ("/dev/mem", f->getParameterString("memFile"));

    f->setParameter("memFile", file.path());
    f->setMode(2);
    try {
        // The delete frees the object should the call return one after all.
        delete f->createMemory();
        ADD_FAILURE() << "mode 2 accepted";
    } catch (const smbios::NotImplemented& e) {
        EXPECT_STREQ("Unknown Memory mode requested.", e.what());
    }
    f->setMode(0);
    std::unique_ptr<memory::IMemory> osSpecific(f->createMemory());
    EXPECT_NE(nullptr, dynamic_cast<memory::MemoryOsSpecific*>(osSpecific.get()));
    // Mode 0 opens the device through the platform the factory was given:
    // instance() gave it the process's.
    EXPECT_EQ(std::vector<std::string>{file.path()}, qbtest::processFake().physicalMemory().opened);
    // The fake platform refuses this path with a permission error, and the factory passes the
    // reason on.
    f->setParameter("memFile", std::string("/dev/mem"));
    EXPECT_EQ("Unable to open memory. File: /dev/mem, OS Error: Permission denied",
              failureText([&] { delete f->createMemory(); }));
    f->setParameter("memFile", file.path());

    f->setMode(1);
    memory::IMemory* shared = f->sharedMemory();
    EXPECT_NE(nullptr, dynamic_cast<memory::MemoryFile*>(shared));
    // The shared object is made once. Mode 2 would make createMemory throw, but sharedMemory
    // returns the object it already has and does not create another.
    f->setMode(2);
    EXPECT_EQ(shared, f->sharedMemory());
    EXPECT_EQ(patternImage(4096).build()[77], shared->readByte(77));

    // After a reset the next instance() starts from the defaults again, so the file set above is
    // forgotten.
    f->reset();
    EXPECT_EQ(nullptr, memory::MemoryFactoryImpl::_mem_instance);
    EXPECT_EQ("/dev/mem", memory::MemoryFactory::instance()->getParameterString("memFile"));
}

}  // namespace
