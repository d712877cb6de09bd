// A library that loads but exports no StoreLib entry, for the loader's
// "entry missing" path.
extern "C" __attribute__((visibility("default"))) int simNoStoreLibEntry() { return 0; }
