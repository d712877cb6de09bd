#pragma once

#include <exception>
#include <functional>
#include <string>

namespace smbiostest {

// The what() text of what the call throws, or "no failure".
inline std::string whatOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace smbiostest
