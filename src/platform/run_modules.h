// The modules installed beside the programs (the face detector, the decoders of the heavier
// formats, the decoder helper process): found from the running executable's own folder.
#pragma once

#include <string>

// The module folder of the running executable, from the kernel's name for it (never from the
// environment or the working folder: only the modules installed with the programs are used);
// empty when the kernel does not tell.
std::string ModuleFolder();
// For the programs installed in the module folder itself (the decoder helper): the modules are
// in the executable's own folder. Called before the first module is loaded.
void ModulesInProgramFolder();
// The symbol `name` of the module file `file` in ModuleFolder(), the module loaded once (and kept)
// by the first call; null with the loader's reason in why when it cannot be loaded.
void* ModuleSymbol(const char* file, const char* name, std::string* why);
