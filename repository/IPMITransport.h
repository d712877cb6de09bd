// The IPMI access library and the OEM request transport: process-wide, like
// the library itself. Requests are strictly sequential; a request (with its
// status poll) is complete before the next one fills the block. What loads
// the library, sends a request that may wait or runs a command is done by
// the client on its host (secureTelmo.h).
#ifndef REPOSITORY_IPMI_TRANSPORT_H
#define REPOSITORY_IPMI_TRANSPORT_H

#include "repository/IPMIBlock.h"
#include "repository/TelmoConstants.h"

#include <cstdint>

// The library entry: the same block is passed as request and answer.
// Nonzero when the exchange took place.
typedef uint16_t (*WXIPMCommandFn)(void* request, void* response);

extern IPMIBlock IPMIReqBuf;
extern IPMIBlock PollReqBuf;
extern WXIPMCommandFn pfnCommand;
extern void* wxipmiLib;
extern uint8_t WEXOAlreadyInstalled;
extern uint8_t BenchFlag;

// One exchange through the bound entry. An entry that is not bound counts
// as an exchange that did not take place (0).
uint16_t callIPMILibrary(IPMIBlock& block);

// Writes the header of a request: type 11, the controller's address, the
// byte after it 0, and both lengths. The data area is left as it is.
void frameHeader(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength);

// The controller cold reset, in a block of its own: 0 when the library
// carried it out, 1 when not. No completion code is read.
int rstQorva();

// As secureTelmo::OEMIPMIRequest for command 0xA2, but data byte 2 stays
// as the caller set it and the driver status is not read; with the bench
// marker nothing is sent.
int newIPMIRequest(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength);

// The directory ChangeDrive left, and 1 once it changed into the library's
// own folder.
extern char currentpath[512];
extern uint8_t u8ChangePath;

// Changes into "<cwd>/./wexo": 0 on success, 1 when it failed (the working
// directory is then the one it started in).
int ChangeDrive();

#endif
