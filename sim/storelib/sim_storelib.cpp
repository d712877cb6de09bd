// placeholder until the stand-in is written
extern "C" __attribute__((visibility("default"))) unsigned SIM_ENTRY_NAME(void*) { return 0x8002; }
