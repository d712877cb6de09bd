#include "tests/support/DriveSimRig.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

nlohmann::json DriveSimRig::server(const std::string& library, const nlohmann::json& controllerId,
                                   const nlohmann::json& devices, const nlohmann::json& faults)
{
    return oneController(library, {{"id", controllerId}, {"devices", devices}}, faults);
}

std::vector<SimCall> DriveSimRig::deviceCalls() const
{
    std::vector<SimCall> out;
    for (const SimCall& call : commandsOf(m_package.journal()))
        if (!call.is(0, 0) && !call.is(0, 3) && !call.is(0, 1))
            out.push_back(call);
    return out;
}

std::vector<SimCall> DriveSimRig::passThroughs() const
{
    std::vector<SimCall> out;
    for (const SimCall& call : commandsOf(m_package.journal()))
        if (call.passThrough)
            out.push_back(call);
    return out;
}

// A missing key gives a reference to a static empty string, which stays valid after the call.
const std::string& DriveJournalLine::operator[](const std::string& key) const
{
    static const std::string none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
}

// Base 0 accepts decimal and 0x-prefixed text, so "0x10" gives 16; a missing key gives 0.
unsigned long long DriveJournalLine::number(const std::string& key) const
{
    return std::strtoull((*this)[key].c_str(), nullptr, 0);
}

void DriveSimRig::clearJournal() const
{
    m_package.clearJournal();
    // The result is ignored, as the file may not exist yet.
    std::remove(m_package.tempDir().file("storelib-sim.drives").c_str());
}

std::vector<DriveJournalLine> DriveSimRig::driveJournal() const
{
    std::vector<DriveJournalLine> lines;
    std::ifstream in(m_package.tempDir().file("storelib-sim.drives"));
    std::string text;
    while (std::getline(in, text)) {
        DriveJournalLine line;
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            // Splits at the first equals sign, so "a=b=c" gives key a with value "b=c". A word
            // without one becomes a key with an empty value, and a repeated key keeps its last
            // value.
            size_t eq = word.find('=');
            line.fields[word.substr(0, eq)] = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<DriveJournalLine> DriveSimRig::writeBuffers() const
{
    std::vector<DriveJournalLine> out;
    for (const DriveJournalLine& line : driveJournal())
        if (line.isWriteBuffer())
            out.push_back(line);
    return out;
}

}  // namespace testing_support
