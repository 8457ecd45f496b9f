// Questions about names in the file system that saving asks.
#pragma once

#include <string>

// Whether the name exists in any form: a file, a folder, a FIFO or device, or a symbolic link,
// even one that leads nowhere. Writing under such a name would replace or fail on something the
// user has, so it is never offered as a free name.
bool NameTaken(const std::string& path);
