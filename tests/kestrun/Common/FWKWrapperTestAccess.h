// Reaches into one FWKWrapper so that a test can run a single action on
// devices and image files of its own.
#ifndef KESTRUN_TESTS_FWK_WRAPPER_TEST_ACCESS_H
#define KESTRUN_TESTS_FWK_WRAPPER_TEST_ACCESS_H

#include "kestrun/Common/FWKWrapper.h"

#include <string>
#include <vector>

class FWKWrapperTestAccess {
public:
    static std::vector<std::string>& changeLogEntries(FWKWrapper& w) { return *w.m_TWLDeviceVector; }
    static std::vector<FWKDevice*>*& deviceVector(FWKWrapper& w) { return w.m_fwkDeviceVector; }
    static DeviceEnumerator* enumerator(FWKWrapper& w) { return w.m_fwkDeviceEnumerator.get(); }
    static XMLWriter* writer(FWKWrapper& w) { return w.m_fwkXmlWriter.get(); }
    static CLIParser* parser(FWKWrapper& w) { return w.m_fwkCliParser.get(); }
    static ImageFiles* imageFiles(FWKWrapper& w) { return w.m_imageFiles.get(); }
    static FWKStoreLibTalker* talker(FWKWrapper& w) { return w.m_FWKStoreLibTalker.get(); }
    static std::string& imageDir(FWKWrapper& w) { return w.m_imageDir; }
    static bool atLeastOneUpdated(FWKWrapper& w) { return w.AtLeastOneDeviceUpdatedSuccessfully; }
};

#endif
