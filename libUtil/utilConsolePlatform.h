// The platform's part of the console input ring.
#pragma once

// Waits for the next key from the console and returns it (0..255), or -1 when
// the input has ended or cannot be read; nothing more comes after -1.
int consoleReadByte();
