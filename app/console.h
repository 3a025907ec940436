#pragma once

// Prepares the standard streams so that a failed write of the report is seen
// as an error by the program rather than ending it silently.
void PrepareConsole();
