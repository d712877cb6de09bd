// What every package test runs on: a fixed 2.6.18 kernel (so the
// OperatingSystem element of a document does not depend on the machine), the
// C locale, and a message catalogue whose texts show the message id and its
// inserts, so that a document names exactly which message it carries.
#ifndef QBSETUP_TESTS_PACKAGE_PACKAGEFIXTURE_H
#define QBSETUP_TESTS_PACKAGE_PACKAGEFIXTURE_H

#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBMessageFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace package_testing {

inline const wchar_t* runningSystem()
{
    return L"<OperatingSystem majorVersion=\"2.6\"  minorVersion=\"18\"  spMajorVersion=\"0\"  "
           L"spMinorVersion=\"0\" ></OperatingSystem>";
}

// "[id a|b]" for the inserts a and b; a language tag in front of the ids
// of a second language.
inline QBMessageFile::Catalogue catalogue(const std::wstring& tag)
{
    QBMessageFile::Catalogue texts;
    const int ids[] = {6001, 6002, 6003, 6004, 6005, 6006, 6007, 6008, 6015, 6016, 6081, 6128, 6129, 6177};
    for (int id : ids)
        texts[id] = QBUString(L"[" + tag + std::to_wstring(id) + L" %1|%2|%3]");
    texts[6183] = QBUString(L"<strict older>");
    texts[6184] = QBUString(L"<strict equal>");
    return texts;
}

inline void installCatalogues()
{
    std::setlocale(LC_ALL, "C");
    QBMessageFile::m_mapMsgFile[QBString("mc.txt_en")] = catalogue(L"");
    QBMessageFile::m_mapMsgFile[QBString("mc.txt_de")] = catalogue(L"de:");
}

class PackageTest : public ::testing::Test {
protected:
    PackageTest() { installCatalogues(); }
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
};

template <typename Param>
class PackageTestWithParam : public ::testing::TestWithParam<Param> {
protected:
    PackageTestWithParam() { installCatalogues(); }
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
};

inline std::string narrow(const QBUString& text) { return QBString::fromWide(text.c_str()).str(); }

}  // namespace package_testing

#endif
