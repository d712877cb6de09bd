// Pieces of the documents the tests write and expect, spelled as the
// element classes write them: ` name="value" ` per attribute, no empty
// elements, no line breaks.
#ifndef QBSETUP_TESTS_PACKAGE_DOCUMENTTEXT_H
#define QBSETUP_TESTS_PACKAGE_DOCUMENTTEXT_H

#include <string>

namespace package_testing {

inline std::wstring element(const std::wstring& name, const std::wstring& attributes, const std::wstring& content)
{
    return L"<" + name + attributes + L">" + content + L"</" + name + L">";
}

// One attribute as written: a blank, the name, the value in quotes, a blank.
inline std::wstring attr(const std::wstring& name, const std::wstring& value)
{
    return L" " + name + L"=\"" + value + L"\" ";
}

inline std::wstring validation(const std::wstring& type, const std::wstring& result, const std::wstring& message)
{
    return element(L"Validation", attr(L"type", type) + attr(L"result", result),
                   element(L"Message", L"", message));
}

inline std::wstring qualificationFailure(const std::wstring& message)
{
    return validation(L"qualification", L"false", message);
}

inline std::wstring targetCompareState(int state)
{
    return L"<TargetCompareState>" + std::to_wstring(state) + L"</TargetCompareState>";
}

}  // namespace package_testing

#endif
