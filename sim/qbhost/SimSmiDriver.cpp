/*
 * Plays both the driver and the BIOS behind it. A trigger makes SimSmiDriver read the request from
 * its files, decode it into a SimSmiRequest and record it; SimBios then changes the result words
 * and data buffer in place, and the driver writes them back into smi_data. The BIOS keeps its
 * stores between requests, so an earlier write shows in a later read.
 */
#include "sim/qbhost/SimSmiDriver.h"

#include "sim/qbhost/SimFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbsim
{

namespace
{
    // Fields beyond the end of a short request read as zero, so any length can be decoded.
    uint16_t le16(const std::vector<uint8_t> &b, size_t at)
    {
        return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
    }

    uint32_t le32(const std::vector<uint8_t> &b, size_t at)
    {
        return at + 4 <= b.size() ? static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                                          static_cast<uint32_t>(b[at + 3]) << 24)
                                  : 0;
    }

    void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
    {
        // Bytes that would fall past the end are dropped; the buffer never grows.
        for (int i = 0; i < 4; ++i)
            if (at + i < b.size())
                b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Packs the 12 tag bytes into results 1 to 3, lowest byte first, so a tag starting with ABCD
    // gives 0x44434241 in result 1. Result 0 is left for the status.
    void tagToResults(const std::vector<uint8_t> &tag, uint32_t res[4])
    {
        for (int w = 0; w < 3; ++w)
        {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = v << 8 | tag[w * 4 + i];
            res[w + 1] = v;
        }
    }

    // The reverse of tagToResults, but from arguments 0 to 2, because argument 3 carries the key.
    std::vector<uint8_t> argsToTag(const uint32_t args[4])
    {
        std::vector<uint8_t> tag(12);
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i)
                tag[w * 4 + i] = static_cast<uint8_t>(args[w] >> (8 * i));
        return tag;
    }

    // Success, with the select's markers around the value.
    void markedAnswer(uint32_t res[4], uint16_t select, uint32_t value)
    {
        res[0] = 0;
        res[1] = 0x100u + select;
        res[2] = value;
        res[3] = 0x300u + select;
    }

    // The driver's offsets: header 0-15, calling buffer 16-51, data from 52.
    const size_t classAt = 16, selectAt = 18, argsAt = 20, resultsAt = 36, dataAt = 52;
}

std::vector<uint8_t> tagBytes(const std::string &text)
{
    std::vector<uint8_t> tag(12, 0);
    for (size_t i = 0; i < text.size() && i < 12; ++i)
        tag[i] = static_cast<uint8_t>(text[i]);
    return tag;
}

void SimBios::servePassword(const SimSmiRequest &request, uint32_t res[4], const std::vector<uint8_t> &data,
                            uint32_t physicalBase)
{
    // Only the class named by passwordClass can hold the password; the other one answers as if
    // none were set.
    const bool holds = !setupPassword.empty() && request.cls == passwordClass;
    switch (request.select)
    {
    case 0: // is a password of this class set?
        if (probeRefused)
            res[0] = static_cast<uint32_t>(-2);
        else
            res[0] = holds ? 0 : 1;
        break;
    case 1: // verify the first 8 bytes in arguments 0 and 1
    {
        // The ninth byte stays zero and ends the string. A password shorter than 8 bytes must
        // arrive zero-padded to match; of a longer one only the first 8 bytes count.
        char sent[9] = {0};
        for (int i = 0; i < 8; ++i)
            sent[i] = static_cast<char>(request.args[i / 4] >> (8 * (i % 4)));
        const bool match = holds && setupPassword.substr(0, 8) == std::string(sent);
        res[0] = match ? 0 : 2;
        // The key handed out here is what the write requests must send back to pass keyAccepted.
        res[1] = match ? key : 0;
        break;
    }
    case 3: // properties
        res[0] = 0;
        // Bit 0 is set when there is no password, the length is in bits 8-15 and the flags are in
        // bits 24-31. A length of 16 with no flags gives 0x1000 with a password and 0x1001
        // without.
        res[1] = (holds ? 0u : 1u) | static_cast<uint32_t>(propertiesLength) << 8 |
                 static_cast<uint32_t>(propertiesFlags) << 24;
        break;
    case 4: // verify the password in the data buffer argument 0 points at
    {
        // Turns the physical address into an index into data: with a base of 0x1F400000, address
        // 0x1F400034 is index 0. An address below the buffer wraps to a huge index, so the loop
        // reads nothing.
        const uint32_t at = request.args[0] - physicalBase - static_cast<uint32_t>(dataAt);
        std::string sent;
        for (size_t i = at; i < data.size() && data[i]; ++i)
            sent += static_cast<char>(data[i]);
        // Only as many password bytes as the properties report are compared, and a length of zero
        // never matches.
        const bool match = holds && propertiesLength > 0 && sent == setupPassword.substr(0, propertiesLength);
        res[0] = match ? 0 : 2;
        res[1] = match ? key : 0;
        break;
    }
    default:
        break;
    }
}

