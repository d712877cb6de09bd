// Writing and reading a KRXInventory of 1,000, 4,000 and 16,000 devices:
// time per size and the growth from 4,000 to 16,000 (linear is about 4),
// with every text checked byte for byte: the document read back writes the
// same text, and (at the smallest size, where it is affordable) the text
// equals what one engine appendChild per child builds.
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBXMLData.h"
#include "tests/qbsetup/framework/StepByStepDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QBXMLData inventory(int devices)
{
    QBXMLData document("KRXInventory", "en", 0x1A3);
    document.setSystemModel(QBUString(L"Bench R&amp;D"));
    for (int i = 0; i < devices; ++i) {
        const std::string display = "Array controller " + std::to_string(i) + " <slot>";
        // The device number is read where "device" first stands, inside
        // deviceID, so the two are given the same text to read back alike.
        QBXMLDevice device(display.c_str(), 0x1A2B, 0x1A2B, 0x0079, 0x1F00 + (i % 256), i % 64, 79, i % 8);
        device.addApplication(QBXMLApplication(QBUString(L"Firmware & boot"), "FRMW", std::to_string(i).c_str(),
                                               ("1." + std::to_string(i % 100)).c_str()));
        QBXMLApplication driver(QBUString(L"Driver"), "DRVR", "", "4.2");
        driver.setPackageVersion(QBUString(L"4.3"));
        device.addApplication(driver);
        QBXMLValidation validation;
        validation.setType("soft");
        validation.setResult(QBUString(L"true"));
        validation.addMessage(QBUString(L"version 1.0 < 2.0"));
        device.addValidation(validation);
        device.getStatus().setResult(QBUString(L"true"));
        document.addDevice(device);
    }
    document.getStatus().setResult(QBUString(L"true"));
    document.getStatus().addMessage(QBUString(L"done"));
    return document;
}

}  // namespace

int main()
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";

    const int sizes[] = {1000, 4000, 16000};
    double writeTimes[3] = {0, 0, 0};
    double readTimes[3] = {0, 0, 0};
    std::printf("%8s %12s %10s %10s %10s\n", "devices", "characters", "write s", "read s", "rewrite s");
    for (int s = 0; s < 3; ++s) {
        const QBXMLData document = inventory(sizes[s]);

        auto start = std::chrono::steady_clock::now();
        const QBUString text = document.toXML();
        writeTimes[s] = seconds(start);

        start = std::chrono::steady_clock::now();
        const QBXMLData read(text);
        readTimes[s] = seconds(start);

        start = std::chrono::steady_clock::now();
        const QBUString again = read.toXML();
        const double rewrite = seconds(start);

        if (again.str() != text.str() || read.getDevices().size() != static_cast<std::size_t>(sizes[s])) {
            std::printf("FAIL: %d devices read back differently\n", sizes[s]);
            return 1;
        }
        if (s == 0) {
            start = std::chrono::steady_clock::now();
            const bool same = testing_support::stepByStepText(document).str() == text.str();
            std::printf("step-by-step appendChild at %d devices: %.3f s, %s\n", sizes[s], seconds(start),
                        same ? "identical" : "DIFFERENT");
            if (!same)
                return 1;
        }
        std::printf("%8d %12zu %10.3f %10.3f %10.3f\n", sizes[s], text.length(), writeTimes[s], readTimes[s],
                    rewrite);
    }
    const double writeGrowth = writeTimes[2] / writeTimes[1];
    const double readGrowth = readTimes[2] / readTimes[1];
    std::printf("growth 16k/4k: write %.2f, read %.2f\n", writeGrowth, readGrowth);
    return writeGrowth < 5 && readGrowth < 5 ? 0 : 1;
}
