// Ending SDL's and Mesa's threads in a test process (Linux).
#pragma once

// Destroys the current GL context, quits SDL (closing the X display and with
// it Mesa's screen and workers) and waits until only this thread, the idle
// workers of the long-lived pools and lasting_threads more (idle threads the
// code under test keeps for the whole process) are left. Runs by itself at
// exit; a test program whose X server goes before that (a server of its own,
// stopped by a static's destructor) calls it earlier, while the server still
// runs. Only the first call does anything.
void endGraphicsAndThreads(int lasting_threads);
