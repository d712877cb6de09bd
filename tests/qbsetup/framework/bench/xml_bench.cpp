// Building and serialising result documents of many device elements, and
// unescaping a large text full of entity references, with the XML engine.
// Every step must grow linearly with the document. A program run by hand,
// not a test.
#include "qbsetup/framework/QBXMLObject.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times the XML engine on documents of growing size and turns the growth into the exit code. One
// function makes a single device element, another joins many under a root and reads them back, and
// a third keeps the fastest of several runs. The program passes when 16,000 devices take less than
// five times as long as 4,000. The escape and unescape timings are printed for the reader and do
// not affect the result.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

QBUString device(int index)
{
    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(QBXMLAttribute("componentID", "1234"));
    attributes.push_back(QBXMLAttribute("vendorID", 0x1A2B));
    attributes.push_back(QBXMLAttribute("deviceID", index));
    attributes.push_back(QBXMLAttribute("subDeviceID", 0x0101));
    attributes.push_back(QBXMLAttribute("subVendorID", 0x0202));
    // Wraps at 256: index 300 gives bus 44.
    attributes.push_back(QBXMLAttribute("bus", index % 256));
    // Quotes, angle brackets and an ampersand are reserved in XML, so each device puts such
    // characters through the engine.
    attributes.push_back(QBXMLAttribute("display", "Brannock \"Tern\" adapter <slot> & bay"));
    QBUString text = QBXMLObject::buildElement(QBUString(L"Device"), attributes, QBUString());
    std::vector<QBXMLAttribute> application;
    application.push_back(QBXMLAttribute("componentType", "FRMW"));
    application.push_back(QBXMLAttribute("version", "2.10.04-0031"));
    application.push_back(QBXMLAttribute("display", "Firmware & more"));
    const QBUString child = QBXMLObject::buildElement(QBUString(L"Application"), application, QBUString());
    // The element was built with empty content; the application is inserted into it afterwards by
    // element name.
    return QBXMLObject::appendChild(text, QBUString(L"Device"), child);
}

// Builds the document, writes it out narrow and reads the devices back.
double buildAndSerialise(int devices, std::size_t& bytes, std::size_t& found)
{
    // The clock also covers making the device texts, so the figure is for the whole round trip and
    // not for one engine call.
    const auto start = std::chrono::steady_clock::now();
    // Children are collected in one string and added by a single appendChild. One call per device
    // would pass the growing document each time, 16,000 times at the largest size.
    std::wstring children;
    for (int i = 0; i < devices; ++i)
        children += device(i).str();
    std::vector<QBXMLAttribute> rootAttributes;
    rootAttributes.push_back(QBXMLAttribute("lang", "en"));
    const QBUString root = QBXMLObject::buildElement(QBUString(L"KRXInventory"), rootAttributes, QBUString());
    const QBUString document = QBXMLObject::appendChild(root, QBUString(L"KRXInventory"), QBUString(children));
    const QBString narrow = QBString::fromWide(document.c_str());
    bytes = narrow.length();
    found = QBXMLObject::getElements(document, QBUString(L"Device")).size();
    return seconds(start);
}

// The minimum is the run least disturbed by other load on the machine. Both counts are overwritten
// by each run, so the caller sees those of the last one.
double best(int runs, double (*step)(int, std::size_t&, std::size_t&), int n, std::size_t& a, std::size_t& b)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i)
        fastest = std::min(fastest, step(n, a, b));
    return fastest;
}

// Appends whole units only, so no reference is cut in half and the text may exceed the request by
// less than one unit. With 61 characters per unit, 2,500,000 becomes 40,984 units or 2,500,024
// characters; the extra reserve covers this.
std::wstring entityText(std::size_t characters)
{
    const std::wstring unit = L"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &amp;amp;lt; ";
    std::wstring text;
    text.reserve(characters + unit.size());
    while (text.size() < characters)
        text += unit;
    return text;
}

}  // namespace

int main()
{
    // The recording fake is the process's platform: nothing reaches the machine.
    qbtest::processFake();
    std::printf("devices  document bytes  build+serialise+read-back (s)\n");
    double previous = 0;
    double at4k = 0;
    double at16k = 0;
    for (int devices : {1000, 4000, 16000}) {
        std::size_t bytes = 0;
        std::size_t found = 0;
        const double time = best(3, buildAndSerialise, devices, bytes, found);
        // A wrong count makes the timing meaningless, so the program fails before printing it.
        if (found != static_cast<std::size_t>(devices)) {
            std::printf("read back %zu devices of %d\n", found, devices);
            return 1;
        }
        std::printf("%7d  %14zu  %.4f%s\n", devices, bytes, time,
                    previous > 0 ? (" (x" + std::to_string(time / previous).substr(0, 4) + ")").c_str() : "");
        previous = time;
        if (devices == 4000)
            at4k = time;
        if (devices == 16000)
            at16k = time;
    }
    std::printf("16k/4k ratio: %.2f (linear: 4, limit 5)\n", at16k / at4k);

    std::printf("\ntext characters  unescape (s)  escape (s)\n");
    for (std::size_t size : {std::size_t(2500000), std::size_t(10000000)}) {
        const QBUString text(entityText(size));
        auto start = std::chrono::steady_clock::now();
        const QBUString plain = QBXMLObject::unescape(text);
        const double unescapeTime = seconds(start);
        start = std::chrono::steady_clock::now();
        const QBUString escaped = QBXMLObject::escape(plain);
        const double escapeTime = seconds(start);
        std::printf("%15zu  %12.4f  %10.4f  (unescaped to %zu characters)\n", text.length(), unescapeTime,
                    escapeTime, plain.length());
    }
    // Four times the devices should take about four times as long: 0.10 s and 0.42 s give 4.2 and
    // pass, 0.10 s and 0.55 s give 5.5 and fail.
    return at16k / at4k < 5 ? 0 : 1;
}
