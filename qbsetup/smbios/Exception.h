// The library's one exception template and its kinds. Throw sites build the
// kind's Impl class, fill message and parameters and throw it; catch sites
// name a kind, a family, smbios::IException or std::exception and read
// nothing but what().
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace smbios {

class IException : public std::exception {
public:
    ~IException() override {}
};

// What a message's named placeholders expand to.
//   %(name)s  text parameter      %(name)i  number parameter (unsigned decimal)
//   %%        a single "%"
// Inserted text is scanned again, so a parameter may itself hold
// placeholders; the number of replacements per what() is bounded because a
// value leading back to its own placeholder would otherwise never end.
std::string expandMessage(const std::string& message,
                          const std::map<std::string, std::string>& strings,
                          const std::map<std::string, uint32_t>& numbers);

// Replacements one what() performs at most.
constexpr unsigned kMaxMessageReplacements = 1024;

template <class S>
class Exception : public S {
public:
    Exception() {}
    explicit Exception(const std::string& initialMessage) : message(initialMessage) {}
    // The copy rebuilds the parameters through the setters and starts with
    // an empty output, so its what() is computed afresh.
    Exception(const Exception& source) : S(source), message(source.message) {
        for (const auto& entry : source.numberParameters)
            setParameter(entry.first, entry.second);
        for (const auto& entry : source.stringParameters)
            setParameter(entry.first, entry.second);
    }
    Exception& operator=(const Exception&) = default;
    ~Exception() override {}

    const char* what() const noexcept override {
        try {
            output = expandMessage(message, stringParameters, numberParameters);
        } catch (...) {
            // Out of memory while expanding: the raw message is the best
            // text left to give.
            try { output = message; } catch (...) { output.clear(); }
        }
        return output.c_str();
    }

    // A name never set yields the empty text or 0.
    virtual std::string getParameterString(const std::string& name) const {
        auto it = stringParameters.find(name);
        return it == stringParameters.end() ? std::string() : it->second;
    }
    virtual uint32_t getParameterNumber(const std::string& name) const {
        auto it = numberParameters.find(name);
        return it == numberParameters.end() ? 0u : it->second;
    }
    virtual void setMessageString(const std::string& text) { message = text; }
    virtual void setParameter(const std::string& name, const std::string& value) {
        stringParameters[name] = value;
    }
    virtual void setParameter(const std::string& name, uint32_t value) {
        numberParameters[name] = value;
    }

private:
    std::string message;
    mutable std::string output;
    std::map<std::string, std::string> stringParameters;
    std::map<std::string, uint32_t> numberParameters;
};

// Family bases of the areas.
class SmbiosException : public IException {};
class TokenException : public IException {};
}  // namespace smbios

namespace smi { class SmiException : public smbios::IException {}; }
namespace cmos { class CmosException : public smbios::IException {}; }
namespace memory { class MemoryException : public smbios::IException {}; }

// Every kind with its thrown class, from the one list of kinds: <Kind>
// derives from its family base, <Kind>Impl from smbios::Exception<Kind> and
// is what throw sites throw.
#define SMBIOS_EXCEPTION_KIND(Space, Kind, Base)                            \
    namespace Space {                                                       \
    class Kind : public Base {};                                            \
    class Kind##Impl : public ::smbios::Exception<Kind> {                   \
    public:                                                                 \
        Kind##Impl() {}                                                     \
        explicit Kind##Impl(const std::string& initialMessage)              \
            : ::smbios::Exception<Kind>(initialMessage) {}                  \
        Kind##Impl(const Kind##Impl& source) : ::smbios::Exception<Kind>(source) {} \
        ~Kind##Impl() override {}                                           \
    };                                                                      \
    }
#include "qbsetup/smbios/ExceptionKinds.def"
#undef SMBIOS_EXCEPTION_KIND
