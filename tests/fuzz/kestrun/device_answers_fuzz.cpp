// A whole inventory run in-process over device answers taken from the input:
// whatever the libraries answer, the run ends with an exit code of the
// program's and any document it wrote is well-formed XML.
#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedRepositoryClient.h"
#include "tests/fuzz/kestrun/ScriptedPackage.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Without -o the document would go here; keep it out of the log.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    fuzzing::ScriptedPackage::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzing::ScriptedPackage& package = fuzzing::ScriptedPackage::instance();
    package.load(data, size);
    const std::string document = package.dir() + "/inventory.xml";
    std::remove(document.c_str());
    int rc = -1;
    {
        testing_support::ScopedChdir cwd(package.dir());
        testing_support::FakePlatform host;
        testing_support::UnavailableRepository repository;
        testing_support::ArgumentVector argv({"-i", "-o", "inventory.xml"});
        FWKWrapper* wrapper = new FWKWrapper(host, repository);
        wrapper->runFwk(argv.argc(), argv.argv());
        rc = wrapper->getRC();
        delete wrapper;
    }
    if (rc < 0 || rc > 255)
        std::abort();
    std::ifstream in(document, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    if (!xml.empty()) {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "inventory.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) {
            std::fprintf(stderr, "not well-formed:\n%s\n", xml.c_str());
            std::abort();
        }
        xmlFreeDoc(doc);
    }
    return 0;
}
