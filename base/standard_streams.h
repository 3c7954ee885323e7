#pragma once
// Descriptors 0, 1 and 2 as the program expects them: a caller may have closed them
// (`brindlex >&- 2>&-`), and the next file opened would then take the number, so that what is
// printed lands in the middle of a video. Each closed one is opened on /dev/null instead.
// False if one could not be (no /dev/null): nothing may then be written safely.
bool hold_standard_streams();
