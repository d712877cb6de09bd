// Every array this program allocates with new[] carries guard bytes after
// its last byte, checked when it is freed: a write past the end of an array
// is counted here, also one into an array of no bytes, which the sanitizers
// pad to one byte and so let pass.
#pragma once

unsigned arrayOverruns();
