/* The least that a run drawing on a terminal needs: the shared C library,
   the terminal library loaded as the program loads it, and the terminal's
   description read. The benchmark measures its peak memory beside the
   program's: no run that draws with these libraries shared can hold less. */
#include <dlfcn.h>

typedef int SetUpTerminal(const char* type, int fd, int* error);

int main(void)
{
    void* library = dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == 0)
        return 1;
    SetUpTerminal* setUp = (SetUpTerminal*)dlsym(library, "setupterm");
    int error = 0;
    return setUp != 0 && setUp(0, 1, &error) == 0 ? 0 : 1;
}
