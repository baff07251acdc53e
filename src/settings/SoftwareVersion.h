// Software version words of the data file opened last in the process (0 before any file
// has been opened). The file reader sets them; the trigger settings reader consults them.
#pragma once

extern long lSoftwareVersionMajor;
extern long lSoftwareVersionMinor;
