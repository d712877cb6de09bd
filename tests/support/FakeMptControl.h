// A recording stand-in for the Fusion-MPT control drivers: nodes that open
// (or appear once a module load or mknod ran), IOCs with their PCI
// locations, and every request with the header it carried.
#ifndef KESTRUN_TESTS_FAKE_MPT_CONTROL_H
#define KESTRUN_TESTS_FAKE_MPT_CONTROL_H

#include "kestrun/Platform/Platform.h"
#include "kestrun/SASCtrl/MptRecords.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Hands out handles that stay in m_open until closed, and logs each open, request and close before
// acting on it, so refused ones are recorded too. Info and event queries are answered for the
// entry of iocs whose number stands in the request's header.
class FakeMptControl : public platform::MptControl {
public:
    struct Ioc {
        unsigned number;
        unsigned bus, device, function;
        // By default the event query and the long info requests succeed while MPTIOCINFO1 is
        // refused.
        bool answersQuery = true;
        bool answersInfo = true;
        bool answersShortInfo = false;
    };
    struct Request {
        int handle;
        unsigned long request;
        U32 ioc, port, maxDataSize;
        // Judged when the request arrives, so a later close does not change it.
        bool onOpenHandle;
    };

    std::set<std::string> nodes;  // nodes that open
    std::vector<Ioc> iocs;
    int resetResult = 0;

    std::vector<std::string> opens;
    std::vector<Request> requests;
    std::vector<int> closed;

    static U32 locationWord(unsigned bus, unsigned device, unsigned function)
    {
        // Bus 2, device 3, function 1 gives 0x200 | 0x20 | 0x03 = 0x223.
        return bus << 8 | (function & 7u) << 5 | (device & 0x1Fu);
    }

    int open(const std::string& node) override
    {
        opens.push_back(node);
        if (!nodes.count(node))
            return -1;
        const int handle = m_next++;
        m_open.insert(handle);
        return handle;
    }

    int ioctl(int handle, unsigned long request, void* record) override
    {
        // The record must hold at least three U32 words whatever the request, as they are copied
        // before the request code is looked at.
        U32 header[3];
        std::memcpy(header, record, sizeof header);
        requests.push_back({handle, request, header[0], header[1], header[2], m_open.count(handle) == 1});
        if (!m_open.count(handle))
            return -1;
        const Ioc* ioc = find(header[0]);
        switch (request) {
        case MPTEVENTQUERY:
            return ioc && ioc->answersQuery ? 0 : -1;
        case MPTIOCINFO:
        case MPT2IOCINFO:
            if (!ioc || !ioc->answersInfo)
                return -1;
            {
                const U32 word = locationWord(ioc->bus, ioc->device, ioc->function);
                // The location word fills bytes 84 to 87, so the record needs at least 88 bytes;
                // the others stay as the caller left them.
                std::memcpy(static_cast<char*>(record) + 84, &word, sizeof word);
            }
            return 0;
        case MPTIOCINFO1:
            return ioc && ioc->answersShortInfo ? 0 : -1;
        case MPTHARDRESET:
        case MPT2HARDRESET:
            // Resets ignore the ioc lookup: an unknown number gets resetResult too.
            return resetResult;
        default:
            return -1;
        }
    }

    void close(int handle) override
    {
        closed.push_back(handle);
        m_open.erase(handle);
    }

    bool allClosed() const { return m_open.empty(); }

    std::vector<Request> requestsOf(unsigned long request) const
    {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.request == request)
                out.push_back(r);
        return out;
    }

private:
    const Ioc* find(U32 number) const
    {
        // With duplicate numbers the first entry wins.
        for (const Ioc& ioc : iocs)
            if (ioc.number == number)
                return &ioc;
        return nullptr;
    }

    // Starts above the standard descriptors 0 to 2 and only grows, so a closed handle is not
    // handed out again and its late use is refused.
    int m_next = 3;
    std::set<int> m_open;
};

}  // namespace testing_support

#endif