void SimBios::serve(const SimSmiRequest &request, uint32_t res[4], std::vector<uint8_t> &data,
                    uint32_t physicalBase)
{
    // Looked up before anything else, so a forced request changes no store and leaves results 1 to
    // 3 as they were.
    auto forced = forcedStatus.find({request.cls, request.select});
    if (forced != forcedStatus.end())
    {
        res[0] = static_cast<uint32_t>(forced->second);
        return;
    }
    const uint32_t *a = request.args;
    switch (request.cls)
    {
    case 0:
        if (request.select == 0)
        {
            // The count check keeps the lookup from adding an entry for an unknown location, which
            // reads as zero.
            const uint32_t v = locations.count(static_cast<uint16_t>(a[0])) ? locations[static_cast<uint16_t>(a[0])] : 0;
            res[0] = 0;
            res[1] = v & 0xFFFF;
            res[2] = v;
        }
        else
            markedAnswer(res, request.select, a[0]);
        break;
    case 1:
        // The key's place depends on the request: argument 2 here, 3 for the tags, 1 for the class
        // 20 text. A refused write leaves the store unchanged.
        if (!keyAccepted(a[2]))
        {
            res[0] = static_cast<uint32_t>(-1);
            break;
        }
        locations[static_cast<uint16_t>(a[0])] = a[1];
        markedAnswer(res, request.select, a[1]);
        break;
    case 4:
        res[0] = 0;
        // Select 3 stores a value, which selects 0 to 2 return in result 2 beside their own.
        // Higher selects succeed without values.
        if (request.select == 3)
            classFour[3] = a[0];
        else if (request.select < 3)
        {
            res[1] = classFour[request.select];
            res[2] = classFour[3];
        }
        break;
    case 9:
    case 10:
        servePassword(request, res, data, physicalBase);
        break;
    case 11:
        if (request.select == 0 || request.select == 2)
        {
            tagToResults(request.select == 0 ? assetTag : serviceTag, res);
            res[0] = 0;
        }
        else if (request.select == 1 || request.select == 3)
        {
            if (!keyAccepted(a[3]))
            {
                res[0] = static_cast<uint32_t>(-1);
                break;
            }
            (request.select == 1 ? assetTag : serviceTag) = argsToTag(a);
            res[0] = 0;
        }
        break;
    case 20:
    {
        const uint32_t at = a[0] - physicalBase - static_cast<uint32_t>(dataAt);
        if (request.select == 0)
        {
            // Stops at the end of the buffer the caller sent, so a long text is cut; bytes after
            // the text keep what they held.
            for (size_t i = 0; i < class20Text.size() && at + i < data.size(); ++i)
                data[at + i] = static_cast<uint8_t>(class20Text[i]);
            res[0] = 0;
        }
        else if (request.select == 1)
        {
            if (!keyAccepted(a[1]))
            {
                res[0] = static_cast<uint32_t>(-1);
                break;
            }
            class20Text.clear();
            // The text ends at the first zero byte or at the end of the data.
            for (size_t i = at; i < data.size() && data[i]; ++i)
                class20Text += static_cast<char>(data[i]);
            res[0] = 0;
        }
        break;
    }
    default:
        break; // untouched: the preset status stays
    }
}

SimSmiDriver::SimSmiDriver(const std::string &directory) : qbplatform::DirectorySmiDriver(directory)
{
    writeFileBytes(file("smi_data"), {});
    char text[32];
    std::snprintf(text, sizeof text, "0x%x\n", physicalBase);
    setPhysicalAddressText(text);
}

// Changes only what the file says; physicalBase, which the BIOS subtracts from addresses, stays as
// it is.
void SimSmiDriver::setPhysicalAddressText(const std::string &text)
{
    writeFileText(file("smi_data_buf_phys_addr"), text);
}

void SimSmiDriver::triggered()
{
    SimSmiRequest request;
    request.requestFile = readFileText(file("smi_request"));
    request.sizeFile = readFileText(file("smi_data_buf_size"));
    std::vector<uint8_t> raw = readFileBytes(file("smi_data"));
    const long size = std::strtol(request.sizeFile.c_str(), nullptr, 10);
    // The size file can shorten the request but not lengthen it; a negative number is ignored.
    if (size >= 0 && static_cast<size_t>(size) < raw.size())
        raw.resize(static_cast<size_t>(size));
    request.raw = raw;
    request.magic = le32(raw, 0);
    request.secondMagic = le32(raw, 8);
    request.commandAddress = le16(raw, 12);
    request.commandCode = raw.size() > 14 ? raw[14] : 0;
    request.cls = le16(raw, classAt);
    request.select = le16(raw, selectAt);
    for (int i = 0; i < 4; ++i)
        request.args[i] = le32(raw, argsAt + 4 * i);
    if (raw.size() > dataAt)
        request.data.assign(raw.begin() + dataAt, raw.end());
    // Recorded before the checks below, so unanswered requests are listed too.
    requests.push_back(request);
    // The content must be exactly 1; even a trailing newline leaves the request unanswered and
    // smi_data unchanged.
    if (silent || request.requestFile != "1")
        return;

    // Starts from the values the caller put in the result words, so a class or select the BIOS
    // does not handle returns them unchanged.
    uint32_t res[4];
    for (int i = 0; i < 4; ++i)
        res[i] = le32(raw, resultsAt + 4 * i);
    std::vector<uint8_t> data = request.data;
    bios.serve(request, res, data, physicalBase);

    // Built on the request, so the header, class, select and arguments come back as sent.
    std::vector<uint8_t> answer = raw;
    for (int i = 0; i < 4; ++i)
        put32(answer, resultsAt + 4 * i, res[i]);
    for (size_t i = 0; i < data.size() && dataAt + i < answer.size(); ++i)
        answer[dataAt + i] = data[i];
    if (answerLength >= 0 && static_cast<size_t>(answerLength) < answer.size())
        answer.resize(static_cast<size_t>(answerLength));
    writeFileBytes(file("smi_data"), answer);
}

}  // namespace qbsim
