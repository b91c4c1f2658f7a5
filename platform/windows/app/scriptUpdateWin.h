// The Windows updater's permission step with the folder check's answer given,
// so that both of its branches can be taken in a folder the process can write.
#pragma once

// Before an update's confirmation: true at once when writable. Otherwise,
// where the rights can be raised, starts the program again elevated with
// option and value and requests the quit (false); where they cannot, the
// start is declined or the value is refused (a game name with a blank), asks
// under title whether to try anyway: true only for Yes.
bool scriptUpdatePermissionStep(bool writable, const char* option, const char* value, const char* title);
