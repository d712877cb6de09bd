// The simulated management controller: answers one exchange from the
// description and the persisted state. See sim/README.md.
#ifndef SIM_IPMI_CONTROLLER_H
#define SIM_IPMI_CONTROLLER_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace simipmi {

struct Exchange {
    uint8_t netfn = 0;   // data byte 0 as sent
    uint8_t command = 0; // data byte 1
    int subcommand = -1; // data byte 2 where the command has one
    uint32_t requestLength = 0;
    uint32_t responseLength = 0;
    uint8_t data[40] = {};
    int32_t driverStatus = 0;
    bool answered = true; // false: the library reports the exchange as not done
    std::string fault;    // what a scripted fault changed, for the journal
    // Faults that change how an attachment appears on the host ("present")
    // or what a creation does ("create"), merged from every matching fault.
    nlohmann::json present = nlohmann::json::object();
    nlohmann::json create = nlohmann::json::object();
};

// "A2/05", "AD", "18/02": the key faults and call counters use.
std::string exchangeKey(const Exchange& x);

class Controller {
public:
    // description: the controller's fixed data; state: what the exchanges
    // changed so far (updated in place); root: the simulation root, where
    // attached partitions appear on the host side.
    Controller(const nlohmann::json& description, nlohmann::json& state, std::string root);
    void handle(Exchange& x);

private:
    void answerRepository(Exchange& x);
    bool checkLengths(Exchange& x);
    bool sessionMatches(const Exchange& x) const;
    uint16_t staticBitmap() const;
    uint16_t dynamicBitmap() const;
    void setHandleInAnswer(Exchange& x) const;
    void powerSupplyCount(Exchange& x) const;
    void powerSupplyVersion(Exchange& x) const;

    const nlohmann::json& m_desc;
    nlohmann::json& m_state;
    std::string m_root;
};

// What attaching or detaching makes appear on or vanish from the host side
// under the simulation root (sys/block, dev, sim/images, sim/media): newly
// attached partitions appear as disks (shaped by the "present" faults),
// newly detached ones disappear and their disk's content becomes the
// controller's copy.
void presentAttached(const std::string& root, const nlohmann::json& description, const nlohmann::json& state,
                     const nlohmann::json& present = nlohmann::json::object());

// A new drop box: its controller copy starts empty.
void clearPartitionContent(const std::string& root, const std::string& label);

unsigned long number(const nlohmann::json& value, unsigned long fallback = 0);

} // namespace simipmi

#endif
