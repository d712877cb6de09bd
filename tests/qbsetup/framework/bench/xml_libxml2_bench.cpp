// Parsing and serialising one inventory document of 100,001 elements
// (about 10.8 MB) with the framework's document model and with libxml2,
// each in a process of its own so that each peak resident memory is its
// own. The two run in turn seven times; the figures are the medians.
//
// The framework reads the bytes as the program does (narrow to wide text,
// then the document read from it) and writes them back (the document's
// text, then wide to narrow); the text it writes must equal the input byte
// for byte, which is written in the document's own text form. libxml2
// parses the same bytes into its tree and dumps the tree into memory.
// libxml2 is linked into this program only. A program run by hand, not a
// test.
#include "tests/qbsetup/package/ProgramRun.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBXMLData.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Root, System, OperatingSystem, the document's QBStatus and its two
// Message children, and five elements per device.
const int kDevices = 19999;
const int kElements = 6 + 5 * kDevices;

std::string number(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + "\" ";
}

// The document in the text form the framework writes, so that it reads and
// writes it back unchanged.
std::string document()
{
    std::string text = "<KRXInventory" + attribute("lang", "en") + "><System" + attribute("systemID", "01A3") +
                       attribute("systemModel", "Bench R&amp;D") +
                       "></System><OperatingSystem majorVersion=\"2.6\"  minorVersion=\"18\"  spMajorVersion=\"0\"  "
                       "spMinorVersion=\"0\" ></OperatingSystem>";
    for (int i = 0; i < kDevices; ++i) {
        const std::string n = std::to_string(i);
        const std::string deviceID = number("%04X", 0x1000 + i % 0x1000);
        text += "<Device" + attribute("componentID", std::to_string(20000 + i)) +
                attribute("vendorID", "1A2B") + attribute("deviceID", deviceID) +
                attribute("subDeviceID", number("%04X", 0x1F00 + i % 256)) + attribute("subVendorID", "0079") +
                attribute("bus", number("%04d", i % 64)) +
                // "device" is first found inside "deviceID": the same text.
                attribute("device", deviceID) + attribute("function", number("%04d", i % 8)) +
                attribute("enum", number("%04X", i)) +
                attribute("display", "Array controller " + n + " &lt;slot " + std::to_string(i % 16) +
                                         "&gt; in bay &quot;north&quot;") +
                "><Application" + attribute("componentType", "FRMW") + attribute("subComponentID", "boot" + n) +
                attribute("version", "1." + std::to_string(i % 100) + ".0") +
                attribute("display", "Firmware &amp; boot block") + "></Application><Application" +
                attribute("componentType", "DRVR") + attribute("version", "4.2.1") +
                attribute("display", "Storage driver") + "><Package" + attribute("version", "4.3.0") +
                "></Package></Application><QBStatus" + attribute("result", "true") + "></QBStatus></Device>";
    }
    text += "<QBStatus" + attribute("result", "true") + attribute("extMessage", "inventory complete") +
            "><Message>first pass</Message><Message>second pass &amp; done</Message></QBStatus></KRXInventory>";
    return text;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figures {
    double parse = 0;
    double serialise = 0;
    long startKiB = 0;  // before parsing, the input already made
    long peakKiB = 0;
};

bool withFramework(const std::string& input, Figures& figures)
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";
    figures.startKiB = peakKiB();
    auto start = std::chrono::steady_clock::now();
    QBXMLData parsed{QBUString(input)};
    figures.parse = seconds(start);
    start = std::chrono::steady_clock::now();
    const QBUString text = parsed.toXML();
    const std::string output = wideToNarrow(text.c_str(), text.length());
    figures.serialise = seconds(start);
    figures.peakKiB = peakKiB();
    if (output != input) {
        const auto at = std::mismatch(input.begin(), input.end(), output.begin(), output.end()).first - input.begin();
        std::fprintf(stderr, "written text differs from byte %ld: %.80s\n", static_cast<long>(at),
                     output.c_str() + std::min<std::size_t>(static_cast<std::size_t>(at), output.size()));
        return false;
    }
    return parsed.getDevices().size() == static_cast<std::size_t>(kDevices);
}

