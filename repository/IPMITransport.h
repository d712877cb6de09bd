// The IPMI access library and the OEM request transport: process-wide, like
// the library itself. Requests are strictly sequential; a request (with its
// status poll) is complete before the next one fills the block.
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

// 0 loaded and bound; 1 install, load after install or binding failed;
// 3 library absent and no install script (or no working directory).
int InstallIPMI();
// 0, the install script's exit status, or 3.
int UnInstallIPMI();
// The dlclose result, -1 when nothing is loaded.
int FreeIPMILibrary();

// One exchange through the bound entry. An entry that is not bound counts
// as an exchange that did not take place (0).
uint16_t callIPMILibrary(IPMIBlock& block);

// Writes the header of a request: type 11, the controller's address, the
// byte after it 0, and both lengths. The data area is left as it is.
void frameHeader(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength);

// The controller cold reset, in a block of its own: 0 when the library
// carried it out, 1 when not. No completion code is read.
int rstQorva();

// Frames command and subcommand into data bytes 0-2 and the header, sends,
// and sorts the driver status and completion code: 0 success, 2 pending,
// 1 failure, 3 to 8 the controller's completion codes.
int OEMIPMIRequest(eOEMIPMIRequestType command, uint8_t subcommand, IPMIBlock& block, uint16_t requestLength,
                   uint16_t responseLength);

// As OEMIPMIRequest for command 0xA2, but data byte 2 stays as the caller
// set it and the driver status is not read; with the bench marker nothing
// is sent.
int newIPMIRequest(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength);

// The directory ChangeDrive left, and 1 once it changed into the library's
// own folder.
extern char currentpath[512];
extern uint8_t u8ChangePath;

// Changes into "<cwd>/./wexo": 0 on success, 1 when it failed (the working
// directory is then the one it started in).
int ChangeDrive();
// Runs a command line, split at blanks into its words, without a shell:
// 1 when it could not run or its exit status is nonzero, else 0.
int InstallFiles(const char* command);

#endif
