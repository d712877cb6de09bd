// Commands the simulated controller answers beside the repository's own.
#ifndef SIM_IPMI_CAPABILITY_H
#define SIM_IPMI_CAPABILITY_H

#include "sim/ipmi/Controller.h"

namespace simipmi {

// Answers 0xBD and 0xBF; false for any other command.
bool answerCapability(const nlohmann::json& description, Exchange& x);

} // namespace simipmi

#endif