int countElements(xmlNodePtr node)
{
    int count = 0;
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            count += 1 + countElements(node->children);
    }
    return count;
}

bool withLibxml2(const std::string& input, Figures& figures)
{
    figures.startKiB = peakKiB();
    auto start = std::chrono::steady_clock::now();
    xmlDocPtr parsed = xmlReadMemory(input.data(), static_cast<int>(input.size()), "bench.xml", nullptr, 0);
    figures.parse = seconds(start);
    if (parsed == nullptr)
        return false;
    start = std::chrono::steady_clock::now();
    xmlChar* output = nullptr;
    int size = 0;
    xmlDocDumpMemory(parsed, &output, &size);
    figures.serialise = seconds(start);
    figures.peakKiB = peakKiB();
    const bool ok = output != nullptr && size > static_cast<int>(input.size()) / 2 &&
                    countElements(xmlDocGetRootElement(parsed)) == kElements;
    xmlFree(output);
    xmlFreeDoc(parsed);
    return ok;
}

// Runs this program again as one engine's worker and reads its figures.
bool runWorker(const char* self, const char* engine, Figures& figures)
{
    const program_testing::Outcome outcome = program_testing::runIn(".", self, {engine});
    return outcome.exitCode == 0 && std::sscanf(outcome.output.c_str(), "%lf %lf %ld %ld", &figures.parse,
                                                &figures.serialise, &figures.startKiB, &figures.peakKiB) == 4;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Series {
    std::vector<double> parse, serialise, total, peakMiB, ownMiB;
    void add(const Figures& f)
    {
        parse.push_back(f.parse);
        serialise.push_back(f.serialise);
        total.push_back(f.parse + f.serialise);
        peakMiB.push_back(f.peakKiB / 1024.0);
        ownMiB.push_back((f.peakKiB - f.startKiB) / 1024.0);
    }
    void print(const char* name) const
    {
        std::printf("%-10s %9.3f %11.3f %9.3f %10.1f %14.1f\n", name, median(parse), median(serialise),
                    median(total), median(peakMiB), median(ownMiB));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        const std::string input = document();
        Figures figures;
        const bool framework = std::strcmp(argv[1], "framework") == 0;
        const bool ok = framework ? withFramework(input, figures) : withLibxml2(input, figures);
        if (!ok) {
            std::fprintf(stderr, "%s: wrong result\n", argv[1]);
            return 1;
        }
        std::printf("%.6f %.6f %ld %ld\n", figures.parse, figures.serialise, figures.startKiB, figures.peakKiB);
        return 0;
    }
    std::printf("document: %zu bytes, %d elements; medians of 7 runs each, in turn\n", document().size(), kElements);
    Series framework, libxml2;
    for (int round = 0; round < 7; ++round) {
        Figures f;
        if (!runWorker(argv[0], "framework", f))
            return 1;
        framework.add(f);
        if (!runWorker(argv[0], "libxml2", f))
            return 1;
        libxml2.add(f);
    }
    std::printf("%-10s %9s %11s %9s %10s %14s\n", "engine", "parse s", "serialise s", "total s", "peak MiB",
                "peak-start MiB");
    framework.print("framework");
    libxml2.print("libxml2");
    const double timeRatio = median(framework.total) / median(libxml2.total);
    const double memoryRatio = median(framework.peakMiB) / median(libxml2.peakMiB);
    std::printf("framework / libxml2: time %.2f (parse %.2f, serialise %.2f), peak memory %.2f\n", timeRatio,
                median(framework.parse) / median(libxml2.parse),
                median(framework.serialise) / median(libxml2.serialise), memoryRatio);
    return 0;
}
